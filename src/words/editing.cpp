// EDIT and ENTER: a value, a variable, a cell or a piece of a string edited
// in place at the cursor, a number in the calculator field and a string in the line editor.
// An edited variable or cell receives the new value through its assignment;
// the result is the code of the key that ended the editing.
#include <cmath>
#include <string>
#include <vector>

#include "core/assign.h"
#include "core/driver.h"
#include "core/flow.h"
#include "core/numtext.h"
#include "core/scanner.h"
#include "core/state.h"
#include "core/target_codes.h"
#include "core/words.h"
#include "editors/editors.h"
#include "platform/console.h"
#include "platform/frontend.h"
#include "variables/text_targets.h"
#include "words/families.h"

namespace {

constexpr int kMaxPositions = 32;

// The origin record that the edited item left behind: a variable, a cell, a
// macro, a record-buffer field, or a piece of one of them cut by MID, LEFT
// or RIGHT. Anything else edits the value alone.
bool IsReferenceRecord(const std::string& rec) {
  const size_t n = rec.size();
  // A whole cell leaves its numeric and then its string record.
  if (n == 10 && static_cast<unsigned char>(rec[4]) == kTargetNumCell &&
      static_cast<unsigned char>(rec[9]) == kTargetStrCell)
    return true;
  return n > 0 && OriginRecordStart(rec, static_cast<int>(n), false) == 0;
}

// The sizes in parentheses after the edited item: the field width of a
// string, the integer and fraction positions of a number.
std::vector<double> SizeList() {
  std::vector<double> sizes;
  Argument();
  core.argReadPos = static_cast<int>(ArgRecord().size());
  double n = 0;
  std::string text;
  for (int tag; (tag = ReadArgumentItem(n, text)) != 0;) {
    if (tag == kTagGroupEnd) continue;
    if (tag == kTagString) Fail("Argument error");
    sizes.insert(sizes.begin(), n);
  }
  return sizes;
}

int Size(double v, int low, int high) {
  const double r = RoundHalfEven(v);
  if (!(r >= low && r <= high)) Fail("Argument error");
  return static_cast<int>(r);
}

// Rows 24 and 25 belong to the editors' prompts, menu and Insert mark. A
// field that would reach them moves up with the text window, as writing
// past the window's end would scroll it; one too long to fit stays put.
void MakeRoom(int length, int lastRow) {
  const int row = ConCursorRow(), col = ConCursorCol();
  const int last = row + (col - 1 + length - 1) / kScreenCols;
  int top, left, bottom, right;
  ConGetWindow(top, left, bottom, right);
  const int n = last - lastRow;
  if (n <= 0 || row < top || row > bottom || n > row - top) return;
  VideoScroll(top, left, bottom, right, kScrollUp, n, ConAttribute());
  ConSetCursor(row - n, col);
}

// Assigns the registers to the edited item as ":=" would, keeping the
// targets that wait in the cell for the word's own result.
void WriteBack(const std::string& record) {
  struct KeepTargets {
    std::string saved;
    KeepTargets() { std::swap(saved, Targets()); }
    ~KeepTargets() { std::swap(saved, Targets()); }
  } keep;
  Targets() = record;
  ApplyTargets();
}

Flow EditValue(bool enter) {
  // Only a record the item itself leaves counts, not one an earlier item
  // of the line left in the cell.
  ArgRecord().clear();
  const bool wasList = Argument();
  LastValueOfArgument(wasList);
  std::string record;
  std::vector<double> sizes;
  if (!wasList && IsReferenceRecord(ArgRecord())) record = ArgRecord();
  const int type = core.vtype;
  if (type == kTypeNone) Fail("Argument error");
  if (PeekChar() == '(') {
    // The list of sizes is evaluated through the registers.
    const double num = core.num;
    SharedText str = core.str;
    sizes = SizeList();
    core.num = num;
    core.str.swap(str);
    core.vtype = type;
  }
  int key;
  if (type == kTypeString) {
    if (sizes.size() > 1) Fail("Argument error");
    int width = sizes.empty() ? kScreenCols + 1 - ConCursorCol()
                              : Size(sizes[0], 1, kMaxFieldWidth);
    // A text longer than the field widens it: accepting must not cut it.
    if (core.str.size() > static_cast<size_t>(width)) width = static_cast<int>(core.str.size());
    MakeRoom(width, kScreenRows - 1);
    key = enter ? LineEnter(*core.str.Edit(), width) : LineEdit(*core.str.Edit(), width);
  } else {
    if (sizes.size() > 2) Fail("Argument error");
    int integer = sizes.empty() ? 0 : Size(sizes[0], 0, kMaxPositions);
    int fraction = sizes.size() < 2 ? 0 : Size(sizes[1], 0, kMaxPositions);
    if (integer == 0 && fraction == 0) {
      integer = kDefaultIntegerPositions;
      fraction = kDefaultFractionPositions;
    }
    MakeRoom(1 + integer + (fraction > 0 ? fraction + 1 : 0), kScreenRows - 2);
    key = enter ? CalcEnter(integer, fraction) : CalcEdit(integer, fraction);
  }
  if (key != 0 && !record.empty()) WriteBack(record);
  return ProduceNumber(key);
}

Flow EDIT() { return EditValue(false); }
Flow ENTER() { return EditValue(true); }

}  // namespace

constexpr WordEntry kEditingWords[] = {
    {"EDIT", EDIT}, {"ENTER", ENTER},
};

WordFamily EditingWords() { return kEditingWords; }
