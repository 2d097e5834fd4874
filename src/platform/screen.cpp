// The virtual screen: 8 pages of 80x25 cells with a cursor each, the text
// window, the colours and the teletype rules. It is the one truth about the
// screen; the front ends only show it.
#include <algorithm>
#include <cstring>

#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/frontend.h"
#include "platform/frontend_internal.h"

namespace {

// Row and column are 1-based positions on the whole screen, not relative to the text window.
struct PageCursor {
  int row = 1, col = 1;
  // The wrap is put off until the next printable character, so filling the last cell of the
  // window's bottom row does not scroll it by itself.
  bool pendingWrap = false;  // a character sits in the window's last column
};

struct ScreenState {
  ScreenCell cells[kScreenPages][kScreenRows * kScreenCols];
  PageCursor cursor[kScreenPages];
  int activePage = 0;
  // Inclusive, 1-based bounds. The window and the colours are shared by all pages; only the cells
  // and the cursor belong to one page.
  int top = 1, left = 1, bottom = kScreenRows, right = kScreenCols;
  int foreground = 7, background = 0;
  bool transcriptOn = true;
  bool lastWasCarriageReturn = false;  // so that 13 10 is one line end
};
ScreenState screen;

// No bounds check here: callers clamp or reject positions first. With 80 columns, row 2, column 1
// is index 80.
ScreenCell* Cell(int page, int row, int col) {
  return &screen.cells[page][(row - 1) * kScreenCols + (col - 1)];
}

int Clamp(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Blink, when set, only from the foreground's 16.
uint8_t FillAttribute() {
  return static_cast<uint8_t>(((screen.background & 15) << 4) | (screen.foreground & 15));
}

// The rectangle is inclusive and must already be ordered and on the screen.
void ScrollRect(int page, int top, int left, int bottom, int right, int lines, bool up,
                uint8_t attr) {
  int height = bottom - top + 1;
  // Zero lines, or at least the full height, clears the rectangle: no row is copied and the
  // blanking loop covers them all.
  if (lines <= 0 || lines >= height) lines = height;
  int width = right - left + 1;
  // Rows leaving the top of the whole screen are kept by the front end, so
  // that a batch run's output can stay on the terminal whole.
  if (up && lines < height && top == 1 && left == 1 && bottom == kScreenRows &&
      right == kScreenCols && page == screen.activePage)
    for (int r = 1; r <= lines; ++r) FrontEndRowScrolledOff(Cell(page, r, 1));
  // Departing rows were handed over above because the copy below overwrites them. A full clear
  // hands over none.
  if (up) {
    // Top to bottom, so each source row is read before it is overwritten: scrolling rows 1..25 by
    // 1 copies 2 to 1 up to 25 to 24, then blanks 25.
    for (int r = top; r + lines <= bottom; ++r)
      std::memcpy(Cell(page, r, left), Cell(page, r + lines, left), width * sizeof(ScreenCell));
    for (int r = bottom - lines + 1; r <= bottom; ++r)
      for (int c = left; c <= right; ++c) *Cell(page, r, c) = {' ', attr};
  } else {
    // Bottom to top for the same reason; the other order would repeat the top rows downwards.
    for (int r = bottom; r - lines >= top; --r)
      std::memcpy(Cell(page, r, left), Cell(page, r - lines, left), width * sizeof(ScreenCell));
    for (int r = top; r < top + lines; ++r)
      for (int c = left; c <= right; ++c) *Cell(page, r, c) = {' ', attr};
  }
  FrontEndScreenChanged();
}

// The cursor goes to the start of the next row, scrolling the window when
// it stands on the window's last row.
void NewLine() {
  PageCursor& cur = screen.cursor[screen.activePage];
  cur.pendingWrap = false;
  cur.col = screen.left;
  // The cursor can stand below the window, since ConSetCursor clamps to the screen only. With a
  // window bottom of 20, row 22 just moves to 23, while row 25 scrolls the window and returns to
  // 20.
  if (cur.row == screen.bottom || cur.row >= kScreenRows) {
    ScrollRect(screen.activePage, screen.top, screen.left, screen.bottom, screen.right, 1, true,
               FillAttribute());
    if (cur.row > screen.bottom) cur.row = screen.bottom;
  } else {
    ++cur.row;
  }
}

}  // namespace

const ScreenCell* ScreenPageCells(int page) { return screen.cells[page & 7]; }

void ScreenCursorOfActivePage(int& row, int& col) {
  row = screen.cursor[screen.activePage].row;
  col = screen.cursor[screen.activePage].col;
}

void ScreenResetState() {
  screen.activePage = 0;
  screen.top = 1;
  screen.left = 1;
  screen.bottom = kScreenRows;
  screen.right = kScreenCols;
  screen.foreground = 7;
  screen.background = 0;
  screen.transcriptOn = true;
  screen.lastWasCarriageReturn = false;
  for (int p = 0; p < kScreenPages; ++p) {
    screen.cursor[p] = PageCursor();
    for (ScreenCell& c : screen.cells[p]) c = {' ', 7};
  }
  FrontEndScreenChanged();
}

// Static start-up state: blank grey-on-black pages.
namespace {
// Defined after `screen`, so it runs once that object is initialised. It does not notify the front
// end, whose own statics may not be ready yet.
struct ScreenInit {
  ScreenInit() {
    for (int p = 0; p < kScreenPages; ++p)
      for (ScreenCell& c : screen.cells[p]) c = {' ', 7};
  }
} screenInit;
}  // namespace

void ConWriteChar(unsigned char c) {
  PageCursor& cur = screen.cursor[screen.activePage];
  // Read and cleared before the switch, so only a 10 directly after a 13 is swallowed: 13 10 10
  // makes two line ends.
  bool afterCarriageReturn = screen.lastWasCarriageReturn;
  screen.lastWasCarriageReturn = false;
  switch (c) {
    case 7:
      FrontEndBell();
      return;
    case 8:
      // After a character in the last column the cursor still stands on it, so backspace only
      // cancels the wrap and the next character overwrites that cell.
      if (cur.pendingWrap) cur.pendingWrap = false;
      else if (cur.col > screen.left) --cur.col;
      FrontEndScreenChanged();
      return;
    case 10:
      if (afterCarriageReturn) return;
      [[fallthrough]];
    case 13:
      screen.lastWasCarriageReturn = (c == 13);
      NewLine();
      if (screen.transcriptOn) FrontEndTranscriptChar(13);
      FrontEndScreenChanged();
      return;
    default:
      break;
  }
  // This wrap sends no 13 to the transcript, so a long line stays unbroken there.
  if (cur.pendingWrap) NewLine();
  *Cell(screen.activePage, cur.row, cur.col) = {c, ConAttribute()};
  if (screen.transcriptOn) FrontEndTranscriptChar(c);
  if (cur.col >= screen.right) cur.pendingWrap = true;
  else ++cur.col;
  FrontEndScreenChanged();
}

void ConWriteText(std::string_view text) {
  for (char ch : text) ConWriteChar(static_cast<unsigned char>(ch));
}

void ConWriteLineEnd() { ConWriteChar(13); }

int ConCursorRow() { return screen.cursor[screen.activePage].row; }
int ConCursorCol() { return screen.cursor[screen.activePage].col; }

void ConSetCursor(int row, int col) {
  PageCursor& cur = screen.cursor[screen.activePage];
  cur.row = Clamp(row, 1, kScreenRows);
  cur.col = Clamp(col, 1, kScreenCols);
  cur.pendingWrap = false;
  // A 10 written after a cursor move is a line end of its own, even if a 13 came before the move.
  screen.lastWasCarriageReturn = false;
  FrontEndScreenChanged();
}

void ConSetWindow(int top, int left, int bottom, int right) {
  top = Clamp(top, 1, kScreenRows);
  bottom = Clamp(bottom, 1, kScreenRows);
  left = Clamp(left, 1, kScreenCols);
  right = Clamp(right, 1, kScreenCols);
  // Reversed bounds are swapped: rows 20 to 5 become 5 to 20. The cursor is left where it is, even
  // outside the new window.
  if (top > bottom) std::swap(top, bottom);
  if (left > right) std::swap(left, right);
  screen.top = top;
  screen.left = left;
  screen.bottom = bottom;
  screen.right = right;
}

void ConGetWindow(int& top, int& left, int& bottom, int& right) {
  top = screen.top;
  left = screen.left;
  bottom = screen.bottom;
  right = screen.right;
}

void ConClearWindow() {
  ScrollRect(screen.activePage, screen.top, screen.left, screen.bottom, screen.right, 0, true,
             FillAttribute());
  ConSetCursor(screen.top, screen.left);
}

void ConSetColors(int foreground, int background) {
  screen.foreground = foreground & 31;
  screen.background = background & 15;
}
int ConForeground() { return screen.foreground; }
int ConBackground() { return screen.background; }

uint8_t ConAttribute() {
  // Foreground 23 on background 1 gives 0x10 | 0x07 | 0x80 = 0x97; FillAttribute gives 0x17, so
  // blanked cells do not take the blink.
  return static_cast<uint8_t>(((screen.background & 15) << 4) | (screen.foreground & 15) |
                              ((screen.foreground & 16) << 3));
}

int ConReadCell(int row, int col) {
  if (row < 1 || row > kScreenRows || col < 1 || col > kScreenCols) return -1;
  const ScreenCell* c = Cell(screen.activePage, row, col);
  // Character in the low byte, attribute in the high one: 'A' with attribute 7 is 0x741. No cell
  // gives a negative value, which leaves -1 for positions off the screen.
  return c->ch | (c->attr << 8);
}

void ConPutCell(int row, int col, unsigned char ch, uint8_t attr) {
  if (row < 1 || row > kScreenRows || col < 1 || col > kScreenCols) return;
  *Cell(screen.activePage, row, col) = {ch, attr};
  FrontEndScreenChanged();
}

void ConBell() { FrontEndBell(); }

int ConActivePage() { return screen.activePage; }

void ConSetActivePage(int page) {
  if (page < 0 || page >= kScreenPages) return;
  screen.activePage = page;
  FrontEndScreenChanged();
}

void ConSetTranscript(bool on) { screen.transcriptOn = on; }
bool ConTranscriptOn() { return screen.transcriptOn; }
void ConTranscriptText(std::string_view text) {
  if (!screen.transcriptOn) return;
  for (char ch : text) FrontEndTranscriptChar(static_cast<unsigned char>(ch));
}

int VideoMode() { return 3 | (screen.activePage << 8); }

int VideoReadCell(int page) {
  // Wraps the page number (9 reads page 1), where ConSetActivePage ignores one out of range.
  page &= 7;
  const PageCursor& cur = screen.cursor[page];
  const ScreenCell* c = Cell(page, cur.row, cur.col);
  return c->ch | (c->attr << 8);
}

void VideoScroll(int top, int left, int bottom, int right, int service, int lines,
                 int fillAttribute) {
  // A negative count must stop here, as ScrollRect would take it for a full clear.
  if ((service != kScrollUp && service != kScrollDown) || lines < 0) return;
  top = Clamp(top, 1, kScreenRows);
  bottom = Clamp(bottom, 1, kScreenRows);
  left = Clamp(left, 1, kScreenCols);
  right = Clamp(right, 1, kScreenCols);
  // Unlike ConSetWindow, reversed bounds are refused, not swapped.
  if (top > bottom || left > right) return;
  ScrollRect(screen.activePage, top, left, bottom, right, lines, service == kScrollUp,
             static_cast<uint8_t>(fillAttribute & 0xFF));
}

std::string ScreenSnapshotText() {
  std::string out;
  const ScreenCell* cells = screen.cells[screen.activePage];
  for (int r = 0; r < kScreenRows; ++r) {
    // Trailing blanks and zero cells are trimmed. On an empty row this reaches -1 and only the
    // newline is written, so the text has kScreenRows lines, each ended by the '\n' that
    // PrintScreen splits on.
    int last = kScreenCols - 1;
    while (last >= 0 && (cells[r * kScreenCols + last].ch == ' ' ||
                         cells[r * kScreenCols + last].ch == 0))
      --last;
    for (int c = 0; c <= last; ++c) AppendCp437Glyph(out, cells[r * kScreenCols + c].ch);
    out.push_back('\n');
  }
  return out;
}
