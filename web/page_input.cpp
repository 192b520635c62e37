#include "web/page_input.h"

#include <utility>

namespace web {
namespace {

// The page is one thread: its handlers run only while the program is
// given back to the browser, so nothing here needs a lock.
bool keys_wanted = false;
std::vector<PageKey> keys;
std::optional<PlaceRequest> place_request;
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

void RequestPlace(PlaceRequest request) {
  place_request = std::move(request);
  show_request = false;
}

std::optional<PlaceRequest> TakePlaceRequest() {
  return std::exchange(place_request, std::nullopt);
}

void RequestShow() {
  show_request = true;
  place_request.reset();
}

bool TakeShowRequest() {
  return std::exchange(show_request, false);
}

bool SwitchRequested() {
  return show_request || place_request.has_value();
}

}  // namespace web
