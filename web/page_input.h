// What the page hands the C++ side between two of its turns: keys pressed,
// the show asked for again, the player's screen. The page's event handlers store them here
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

// The player's screen to show: 4,000 bytes of character and attribute
// (web/place_screen.h).
struct PlaceRequest {
  std::vector<std::uint8_t> page;
};

// Keys are taken only while a live show runs; otherwise they stay the
// browser's.
void WantKeys(bool wanted);
bool KeysWanted();
void PushKey(PageKey key);
// The keys pressed since the last call, oldest first.
std::vector<PageKey> TakeKeys();

// The page's player (web/page.js) plays a file: the show, where it runs,
// is switched off, and the player's screen is shown as it comes (a later
// one replaces one not yet shown).
void RequestPlace(PlaceRequest request);
std::optional<PlaceRequest> TakePlaceRequest();
// The show asked for again, from its start (the page's "back to the show"
// and R once it has ended); drops a player's screen not yet shown.
void RequestShow();
// True once, after RequestShow.
bool TakeShowRequest();
// True while the show is asked for again or the player plays a file: a
// show that runs gives way.
bool SwitchRequested();

}  // namespace web
