#include "web/page_input.h"

#include <utility>

namespace web {
namespace {

// The page is one thread: its handlers run only while the program is
// given back to the browser, so nothing here needs a lock.
bool keys_wanted = false;
std::vector<PageKey> keys;
std::optional<PlayRequest> play_request;
bool show_request = false;

}  // namespace

void WantKeys(bool wanted) {
  keys_wanted = wanted;
  if (!wanted) keys.clear();
}

bool KeysWanted() {
  return keys_wanted;
}

void PushKey(PageKey key) {
  keys.push_back(key);
}

std::vector<PageKey> TakeKeys() {
  return std::exchange(keys, {});
}

void RequestPlay(PlayRequest request) {
  play_request = std::move(request);
  show_request = false;
}

void RequestShow() {
  show_request = true;
  play_request.reset();
}

bool PlayRequested() {
  return play_request.has_value() || show_request;
}

std::optional<PlayRequest> TakePlayRequest() {
  return std::exchange(play_request, std::nullopt);
}

bool TakeShowRequest() {
  return std::exchange(show_request, false);
}

}  // namespace web
