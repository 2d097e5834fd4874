// Screen, colour and keyboard words: colours and the fill attribute, the
// cursor, clearing and scrolling, reading cells back, pages, print-screen,
// the bell, the function-key menu, and reading, testing and flushing keys.
#include <string>
#include <vector>

#include "console/console.h"
#include "core/driver.h"
#include "core/engines.h"
#include "core/flow.h"
#include "core/output.h"
#include "core/scanner.h"
#include "core/state.h"
#include "core/words.h"
#include "platform/console.h"
#include "platform/frontend.h"
#include "platform/keys.h"
#include "words/families.h"

namespace {

// Carries out the screen, colour, cursor and keyboard words on top of the console calls, with the
// state that outlasts a word kept in sw. Colour words run SyncColors, change sw, then run
// ApplyColors, so that changes made elsewhere are picked up first and the console and the fill
// stay in step. Several words report their setting when the suffix is 1 and set it otherwise.
// Positions and pages are rounded and checked before they reach the console or sw, and a bad one
// ends the word with "Argument error".
ScreenWordState& sw = interp.screenWords;

void SyncColors() {
  // The console is compared with what it reported after the last ApplyColors, not with
  // sw.foreground, which may hold more bits than the console was given. After FCOLOR 40 the
  // console was passed 40 & 31 = 8, yet 40 remains in sw until something else changes the
  // console's colours.
  if (ConForeground() == sw.appliedForeground && ConBackground() == sw.appliedBackground) return;
  sw.foreground = ConForeground();
  sw.background = ConBackground();
  // The background goes in the high four bits and the foreground in the low four: background 1 and
  // foreground 14 give 16 + 14 = 30.
  sw.fill = (sw.background & 15) * 16 + (sw.foreground & 15);
  sw.appliedForeground = sw.foreground;
  sw.appliedBackground = sw.background;
}

void ApplyColors() {
  // The console gets five bits of foreground and three of background, while the fill takes four of
  // each. A background of 9 is passed on as 1 but still counts as 9 in the fill.
  ConSetColors(sw.foreground & 31, sw.background & 7);
  sw.fill = (sw.background & 15) * 16 + (sw.foreground & 15);
  sw.appliedForeground = ConForeground();
  sw.appliedBackground = ConBackground();
}

// True when a parenthesized list follows (blanks before it are skipped).
bool ListFollows() {
  SkipBlanks();
  return PeekChar() == '(';
}

// The number values of the argument list just read, in the order written;
// any other value in it is an "Argument error".
std::vector<double> ListNumbers() {
  std::vector<double> reversed;
  // Items are read from the end of the record, so (5, 10) arrives as 10, then 5, and is turned
  // round before it is returned.
  core.argReadPos = static_cast<int>(ArgRecord().size());
  double n;
  std::string s;
  for (;;) {
    const int tag = ReadArgumentItem(n, s);
    if (tag == 0) break;
    if (tag == kTagNumber || tag == kTagInt16 || tag == kTagInt32 || tag == kTagSingle) {
      reversed.push_back(n);
    } else {
      Fail("Argument error");
    }
  }
  core.argReadPos = static_cast<int>(ArgRecord().size());
  return {reversed.rbegin(), reversed.rend()};
}

int RowValue(double v) {
  // Rounding comes before the range check, so it is the rounded row that must lie within 1 to
  // kScreenRows.
  const int row = Round16(v);
  if (row < 1 || row > kScreenRows) Fail("Argument error");
  return row;
}

int ColValue(double v) {
  const int col = Round16(v);
  if (col < 1 || col > kScreenCols) Fail("Argument error");
  return col;
}

// ---- colours -----------------------------------------------------------------
Flow SetForeground(int colour) {
  SyncColors();
  sw.foreground = colour;
  ApplyColors();
  return Flow::Next;
}

Flow BLACK() { return SetForeground(0); }
Flow BLUE() { return SetForeground(1); }
Flow GREEN() { return SetForeground(2); }
Flow CYAN() { return SetForeground(3); }
Flow RED() { return SetForeground(4); }
Flow MAGENTA() { return SetForeground(5); }
Flow YELLOW() { return SetForeground(6); }
Flow WHITE() { return SetForeground(7); }
Flow GREY() { return SetForeground(8); }
Flow LBLUE() { return SetForeground(9); }
Flow LGREEN() { return SetForeground(10); }
Flow LCYAN() { return SetForeground(11); }
Flow LRED() { return SetForeground(12); }
Flow LMAGENTA() { return SetForeground(13); }
Flow LYELLOW() { return SetForeground(14); }
Flow LWHITE() { return SetForeground(15); }
// From here on the numbers are those of the plain colours plus 16. The mask of 31 passes that bit
// to the console, but the fill drops it: 17 & 15 is 1.
Flow BLACKB() { return SetForeground(16); }
Flow BLUEB() { return SetForeground(17); }
Flow GREENB() { return SetForeground(18); }
Flow CYANB() { return SetForeground(19); }
Flow REDB() { return SetForeground(20); }
Flow MAGENTAB() { return SetForeground(21); }
Flow YELLOWB() { return SetForeground(22); }
Flow WHITEB() { return SetForeground(23); }
Flow GREYB() { return SetForeground(24); }
Flow LBLUEB() { return SetForeground(25); }
Flow LGREENB() { return SetForeground(26); }
Flow LCYANB() { return SetForeground(27); }
Flow LREDB() { return SetForeground(28); }
Flow LMAGENTAB() { return SetForeground(29); }
Flow LYELLOWB() { return SetForeground(30); }
Flow LWHITEB() { return SetForeground(31); }

Flow FCOLOR() {
  SyncColors();
  if (scan.suffix == 1) return ProduceNumber(sw.foreground);
  // Stored without a range check; ApplyColors masks it for the console and for the fill.
  sw.foreground = Round16(NumberArgument());
  ApplyColors();
  return Flow::Next;
}

Flow BCOLOR() {
  SyncColors();
  if (scan.suffix == 1) return ProduceNumber(sw.background);
  sw.background = Round16(NumberArgument());
  ApplyColors();
  return Flow::Next;
}

Flow RVID() {
  SyncColors();
  // The unmasked values are swapped, so a second RVID brings them back. From 14 on 1 the console
  // is given 1 on 14 & 7 = 6, but sw keeps 14 and the next swap returns it to the foreground.
  std::swap(sw.foreground, sw.background);
  ApplyColors();
  return Flow::Next;
}

// ---- the screen ---------------------------------------------------------------
// Writes blanks at the cursor and puts the cursor back where it was.
void WriteBlanks(int count, bool lineEnd) {
  SaveCursor();
  // The count must not be negative, since the cast would turn it into a huge length; both callers
  // see to that.
  OutText(std::string(static_cast<size_t>(count), ' '));
  // A line end on the window's last row would scroll the screen and carry
  // the text away from the restored cursor; there it is left out.
  int top, left, bottom, right;
  ConGetWindow(top, left, bottom, right);
  if (lineEnd && ConCursorRow() < bottom) OutLineEnd();
  RestoreCursor();
}

Flow CLS() {
  if (ListFollows()) {
    const int n = Round16(NumberArgument());
    // A count of zero or less writes nothing and does not fall back to clearing the window.
    if (n > 0) WriteBlanks(n, true);
    return Flow::Next;
  }
  ConClearWindow();
  return Flow::Next;
}

Flow CLSEOL() {
  // The cell under the cursor is included, hence the + 1: in the last column one blank is written.
  WriteBlanks(kScreenCols + 1 - ConCursorCol(), false);
  return Flow::Next;
}

Flow AT() {
  if (ListFollows()) {
    Argument();
    std::vector<double> v = ListNumbers();
    if (v.size() < 2) Fail("Argument error");
    const int row = Round16(v[v.size() - 2]);
    const int col = Round16(v[v.size() - 1]);
    // Both upper limits are checked before either value is stored, so a failing AT leaves the
    // remembered position alone. A zero or negative value is no error: it keeps the old one, so
    // AT(0, 10) changes the column and not the row.
    if (row > kScreenRows || col > kScreenCols) Fail("Argument error");
    if (row > 0) sw.atRow = row;
    if (col > 0) sw.atCol = col;
  }
  // Without a list this returns the cursor to the position the last AT stored, wherever other
  // words have moved it since.
  ConSetCursor(sw.atRow, sw.atCol);
  return Flow::Next;
}

Flow VLINE() {
  if (scan.suffix == 1) return ProduceNumber(ConCursorRow());
  const int row = RowValue(NumberArgument());
  ConSetCursor(row, ConCursorCol());
  return Flow::Next;
}

Flow VCOL() {
  if (scan.suffix == 1) return ProduceNumber(ConCursorCol());
  const int col = ColValue(NumberArgument());
  ConSetCursor(ConCursorRow(), col);
  return Flow::Next;
}

Flow PCOL() { return ProduceNumber(PrinterColumn()); }

// VCHAR and VATTR: the cell at (row, column), or at the cursor.
Flow ScreenCell(int engineCode) {
  std::string record;
  if (ListFollows()) {
    Argument();
    std::vector<double> v = ListNumbers();
    if (v.size() < 2) Fail("Argument error");
    // The engine's record holds the row first and then the column, the same order as in the cursor
    // branch.
    AppendNumberItem(record, RowValue(v[v.size() - 2]));
    AppendNumberItem(record, ColValue(v[v.size() - 1]));
  } else {
    AppendNumberItem(record, ConCursorRow());
    AppendNumberItem(record, ConCursorCol());
  }
  double x = 0;
  NumericEngine(engineCode, x, record);
  CheckEngineFault();
  return ProduceNumber(x);
}

Flow VCHAR() { return ScreenCell(kNumCharacter); }
Flow VATTR() { return ScreenCell(kNumAttribute); }

int PageValue(double v) {
  const int page = Round16(v);
  if (page < 0 || page >= kScreenPages) Fail("Argument error");
  return page;
}

Flow VPAGE() {
  if (scan.suffix == 1) return ProduceNumber(ConActivePage());
  ConSetActivePage(PageValue(NumberArgument()));
  return Flow::Next;
}

Flow BPAGE() {
  if (scan.suffix == 1) return ProduceNumber(sw.browsePage);
  // This just records the page; unlike VPAGE it makes no console call.
  sw.browsePage = PageValue(NumberArgument());
  return Flow::Next;
}

Flow SCROLL() {
  int n;
  if (ListFollows()) {
    Argument();
    std::vector<double> v = ListNumbers();
    const size_t k = v.size();
    // Five values are top, left, bottom, right and the line count. The rectangle stays in sw, so a
    // later SCROLL with a single value moves the same area.
    if (k >= 5) {
      const int top = RowValue(v[k - 5]), left = ColValue(v[k - 4]);
      const int bottom = RowValue(v[k - 3]), right = ColValue(v[k - 2]);
      if (top > bottom || left > right) Fail("Argument error");
      sw.scrollTop = top;
      sw.scrollLeft = left;
      sw.scrollBottom = bottom;
      sw.scrollRight = right;
    } else if (k != 1) {
      // An empty list also ends here, which keeps v[k - 1] below within bounds.
      Fail("Argument error");
    }
    n = Round16(v[k - 1]);
  } else {
    n = Round16(NumberArgument());
  }
  // Brings sw.fill up to date, because the scroll call is given that value and the console's
  // colours may have changed since it was computed.
  SyncColors();
  if (n >= 0) {
    VideoScroll(sw.scrollTop, sw.scrollLeft, sw.scrollBottom, sw.scrollRight, kScrollUp, n, sw.fill);
  } else {
    // The direction carries the sign, so the count is passed as positive: -3 scrolls down by 3.
    VideoScroll(sw.scrollTop, sw.scrollLeft, sw.scrollBottom, sw.scrollRight, kScrollDown, -n,
                sw.fill);
  }
  return Flow::Next;
}

Flow PRINTSCRN() {
  PrintScreen();
  return Flow::Next;
}

// The print-screen status byte: 255 failed, 0 finished (or none yet), any
// other value in progress.
Flow SCRNPRINT() {
  const int status = PrintScreenStatus();
  // Failed becomes 0, finished becomes -1, and a status in progress passes through unchanged.
  return ProduceNumber(status == 255 ? 0 : (status == 0 ? -1 : status));
}

Flow BEEP() {
  ConBell();
  return Flow::Next;
}

Flow FKMENU() {
  StringArgument();
  ShowFKeyMenu(core.str);
  return Flow::Next;
}

// ---- the keyboard ----------------------------------------------------------------
Flow KEYIN() {
  const int suffix = scan.suffix;
  const int code = KeyCode(KeyRead());
  if (suffix == 2) {
    // The string form holds one byte, so a code above 255 loses its upper part: 321 would become
    // 65. The number form returns the code whole.
    SetString(std::string(1, static_cast<char>(code)));
    return ValueProduced();
  }
  return ProduceNumber(code);
}

Flow KEYCHK() { return ProduceNumber(KeyCode(KeyPeek())); }

// Only keys that are already waiting are taken: keys still to come from a
// key script or standard input stay (a real keyboard's typed-ahead keys go).
Flow KEYCLR() {
  if (ListFollows()) {
    const int n = Round16(NumberArgument());
    for (int i = 0; i < n; i++) {
      // Each key is polled before it is read, so the loop stops when none is waiting instead of
      // going on to KeyRead. core.num is left with the last code polled, negative if the keys ran
      // out.
      const int code = KeyCode(KeyPollWaiting());
      core.num = code;
      if (code < 0) break;
      KeyRead();
    }
    return Flow::Next;
  }
  KeyFlush();
  return Flow::Next;
}

Flow KEYFLAGS() { return ProduceNumber(KeyShiftState() & 0xFF); }
}  // namespace

constexpr WordEntry kScreenWords[] = {
    {"BLACK", BLACK},       {"BLUE", BLUE},         {"GREEN", GREEN},
    {"CYAN", CYAN},         {"RED", RED},           {"MAGENTA", MAGENTA},
    {"YELLOW", YELLOW},     {"WHITE", WHITE},       {"GREY", GREY},
    {"LBLUE", LBLUE},       {"LGREEN", LGREEN},     {"LCYAN", LCYAN},
    {"LRED", LRED},         {"LMAGENTA", LMAGENTA}, {"LYELLOW", LYELLOW},
    {"LWHITE", LWHITE},     {"BLACKB", BLACKB},     {"BLUEB", BLUEB},
    {"GREENB", GREENB},     {"CYANB", CYANB},       {"REDB", REDB},
    {"MAGENTAB", MAGENTAB}, {"YELLOWB", YELLOWB},   {"WHITEB", WHITEB},
    {"GREYB", GREYB},       {"LBLUEB", LBLUEB},     {"LGREENB", LGREENB},
    {"LCYANB", LCYANB},     {"LREDB", LREDB},       {"LMAGENTAB", LMAGENTAB},
    {"LYELLOWB", LYELLOWB}, {"LWHITEB", LWHITEB},   {"FCOLOR", FCOLOR},
    {"BCOLOR", BCOLOR},     {"RVID", RVID},         {"CLS", CLS},
    {"CLSEOL", CLSEOL},     {"AT", AT},             {"VLINE", VLINE},
    {"VCOL", VCOL},         {"PCOL", PCOL},         {"VCHAR", VCHAR},
    {"VATTR", VATTR},       {"VPAGE", VPAGE},       {"BPAGE", BPAGE},
    {"SCROLL", SCROLL},     {"PRINTSCRN", PRINTSCRN}, {"SCRNPRINT", SCRNPRINT},
    {"BEEP", BEEP},         {"FKMENU", FKMENU},     {"KEYIN", KEYIN},
    {"KEYCHK", KEYCHK},     {"KEYCLR", KEYCLR},     {"KEYFLAGS", KEYFLAGS},
};

WordFamily ScreenWords() { return kScreenWords; }

// Assigns through the reference, so the state inside interp itself goes back to its initial
// values.
void ResetScreenWords() { sw = ScreenWordState{}; }

