// The show's two pages: the cheat-mode page for TALVOR and the contact page
// of GRiT HQ, the group's bulletin board.
//
// Each page is drawn as 25 lines of text, one line per screen row with its
// first glyph in column 1 (a blank line is a blank row), and coloured by
// rules over rectangles of the screen. The glyphs are the code page 437 ones
// as they look on screen; page_art.h turns them back into their codes.

#include "intro/pages.h"

#include "intro/page_art.h"

namespace {

using page_art::kBlue;
using page_art::kDarkGrey;
using page_art::kLightBlue;
using page_art::kLightGrey;
using page_art::kLightMagenta;
using page_art::kLightRed;
using page_art::kMagenta;
using page_art::kWhite;
using page_art::kYellow;
using page_art::Paint;

// Title, sub-title between two middle dots, the game's name drawn in box
// corners and lines only, and the cheat keys in a single-line frame.
constexpr std::string_view kInfoArt = R"(

                              GRiT proudly present

                             · TALVOR CHEAT MODE ·


     ┌────────  ┌───────  ┌─      ┌─    ┌─  ┌────────  ┌────────
         ┌─    ┌─      ┌─ ┌─      ┌─    ┌─ ┌─       ┌─ ┌─      ┌─
         ┌─    ┌───────┌─ ┌─       ┌─  ┌─  ┌─┌──────┌─ ┌────────
         ┌─    ┌─      ┌─ ┌─        ┌─┌─   ┌─       ┌─ ┌─   ┌─
         ┌─    ┌─      ┌─ ┌──────    ┌─     ┌────────  ┌─     ┌────────────


                ┌─────────────────────────────────────────────┐
                │ Start TALVOR with /GRIT to get cheat mode,  │
                │ then press these keys while you play:       │
                │     F1      : Full health and armour        │
                │     F2      : Every weapon, loaded          │
                │     F5 / F6 : Level down / level up         │
                │     CTRL-G  : God mode on and off           │
                │     + / -   : More / less gold              │
                └─────────────────────────────────────────────┘



)";

// Rows top-bottom, columns left-right, colour (and the colour of small letters).
constexpr Paint kInfoPaint[] = {
    {2, 2, 31, 50, kWhite},      // title
    {4, 4, 30, 50, kLightRed},   // sub-title
    {4, 4, 30, 30, kLightBlue},  // and its dots
    {4, 4, 50, 50, kLightBlue},
    // The logo darkens row by row from white down to blue; the bar through
    // the O catches the light on the dark-grey middle row.
    {7, 7, 6, 75, kWhite},
    {8, 8, 6, 75, kLightGrey},
    {9, 9, 6, 75, kDarkGrey},
    {9, 9, 46, 52, kLightGrey},
    {10, 10, 6, 75, kLightBlue},
    {11, 11, 6, 75, kBlue},
    {14, 22, 17, 63, kYellow},  // frame
    {15, 21, 18, 62, kWhite},   // what it holds
};

// The invitation, the board's name in full blocks, what it offers (with the
// look-alike letters of the character set), who lives there and how to call.
constexpr std::string_view kContactArt = R"(
                            WaNNa CoNTaCT GRiT? CaLL


                          ███ ███  ███ █████ █ █ ████
                          █   █  █  █    █   █ █ █  █
                          █   █  █  █    █   █ █ █  █
                          █ █ ███   █    █   ███ █  █
                          █ █ █ █   █    █   █ █ █ ██
                          ███ █  █ ███   █   █ █ ████


             Cheαts * Trαi∩ers * Demos * Mods * Uτils * ScΣne Nεws

                                   24h dα¡ly

                             Off¡ç¡αl D¡sτr¡ß. S¡τε

                                WoRLD HQ oF GRiT

                         CaLL NoW aND GeT YouR CHeaTS!!
                                 (312)555-0142

                             Send mail to: DRAXiL!


)";

constexpr Paint kContactPaint[] = {
    {1, 1, 29, 52, kWhite, kLightGrey},  // invitation
    // Magenta logo, the initials G and H in light magenta.
    {4, 9, 27, 53, kMagenta},
    {4, 9, 27, 29, kLightMagenta},
    {4, 9, 46, 48, kLightMagenta},
    {12, 16, 14, 66, kWhite},              // files, hours, standing
    {18, 18, 33, 48, kWhite, kLightGrey},  // who is based here
    {20, 20, 26, 55, kWhite, kLightGrey},  // call to action
    {21, 21, 34, 46, kDarkGrey},           // telephone
    {23, 23, 30, 50, kLightRed},           // mail name
};

}  // namespace

constexpr PageImage InfoPage = page_art::ComposePage(kInfoArt, kInfoPaint);
constexpr PageImage ContactPage = page_art::ComposePage(kContactArt, kContactPaint);
