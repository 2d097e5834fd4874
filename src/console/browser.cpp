// The browser: a kind menu of eight lists (the numeric and string cells, the
// macros, the five variable tables), and for each list a page of entries in
// descending index order with the cursor keys to move, Edit, Delete and
// Create on the function keys, and Done back to the kind menu.
#include "console/browser.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "console/console.h"
#include "console/monitor.h"
#include "console/options.h"
#include "core/flow.h"
#include "core/numtext.h"
#include "core/output.h"
#include "core/state.h"
#include "core/target_codes.h"
#include "core/words.h"
#include "editors/editors.h"
#include "macros/macros.h"
#include "platform/console.h"
#include "platform/editfile.h"
#include "platform/frontend.h"
#include "platform/keys.h"
#include "variables/variables.h"

namespace {

// The kinds are the target codes of what is listed.
enum Kind : int {
  kKindMacros = kTargetMacro,
  kKindStringCells = kTargetStrCell,
  kKindNumberCells = kTargetNumCell,
  kKindShort = kTargetShort,
  kKindLong = kTargetLong,
  kKindSingle = kTargetSingle,
  kKindDouble = kTargetDouble,
  kKindString = kTargetString,
};

const char kKindMenu[] =
    "  @#      @$      :       _       __      .       ..      $             Done   ";
const char kListMenu[] =
    "Edit    Delete  Create                                                  Done   ";

constexpr int kListRows = 22;
constexpr int kCreateRow = 23;
constexpr int kMessageRow = 24;
constexpr int kTextColumn = 5;
constexpr int kValueColumn = 36;
constexpr int kTextWidth = 74;
constexpr int kTextLastColumn = 79;
constexpr int kStringLimit = 1920;    // the longest string the line editor takes here

struct Browser {
  int kind = 0;
  const char* label = "";
  int first = 1;
  int last = 0;
  int current = 1;
  int top = 1;
  int row = 1;                 // screen row of the current entry
  int rowsPerEntry = 1;
  int perPage = 22;
  int textOffset = 0;
  int calcIntegers = 15;
  int calcFractions = 16;
  int nameLimit = 32;
  uint8_t normal = 0x07;
  uint8_t reverse = 0x70;
  std::string message;         // shown on row 24 after the next drawing
  bool messageShown = false;
};
Browser b;

// ---- kinds ----------------------------------------------------------------
bool CellKind() { return b.kind == kKindNumberCells || b.kind == kKindStringCells; }
bool TextKind() {
  return b.kind == kKindMacros || b.kind == kKindStringCells || b.kind == kKindString;
}
VarType KindType() { return static_cast<VarType>((b.kind - kKindShort) / 3); }
bool Empty() { return b.last < b.first; }

std::string_view EntryText(int index) {
  if (b.kind == kKindMacros) return MacroText(index);
  if (b.kind == kKindStringCells) return AccStrOf(index);
  return vars.tables[kStringVar].strings[index];
}

double EntryNumber(int index) {
  if (b.kind == kKindNumberCells) return AccOf(index);
  return vars.tables[KindType()].numbers[index];
}

// ---- drawing ----------------------------------------------------------------
// The browser draws into the screen cells: like the menus and the monitor
// window, it is not part of the stream-mode transcript.
void Put(int row, int& col, std::string_view text, uint8_t attr) {
  for (char c : text) {
    if (col > kScreenCols) return;
    ConPutCell(row, col++, static_cast<unsigned char>(c), attr);
  }
}

void Fill(int row, int from, int to, uint8_t attr) {
  for (int c = from; c <= to; c++) ConPutCell(row, c, ' ', attr);
}

void ClearScreen() { VideoScroll(1, 1, kScreenRows, kScreenCols, kScrollUp, 0, b.normal); }

unsigned char Shown(unsigned char c) {
  switch (c) {
    case 13: return 17;
    case 10: return 25;
    case 9: return 16;
    default: return c;
  }
}

std::string Field3(int v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%3d", v);
  return buf;
}

// A SINGLE shows the shortest decimal that gives the same single.
std::string ValueText(double v) {
  if (b.kind == kKindSingle) {
    const float f = static_cast<float>(v);
    for (int digits = 1; digits <= 9; digits++) {
      char buf[40];
      std::snprintf(buf, sizeof buf, "%.*g", digits, static_cast<double>(f));
      const double d = std::strtod(buf, nullptr);
      if (static_cast<float>(d) == f) return FormatNumber(d);
    }
  }
  return FormatNumber(v);
}

void PlaneAndLevel(int index, int& plane, int& level) {
  const int n = core.highLevel + 1;
  plane = index >= 0 ? index / n : -((-index + n - 1) / n);
  level = index - plane * n;
}

void DrawText(int index, int row, uint8_t attr, size_t offset) {
  const std::string_view text = EntryText(index);
  int col = kTextColumn;
  for (size_t p = offset; p < text.size() && col < kTextColumn + kTextWidth; p++) {
    ConPutCell(row, col++, Shown(static_cast<unsigned char>(text[p])), attr);
  }
  Fill(row, col, kTextLastColumn, attr);
}

void DrawEntry(int index, int row, uint8_t attr) {
  std::string head;
  if (b.kind == kKindMacros) {
    head = Field3(index) + " " + macros.slots[index].name;
  } else if (CellKind()) {
    int plane, level;
    PlaneAndLevel(index, plane, level);
    head = b.label + Field3(plane) + ", " + Field3(level) + ")";
  } else {
    head = VariableName(KindType(), index);
    head.resize(kVarNameWidth, ' ');
  }
  if (!TextKind()) {
    head.resize(kValueColumn - 1, ' ');
    head += ValueText(EntryNumber(index));
  }
  int col = 1;
  Put(row, col, head, attr);
  Fill(row, col, kScreenCols, attr);
  if (TextKind()) DrawText(index, row + 1, attr, 0);
}

void ShowMessage() {
  if (b.message.empty()) return;
  ConBell();
  Fill(kMessageRow, 1, kScreenCols, b.normal);
  int col = 1;
  Put(kMessageRow, col, b.message, b.normal);
  b.message.clear();
  b.messageShown = true;
}

// The page from the top index down: at the bottom of rows 1 to 22 when the
// list is shorter than a page. The last entry drawn becomes the current one.
void DrawPage() {
  ClearScreen();
  if (!Empty()) {
    // Placed by the number of entries, so that a list with a first index
    // other than 1 stays within the list rows.
    const int entries = b.last - b.first + 1;
    int row = b.perPage > entries ? kListRows + 1 - b.rowsPerEntry * entries : 1;
    int bottom = b.top - b.perPage + 1;
    if (bottom < b.first) bottom = b.first;
    for (int i = b.top; i > bottom; i--, row += b.rowsPerEntry) DrawEntry(i, row, b.normal);
    b.current = bottom;
    b.row = row;
    DrawEntry(b.current, b.row, b.reverse);
  } else {
    b.row = kListRows;
  }
  ShowMessage();
  ConSetCursor(b.row, 1);
}

void RecomputeTop() {
  b.top = b.current + b.perPage - 1;
  if (b.top > b.last) b.top = b.last;
  if (b.top < b.current) b.top = b.current;
}

void ClearMenuRow() { Fill(kMenuRow, 1, kScreenCols, b.normal); }

// ---- editing ------------------------------------------------------------------
// The editor's file carries the macro's name, without any directory part.
std::string EditorFileName(int slot) {
  std::string name = MacroName(slot);
  const size_t cut = name.find_last_of("\\/:");
  if (cut != std::string::npos) name.erase(0, cut + 1);
  for (char& c : name) {
    if (static_cast<unsigned char>(c) < ' ') c = '_';
  }
  if (name.empty() || name == "." || name == "..") name = "MACRO";
  return name;
}

// The macro's text goes to the external editor and comes back whole.
void EditMacro(int slot) {
  if (MacroName(slot).empty()) {
    ConBell();
    return;
  }
  std::string text = MacroText(slot);
  // One byte is kept for the blank that ends a text.
  b.message = EditInPrivateFile(EditorFileName(slot), text, kMaxString - 1);
  if (!b.message.empty()) return;
  if (text.size() < 2) text = " ";
  if (static_cast<unsigned char>(text.back()) > ' ') text.push_back(' ');
  SetMacroTextOfSlot(slot, text);
}

// SHORT and LONG take only what fits them; the value is then left as it was.
bool FitsKind(double v) {
  int16_t s;
  int32_t l;
  if (b.kind == kKindShort) return ToInt16(v, s);
  if (b.kind == kKindLong) return ToInt32(v, l);
  return true;
}

void StoreEntryNumber(int index, double v) {
  if (b.kind == kKindNumberCells) {
    AccOf(index) = v;
  } else if (!FitsKind(v)) {
    b.message = "Overflow";
  } else {
    StoreNumber(KindType(), index, v);
  }
}

void StoreEntryText(int index, const std::string& text) {
  if (b.kind == kKindStringCells) {
    AccStrOf(index) = text;
  } else {
    StoreString(index, text);
  }
}

void EditNumber() {
  ConSetCursor(b.row, kValueColumn);
  core.num = EntryNumber(b.current);
  if (CalcEdit(b.calcIntegers, b.calcFractions) != 0) StoreEntryNumber(b.current, core.num);
  DrawEntry(b.current, b.row, b.reverse);
  ShowMessage();
  ConSetCursor(b.row, 1);
}

// The line editor's field holds 1920 characters: a longer text is not cut
// down by editing it.
void EditString() {
  std::string text(EntryText(b.current));
  if (text.size() > static_cast<size_t>(kStringLimit)) {
    b.message = "Longer than 1920 characters: not edited";
    return;
  }
  ConSetCursor(1, 1);
  if (LineEdit(text, kStringLimit) != 0) StoreEntryText(b.current, text);
}

std::string Trimmed(const std::string& s) {
  const size_t a = s.find_first_not_of(' ');
  if (a == std::string::npos) return "";
  return s.substr(a, s.find_last_not_of(' ') - a + 1);
}

// A new macro takes the first free slot; a name already in use edits that
// macro rather than making a second one of the same name.
void CreateMacro(const std::string& name) {
  if (FindMacro(name) == 0 && FirstFreeMacro() == 0) {
    b.message = kNoMacroMessage;
    return;
  }
  b.current = FindOrCreateMacro(name);
  EditMacro(b.current);
}

// The variable of the typed name (the sigil put in front when the name does
// not begin with it), made when absent; 0 when the table is full.
int VariableFor(const std::string& typed) {
  const VarType type = KindType();
  const char* sigil = VarSigil(type);
  const std::string name = typed[0] == sigil[0] ? typed : sigil + typed;
  int index = FindVariable(type, name);
  if (index != 0) return index;
  if (vars.tables[type].count >= vars.tables[type].capacity) {
    b.message = name + ": insufficient allocation";
    return 0;
  }
  return CreateVariable(type, name);
}

void CreateNumberVariable(const std::string& name) {
  core.num = Empty() ? 0.0 : EntryNumber(b.current);
  if (CalcEnter(b.calcIntegers, b.calcFractions) == 0) return;
  const double v = core.num;
  if (!FitsKind(v)) {
    b.message = "Overflow";
    return;
  }
  const int index = VariableFor(name);
  if (index == 0) return;
  StoreNumber(KindType(), index, v);
  b.current = index;
  b.last = vars.tables[KindType()].count;
}

void CreateStringVariable(const std::string& name) {
  std::string text = Empty() ? std::string() : std::string(EntryText(b.current));
  if (LineEnter(text, kStringLimit) == 0) return;
  const int index = VariableFor(name);
  if (index == 0) return;
  StoreString(index, text);
  b.current = index;
  b.last = vars.tables[kStringVar].count;
}

// ---- the list keys ----------------------------------------------------------------
// Each returns false when the list is left.
bool Up() {
  if (b.current >= b.last) return true;
  DrawEntry(b.current, b.row, b.normal);
  b.current++;
  if (b.row <= b.rowsPerEntry) {
    b.top++;
    VideoScroll(1, 1, kListRows, kScreenCols, kScrollDown, b.rowsPerEntry, b.normal);
  } else {
    b.row -= b.rowsPerEntry;
  }
  DrawEntry(b.current, b.row, b.reverse);
  b.textOffset = 0;
  return true;
}

bool Down() {
  if (b.first >= b.current) return true;
  DrawEntry(b.current, b.row, b.normal);
  b.current--;
  if (b.row >= kListRows + 1 - b.rowsPerEntry) {
    VideoScroll(1, 1, kListRows, kScreenCols, kScrollUp, b.rowsPerEntry, b.normal);
    b.top--;
  } else {
    b.row += b.rowsPerEntry;
  }
  DrawEntry(b.current, b.row, b.reverse);
  b.textOffset = 0;
  return true;
}

bool PageUp() {
  if (b.top >= b.last) return true;
  b.textOffset = 0;
  b.top += b.perPage;
  if (b.top > b.last) b.top = b.last;
  DrawPage();
  return true;
}

bool PageDown() {
  b.textOffset = 0;
  if (b.first >= b.top) return true;
  b.top -= b.perPage;
  if (b.top < b.first) b.top = b.first;
  DrawPage();
  return true;
}

bool Left() {
  if (!TextKind() || Empty() || b.textOffset <= 0) return true;
  b.textOffset -= kTextWidth;
  if (b.textOffset < 0) b.textOffset = 0;
  DrawText(b.current, b.row + 1, b.reverse, b.textOffset);
  return true;
}

bool Right() {
  if (!TextKind() || Empty()) return true;
  if (EntryText(b.current).size() <= static_cast<size_t>(b.textOffset) + kTextWidth) return true;
  b.textOffset += kTextWidth;
  DrawText(b.current, b.row + 1, b.reverse, b.textOffset);
  return true;
}

bool Edit() {
  if (Empty()) return true;
  ClearMenuRow();
  if (TextKind()) {
    if (b.kind == kKindMacros) EditMacro(b.current); else EditString();
    DrawPage();
  } else {
    EditNumber();
  }
  return true;
}

bool Delete() {
  if (CellKind() || Empty()) return true;
  b.textOffset = 0;
  if (b.kind == kKindMacros) {
    if (!ForgetMacro(b.current)) b.message = kForgetRunningMessage;
  } else {
    RemoveVariable(KindType(), b.current);
    b.last = vars.tables[KindType()].count;
    // The highest entry gone, the current one is the new highest.
    if (b.current > b.last) b.current = b.last;
    if (b.current < b.first) b.current = b.first;
  }
  RecomputeTop();
  DrawPage();
  return true;
}

bool Create() {
  if (CellKind()) return true;
  ClearMenuRow();
  b.textOffset = 0;
  int col = 1;
  Put(kCreateRow, col, "Identity ->", b.normal);
  ConSetCursor(kCreateRow, col);
  std::string typed;
  const bool accepted = LineEnter(typed, b.nameLimit) != 0;
  const std::string name = Trimmed(typed);
  if (!accepted || name.empty()) {
    Fill(kCreateRow, 1, kScreenCols, b.normal);
    ConSetCursor(b.row, 1);
    return true;
  }
  ConSetCursor(kCreateRow, kValueColumn);
  if (b.kind == kKindMacros) {
    CreateMacro(name);
  } else if (b.kind == kKindString) {
    CreateStringVariable(name);
  } else {
    CreateNumberVariable(name);
  }
  RecomputeTop();
  DrawPage();
  return true;
}

bool Done() {
  b.textOffset = 0;
  return false;
}

struct ListKey {
  int key;
  bool (*handler)();
};
const ListKey kListKeys[] = {
    {kKeyUp, Up},         {kKeyDown, Down},     {kKeyPgUp, PageUp},   {kKeyPgDn, PageDown},
    {kKeyLeft, Left},     {kKeyRight, Right},   {kKeyF1, Edit},       {kKeyF2, Delete},
    {kKeyF3, Create}, {kKeyF10, Done},
};

void ShowMenu(const char* menu) {
  const int row = ConCursorRow(), col = ConCursorCol();
  ConSetCursor(kMenuRow, 1);
  ShowFKeyMenu(menu);
  ConSetCursor(row, col);
}

void RunList() {
  b.textOffset = 0;
  RecomputeTop();
  DrawPage();
  for (;;) {
    ShowMenu(kListMenu);
    const int key = KeyRead();
    if (b.messageShown) {
      Fill(kMessageRow, 1, kScreenCols, b.normal);
      b.messageShown = false;
    }
    for (const ListKey& k : kListKeys) {
      if (k.key == key && !k.handler()) return;
    }
  }
}

// ---- the kind menu ------------------------------------------------------------------
void SetDefaults() {
  b.nameLimit = 32;
  b.rowsPerEntry = 1;
  b.perPage = 22;
  b.current = 1;
  b.first = 1;
  b.calcIntegers = 15;
  b.calcFractions = 16;
  b.textOffset = 0;
}

void StringLayout() {
  b.rowsPerEntry = 2;
  b.perPage = 11;
}

void CellRange() {
  b.first = LowestCellIndex();
  b.last = (core.highPlane + 1) * (core.highLevel + 1) - 1;
  b.current = 0;
}

void VariableKind(int kind) {
  b.kind = kind;
  b.last = vars.tables[KindType()].count;
  if (kind == kKindString) StringLayout();
  if (kind == kKindShort) {
    b.calcIntegers = 6;
    b.calcFractions = 0;
  } else if (kind == kKindLong) {
    b.calcIntegers = 11;
    b.calcFractions = 0;
  }
}

// False when the key was F10, Done.
bool ChooseKind(int key) {
  switch (key) {
    case kKeyF1:
      b.kind = kKindNumberCells;
      b.label = "@#(";
      CellRange();
      break;
    case kKeyF2:
      b.kind = kKindStringCells;
      b.label = "@$(";
      StringLayout();
      CellRange();
      break;
    case kKeyF3:
      b.kind = kKindMacros;
      b.last = macros.count;
      b.nameLimit = 65;
      StringLayout();
      break;
    case kKeyF4: VariableKind(kKindShort); break;
    case kKeyF5: VariableKind(kKindLong); break;
    case kKeyF6: VariableKind(kKindSingle); break;
    case kKeyF7: VariableKind(kKindDouble); break;
    case kKeyF8: VariableKind(kKindString); break;
    default: b.kind = 0; break;
  }
  return key != kKeyF10;
}

void RunKindMenu() {
  for (;;) {
    ClearScreen();
    ConSetCursor(1, 1);
    ShowMenu(kKindMenu);
    SetDefaults();
    if (!ChooseKind(KeyRead())) return;
    if (b.kind != 0) RunList();
  }
}

// ---- opening and closing ---------------------------------------------------------------
// What the browser changes and gives back, also when the program ends
// inside it.
struct Opening {
  int shownPage, browsePage;
  bool exchanged;
  int top, left, bottom, right;
  int foreground, background;
  bool transcript;
  bool monitorShown;
  double num;
  SharedText str;
  int vtype;
  bool closed = false;

  Opening() {
    num = core.num;
    str = core.str;
    vtype = core.vtype;
    transcript = ConTranscriptOn();
    ConSetTranscript(false);
    // The monitor window (or any text window) gives way to the whole screen.
    monitorShown = monitorOutput == 1;
    ConGetWindow(top, left, bottom, right);
    if (monitorShown) CloseMonitorWindow();
    ConSetWindow(1, 1, kScreenRows, kScreenCols);
    shownPage = ConActivePage();
    browsePage = BrowsePage();
    exchanged = browsePage != shownPage;
    if (exchanged) {
      SetBrowsePage(shownPage);
      ConSetActivePage(browsePage);
    }
    foreground = ConForeground();
    background = ConBackground();
    const int fg = foreground & 31, bg = background & 7;
    b.normal = static_cast<uint8_t>(bg * 16 + (fg & 15) + (fg & 16 ? 128 : 0));
    b.reverse = static_cast<uint8_t>((fg & 15) * 16 + (bg & 15));
    ConSetColors(fg, bg);
  }

  void Close(bool clear) {
    if (closed) return;
    closed = true;
    ConSetColors(foreground, background);
    if (exchanged) {
      SetBrowsePage(browsePage);
      ConSetActivePage(shownPage);
    } else if (clear) {
      VideoScroll(1, 1, kScreenRows, kScreenCols, kScrollUp, 0, ConAttribute());
      ConSetCursor(1, 1);
    }
    if (monitorShown) {
      SplitMonitorScreen();
    } else {
      ConSetWindow(top, left, bottom, right);
    }
    ConSetTranscript(transcript);
    core.num = num;
    core.str.swap(str);
    core.vtype = vtype;
  }

  ~Opening() { Close(false); }
};

Flow BROWSE() {
  Browse();
  return Flow::Next;
}

}  // namespace

void Browse() {
  b = Browser{};
  Opening opening;
  RunKindMenu();
  opening.Close(true);
}

constexpr WordEntry kBrowserWords[] = {{"BROWSE", BROWSE}};

WordFamily BrowserWords() { return kBrowserWords; }
