// The show's two full-screen text pages.
#pragma once

#include <array>
#include <cstdint>

// One full 80 x 25 text screen in the layout of display page 0 of mode 3:
// 2,000 cells row by row, each a code page 437 character byte followed by
// its attribute byte. The cell at column c, row r (1-based) starts at
// ((r - 1) * 80 + (c - 1)) * 2.
using PageImage = std::array<std::uint8_t, 4000>;

// The cheat-mode page, shown first.
extern const PageImage InfoPage;
// The bulletin board's contact page, shown second.
extern const PageImage ContactPage;
