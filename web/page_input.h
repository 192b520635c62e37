// What the page hands the C++ side between two of its turns: keys pressed
// and files dropped or chosen. The page's event handlers store them here
// (through the functions exported in page_main.cpp); the host takes them
// when the machine next lets time pass, as a keyboard interrupt comes in.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace web {

struct PageKey {
  enum class Kind {
    kKeystroke,  // `code` goes into the BIOS queue
    kCtrlBreak,
  };
  Kind kind = Kind::kKeystroke;
  std::uint16_t code = 0;
};

// A module or capture to play.
struct PlayRequest {
  std::string name;
  std::vector<std::uint8_t> bytes;
};

// Keys are taken only while a live show runs; otherwise they stay the
// browser's.
void WantKeys(bool wanted);
bool KeysWanted();
void PushKey(PageKey key);
// The keys pressed since the last call, oldest first.
std::vector<PageKey> TakeKeys();

// A later file replaces one not yet taken; asking for the show drops it.
void RequestPlay(PlayRequest request);
// The show asked for again, from its start (the page's "back to the show"
// and R once it has ended); drops a file not yet taken.
void RequestShow();
// True while a file or the show is asked for: what runs now gives way.
bool PlayRequested();
std::optional<PlayRequest> TakePlayRequest();
// True once, after RequestShow.
bool TakeShowRequest();

}  // namespace web
