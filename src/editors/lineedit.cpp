// The line editor: one string edited in place in a field of fixed width that
// starts at the cursor and wraps onto the rows below.
#include <string>

#include "core/engines.h"
#include "editors/editors.h"
#include "editors/field.h"
#include "platform/console.h"
#include "platform/keys.h"

namespace {

constexpr char kInsertMark[] = "Insert";

struct LineEditor {
  std::string buffer;    // exactly width characters: the text, then blanks
  std::string entry;     // the text given at entry, for Ctrl-Home and Esc
  int width = 1;
  int length = 0;
  int cursor = 1;        // 1..width
  FieldOrigin origin;
  bool insert = false;
  // Set while the cells from the cursor on still show the text from before an insertion;
  // FinishTail redraws them.
  bool tailPending = false;
  bool done = false;
  int result = 0;
};
// The one editing session: Run resets it at the start and the key handlers work on it without
// arguments, so a second editor cannot run inside the first.
LineEditor ed;

// There is no range check here: p must lie in 1..width. SpaceAt checks first, so it may be asked
// about positions outside the field.
char& At(int p) { return ed.buffer[static_cast<size_t>(p - 1)]; }
bool SpaceAt(int p) { return p >= 1 && p <= ed.width && At(p) == ' '; }

// Line ends and tabs would move the cursor: they are shown as glyphs.
unsigned char Shown(char ch) {
  switch (ch) {
    case 13: return 17;
    case 10: return 25;
    case 9: return 16;
    default: return static_cast<unsigned char>(ch);
  }
}

void Draw(int from, int to) {
  for (int p = from; p <= to; ++p) FieldPut(ed.origin, p, Shown(At(p)));
}
void DrawAll() { Draw(1, ed.width); }

void ShowInsertMark(bool on) {
  if (on) {
    PutText(kScreenRows, 1, kInsertMark);
    return;
  }
  // Six columns is the length of kInsertMark; the two must change together, here and in Run.
  ClearCells(kScreenRows, 1, 6);
  // The field itself may run through the corner the mark used.
  int row, col;
  FieldPlace(ed.origin, ed.width, row, col);
  if (row >= kScreenRows) DrawAll();
}

// Draws from the cursor on, so it has to run before a key handler moves the cursor; HandleKey sees
// to that.
void FinishTail() {
  if (!ed.tailPending) return;
  ed.tailPending = false;
  Draw(ed.cursor, ed.width);
}

void Beep() { ConBell(); }

// Removes n characters at p; blanks enter at the end of the field.
void RemoveAt(int p, int n) {
  // The blanks appended below keep the buffer at exactly width characters, which At and Draw rely
  // on.
  ed.buffer.erase(static_cast<size_t>(p - 1), static_cast<size_t>(n));
  ed.buffer.append(static_cast<size_t>(n), ' ');
  ed.length -= n;
  if (ed.length < p - 1) ed.length = p - 1;
  Draw(p, ed.width);
}

// The last character of the field drops off to keep the buffer at width, and length stops growing
// once it equals width. Nothing is drawn here; the callers do that.
void InsertAt(int p, char ch) {
  ed.buffer.insert(ed.buffer.begin() + (p - 1), ch);
  ed.buffer.pop_back();
  if (ed.length < ed.width) ed.length++;
}

// ---- the keys ---------------------------------------------------------------

void TypeCharacter(int key) {
  const char ch = static_cast<char>(KeyCode(key));
  const bool last = ed.cursor == ed.width;
  if (ed.insert) {
    InsertAt(ed.cursor, ch);
    FieldPut(ed.origin, ed.cursor, Shown(ch));
  } else {
    At(ed.cursor) = ch;
    if (ed.length < ed.cursor) ed.length = ed.cursor;
    FieldPut(ed.origin, ed.cursor, Shown(ch));
  }
  if (last) {
    // The field is full: accepted with the code of the character.
    if (ed.insert) ed.tailPending = false;
    Beep();
    ed.done = true;
    ed.result = KeyCode(key);
    return;
  }
  ed.cursor++;
  if (ed.insert) {
    // Fast typing is not slowed by redrawing the rest of the field after
    // every character: it waits while another key is already there.
    ed.tailPending = true;
    if (KeyPollWaiting() < 0) FinishTail();
  }
}

void Tab() {
  // Tab stops are the positions divisible by 5: from 1 the count is 4, from 5 it is 5. Near the
  // end the cursor goes no further than width - 1: in a field of 12, position 10 moves to 11, and
  // from there a tab does nothing.
  int count = 5 - ed.cursor % 5;
  if (ed.cursor + count >= ed.width) count = ed.width - ed.cursor - 1;
  if (count < 1) return;
  if (ed.insert) {
    for (int k = 0; k < count; ++k) InsertAt(ed.cursor + k, ' ');
    Draw(ed.cursor, ed.width);
    ed.cursor += count;
    return;
  }
  // When overwriting, a tab only moves the cursor, and at most to the position just after the
  // text.
  if (ed.cursor + count > ed.length + 1) return Beep();
  ed.cursor += count;
}

void Backspace() {
  if (ed.cursor == 1) return Beep();
  ed.cursor--;
  RemoveAt(ed.cursor, 1);
}

void Delete() {
  if (ed.cursor > ed.length) return Beep();
  RemoveAt(ed.cursor, 1);
}

// Deletes up to the next space; the space goes too on the conditions below.
void DeleteWord() {
  if (ed.cursor > ed.length) return Beep();
  int space = ed.cursor;
  while (space <= ed.length && At(space) != ' ') space++;
  int n = space - ed.cursor;
  const bool spaceInText = space <= ed.length;
  // With "ab cd" and the cursor on "a", the space goes too and "cd" is left. With the cursor on
  // "b", only "b" goes and "a cd" keeps its space, so the two words do not run together. On a
  // space, n is 0 until this adds that space.
  if (spaceInText && (space == ed.cursor || ed.cursor == 1 || SpaceAt(ed.cursor - 1))) n++;
  if (n > 0) RemoveAt(ed.cursor, n);
}

void DeleteToEnd() {
  if (ed.cursor > ed.length) return Beep();
  for (int p = ed.cursor; p <= ed.width; ++p) At(p) = ' ';
  ed.length = ed.cursor - 1;
  Draw(ed.cursor, ed.width);
}

// Text longer than the field is cut to width. The cursor and the screen are left to the caller.
void SetText(const std::string& text) {
  ed.buffer = text.substr(0, static_cast<size_t>(ed.width));
  ed.length = static_cast<int>(ed.buffer.size());
  ed.buffer.resize(static_cast<size_t>(ed.width), ' ');
}

void Undo() {
  SetText(ed.entry);
  ed.cursor = 1;
  DrawAll();
}

void Left() {
  if (ed.cursor == 1) return Beep();
  ed.cursor--;
}

void Right() {
  if (ed.cursor > ed.length || ed.cursor >= ed.width) return Beep();
  ed.cursor++;
}

void WordLeft() {
  if (ed.cursor == 1) return Beep();
  // Steps back over spaces, then over a word, and finally forward off the space before that word.
  // In "ab cd", position 5 goes to 4, the start of "cd", and 4 goes to 1.
  int p = ed.cursor;
  while (p > 1 && SpaceAt(p - 1)) p--;
  while (p > 1 && SpaceAt(p)) p--;
  while (p > 1 && !SpaceAt(p)) p--;
  while (SpaceAt(p) && p <= ed.length) p++;
  ed.cursor = p;
}

void WordRight() {
  int p = ed.cursor;
  while (p <= ed.length && SpaceAt(p)) p++;
  while (p <= ed.length && !SpaceAt(p)) p++;
  while (p <= ed.length && SpaceAt(p)) p++;
  // The loops can stop at length + 1, which lies outside the field when the text fills it.
  ed.cursor = p > ed.width ? ed.width : p;
}

void Home() { ed.cursor = 1; }

void End() { ed.cursor = ed.length < ed.width ? ed.length + 1 : ed.width; }

// The screen row of position p within the field, counting from 0.
int FieldRowOf(int p) { return (ed.origin.col - 1 + p - 1) / kScreenCols; }
// The position at screen column 1 of field row r. With origin column 11 on an 80-column screen,
// row 1 starts at 71; row 0 would give -9, before the field, which is why Up goes to 1 from rows 0
// and 1.
int StartOfFieldRow(int r) { return r * kScreenCols - (ed.origin.col - 1) + 1; }

void Up() {
  const int r = FieldRowOf(ed.cursor);
  ed.cursor = r >= 2 ? StartOfFieldRow(r - 1) : 1;
}

void Down() {
  const int next = StartOfFieldRow(FieldRowOf(ed.cursor) + 1);
  if (next <= ed.length) ed.cursor = next;
  else End();
}

void ToggleInsert() {
  ed.insert = !ed.insert;
  ShowInsertMark(ed.insert);
}

void LowerCase() {
  std::string none;
  double n = 0;
  StringEngine(kStrLowerCase, none, ed.buffer, n);
  DrawAll();
}

void UpperCase() {
  for (char& c : ed.buffer)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  DrawAll();
}

void ProperCase() {
  std::string text = ed.buffer.substr(0, static_cast<size_t>(ed.length)), none;
  double n = 0;
  StringEngine(kStrProperCase, none, text, n);
  ed.buffer.replace(0, text.size(), text);
  DrawAll();
}

void Accept() {
  ed.done = true;
  ed.result = kKeyEnter;
}

void Cancel() {
  ed.done = true;
  ed.result = 0;
}

struct KeyHandler {
  int key;
  void (*handle)();
};
constexpr KeyHandler kKeys[] = {
    {kKeyTab, Tab},           {kKeyBackspace, Backspace}, {kKeyDel, Delete},
    {kKeyCtrlD, DeleteWord},     {kKeyCtrlEnd, DeleteToEnd}, {kKeyCtrlHome, Undo},
    {kKeyLeft, Left},         {kKeyRight, Right},         {kKeyCtrlLeft, WordLeft},
    {kKeyCtrlRight, WordRight}, {kKeyHome, Home},         {kKeyEnd, End},
    {kKeyUp, Up},             {kKeyDown, Down},           {kKeyIns, ToggleInsert},
    {kKeyCtrlL, LowerCase},      {kKeyCtrlU, UpperCase},        {kKeyCtrlP, ProperCase},
    {kKeyEnter, Accept},      {kKeyEsc, Cancel},
};

// Characters are text, 128 to 255 as well; a key without a character never
// is, whatever its code.
bool Printable(int key) { return KeyIsText(key); }

void HandleKey(int key) {
  if (Printable(key)) return TypeCharacter(key);
  FinishTail();
  for (const KeyHandler& h : kKeys) {
    if (h.key == key) return h.handle();
  }
  Beep();
}

std::string ShownText(int length) {
  std::string shown;
  for (int p = 1; p <= length; ++p) shown.push_back(static_cast<char>(Shown(At(p))));
  return shown;
}

int Run(std::string& text, int width, bool enter) {
  TranscriptPause transcript;
  ed = LineEditor{};
  ed.width = width < 1 ? 1 : (width > kMaxFieldWidth ? kMaxFieldWidth : width);
  ed.entry = text;
  ed.origin = FieldAtCursor();
  SetText(text);
  ClearCells(kScreenRows, 1, 6);
  DrawAll();
  bool first = true;
  while (!ed.done) {
    FieldCursor(ed.origin, ed.cursor);
    const int key = KeyRead();
    if (first && enter && (Printable(key) || key == kKeyTab)) {
      SetText(std::string());
      DrawAll();
    }
    first = false;
    HandleKey(key);
  }
  FinishTail();
  if (ed.insert) {
    ed.insert = false;
    ShowInsertMark(false);
  }
  if (ed.result == 0) {
    SetText(ed.entry);
    DrawAll();
  } else {
    text = ed.buffer.substr(0, static_cast<size_t>(ed.length));
  }
  const std::string shown = ShownText(ed.length);
  FieldCursorAfter(ed.origin, ed.length,
                   ed.length > 0 ? static_cast<unsigned char>(shown.back()) : ' ');
  transcript.Finish(shown);
  return ed.result;
}

}  // namespace

int LineEdit(std::string& text, int width) { return Run(text, width, false); }
int LineEnter(std::string& text, int width) { return Run(text, width, true); }
