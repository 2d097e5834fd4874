// Between the screen model and the front end that shows it; platform only.
#pragma once
#include <cstdint>
#include <string>

struct ScreenCell {
  uint8_t ch;
  uint8_t attr;
};
// The cells of a page, row-major, 25 rows of 80.
const ScreenCell* ScreenPageCells(int page);
// The cursor of the active page, 1-based, as the terminal should show it.
void ScreenCursorOfActivePage(int& row, int& col);
void ScreenResetState();

// Called by the screen on every change of a cell, the cursor or the page.
void FrontEndScreenChanged();
// Text written at the cursor: 13 stands for a line end.
void FrontEndTranscriptChar(unsigned char c);
// The line that ConLineInput took, for the transcript; left out (with the
// line end after it) when a terminal in stream mode already echoed it.
void FrontEndTranscriptText(const std::string& text);
void FrontEndBell();
// A row of the visible page (kScreenCols cells) about to scroll off the top.
void FrontEndRowScrolledOff(const ScreenCell* row);
// The line being typed in ConLineInput, written to the transcript if the
// keys run out in the middle of it (nullptr when none).
void FrontEndSetPendingEcho(const std::string* text);
// Recent lines for Up/Down in ConLineInput, only in terminal mode.
bool FrontEndHasHistory();
