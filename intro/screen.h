// Whole-screen and keyboard operations the show uses around its pages; they
// work on the text buffer, the video BIOS and the BIOS data area directly.
#pragma once

#include "intro/pages.h"

// Copies the page to display page 0 and parks the cursor below the screen.
void ShowPage(const PageImage& page);
void HideCursor();
void RestoreCursor();
// Drops every keystroke waiting in the BIOS queue.
void FlushKeyboard();
