// The browser: a full-screen lister and editor of the cell accumulators, the
// macros and the five variable tables.
#pragma once
#include "core/words.h"

// Runs the browser from its kind menu until the user leaves it with F10.
// The screen, the pages, the colours, the text window and the value
// registers are as they were afterwards (the screen cleared when the browser
// showed on the current page).
void Browse();

// The word BROWSE.
WordFamily BrowserWords();
