/*
 * Moves the interpreter between the cells of a plane and level grid, and packs values into
 * argument records and reads them back. The current cell's accumulators live in core.acc and
 * core.accStr; a switch trades them with slots inside the cells, so the current cell's own slot
 * holds a leftover. Records are read from the end, which is why an item closes with its tag.
 * Values appended to the cell in reference mode are also kept in referenceMode.values with their
 * origin records. CreateGrid must run before any cell is touched.
 */
#include "core/state.h"

#include <utility>

#include "core/caches.h"
#include "core/driver.h"
#include "core/flow.h"
#include "core/target_codes.h"

void CreateGrid(int highPlane, int highLevel) {
  // With highPlane 3 and highLevel 9 this gives 6 planes (-2 to 3) of 10 levels, 60 cells, and
  // index 0 is element 20 of the vector.
  const size_t planes = static_cast<size_t>(highPlane - kLowestPlane + 1);
  // Made whole before the old grid goes: out of memory keeps the old one.
  std::vector<Cell> cells(planes * static_cast<size_t>(highLevel + 1));
  std::vector<int16_t> planeLevel(planes, 0);
  core.highPlane = highPlane;
  core.highLevel = highLevel;
  core.cells = std::move(cells);
  core.planeLevel = std::move(planeLevel);
  core.plane = 0;
  core.cell = 0;
  core.acc = 0.0;
  core.accStr.clear();
  // CellAt uses the new highLevel and the new vector, so this comes after both are stored; a
  // pointer into the old vector would dangle.
  core.current = &CellAt(0);
  core.receivingCell = 0;
}

void CreateLoopStack(int depth) {
  // One entry more than the depth makes the indexes 0 to depth valid.
  std::vector<LoopEntry> loops(static_cast<size_t>(depth) + 1);  // out of memory keeps the old
  core.loopDepth = depth;
  core.loops = std::move(loops);
  core.loopTop = 0;
  core.loopCell = 0;
}

namespace {
// Empty strings are the common case in numeric work: they are not swapped.
inline void SwapText(SharedText& a, SharedText& b) {
  if (!a.empty() || !b.empty()) a.swap(b);
}

// Run on the cell being left, this stores its accumulators; run on the cell being entered, it
// fetches that cell's.
void ExchangeWithSlot(Cell& c) {
  std::swap(core.acc, c.acc);
  SwapText(core.accStr, c.accStr);
}

// The plane and its level have been set; check the level and exchange.
void SwitchToCurrentPlaneLevel() {
  int level = PlaneLevel(core.plane);
  if (level < 0 || level > core.highLevel) Fail("Plane or Level exceeds bounds");
  int index = CellIndex(core.plane, level);
  // The registers already hold this cell's accumulators; the exchanges below would gain nothing.
  if (index == core.cell) return;
  // The first exchange must still see the old cell. The leftover it brings into the registers ends
  // up in the new cell's slot through the second one.
  ExchangeWithSlot(CellAt(core.cell));
  core.cell = index;
  core.current = &CellAt(index);
  ExchangeWithSlot(*core.current);
}
}  // namespace

void SwitchToLevel(int level) {
  PlaneLevel(core.plane) = static_cast<int16_t>(level);
  SwitchToCurrentPlaneLevel();
}

void SelectPlane(int plane) {
  // A plane saved before the grid was made smaller may be gone.
  if (plane < kLowestPlane || plane > core.highPlane) Fail("Plane or Level exceeds bounds");
  // Stored only after the check, because PlaneLevel indexes planeLevel without one of its own.
  core.plane = plane;
  SwitchToCurrentPlaneLevel();
}

namespace {
// One level up or down in the current plane: the cells of a plane lie one
// after another, so the next cell is the neighbour of the current one.
inline void StepLevel(int by) {
  int16_t& stored = PlaneLevel(core.plane);
  const int16_t level = static_cast<int16_t>(stored + by);
  stored = level;
  if (level < 0 || level > core.highLevel) Fail("Plane or Level exceeds bounds");
  // The quick way holds only if the current cell was the one the stored level named. With
  // highLevel 9, plane 1 and level 3 are index 13, and a step up expects 14; any other index takes
  // the full switch.
  if (core.cell + by != CellIndex(core.plane, level)) {
    SwitchToCurrentPlaneLevel();
    return;
  }
  Cell* from = core.current;
  Cell* to = from + by;
  ExchangeWithSlot(*from);
  core.cell += by;
  core.current = to;
  ExchangeWithSlot(*to);
}
}  // namespace

void LevelUp() { StepLevel(1); }
void LevelDown() { StepLevel(-1); }

std::string& ArgRecordOf(int cellIndex) { return CellAt(cellIndex).argRecord; }
// The slot of the current cell is out of date until the cell is left, so the register is given
// instead. Argument records and target lists have no such register and are used in the cell
// itself.
double& AccOf(int cellIndex) { return cellIndex == core.cell ? core.acc : CellAt(cellIndex).acc; }
SharedText& AccStrOf(int cellIndex) {
  return cellIndex == core.cell ? core.accStr : CellAt(cellIndex).accStr;
}
std::string& TargetsOf(int cellIndex) { return CellAt(cellIndex).targets; }

// Eight bytes of the double in memory order, then the tag: 9 bytes in all.
void AppendNumberItem(std::string& record, double v) {
  char item[9];
  std::memcpy(item, &v, 8);
  item[8] = static_cast<char>(kTagNumber);
  record.append(item, 9);
}

void AppendStringItem(std::string& record, std::string_view s) {
  if (record.size() + s.size() + 3 > kMaxString) Fail("String too long");
  // ReadItem takes the same 16 bits back as unsigned, so a length above 32767 survives the cast.
  const int16_t n = static_cast<int16_t>(s.size());
  char tail[3];
  std::memcpy(tail, &n, 2);
  tail[2] = static_cast<char>(kTagString);
  record.append(s);
  record.append(tail, 3);
}

namespace {
// Entries are reused: only referenceMode.used falls back when a scope ends, so an old entry is
// emptied before it is filled. `end` is the record's size just after the value's items.
void KeepListValue(size_t end, Cell& evaluating, const Cell& receiving) {
  auto& values = referenceMode.values;
  if (referenceMode.used == values.size()) values.emplace_back();
  ListValue& v = values[referenceMode.used++];
  v.end = end;
  v.origin.clear();
  v.text.clear();
  if (&evaluating == &receiving) return;
  std::string& left = evaluating.argRecord;
  // The origin moves by swap, which also leaves the evaluating cell's record empty for its next
  // use. When both cells are the same, that record is the list itself and must stay.
  if (!left.empty()) v.origin.swap(left);
}

// A number in the form its typed target expects.
void AppendTypedNumber(std::string& rec, int code, double v) {
  switch (code) {
    case kTargetShort: case kTargetByte: case kTargetWord: case kTargetAsc: {
      int16_t x = Round16(v);
      PushBytes(rec, &x, 2);
      rec.push_back(static_cast<char>(kTagInt16));
      return;
    }
    case kTargetLong: case kTargetDword: {
      int32_t x = Round32(v);
      PushBytes(rec, &x, 4);
      rec.push_back(static_cast<char>(kTagInt32));
      return;
    }
    case kTargetSingle: {
      float x = static_cast<float>(v);
      PushBytes(rec, &x, 4);
      rec.push_back(static_cast<char>(kTagSingle));
      return;
    }
    case kTargetNumCell: case kTargetDouble:
      AppendNumberItem(rec, v);
      return;
    default:
      rec.push_back(static_cast<char>(kTagNumber));
      AppendNumberItem(rec, v);
      return;
  }
}
}  // namespace

void AppendValueToArgRecord() {
  // The receiving cell may lie outside the present grid; the current cell then takes its place.
  if (!CellExists(core.receivingCell)) core.receivingCell = core.cell;
  AppendValueEvaluatedIn(CurrentCell());
}

void AppendValueEvaluatedIn(Cell& evaluating) {
  Cell& receiving = CellAt(core.receivingCell);
  std::string& rec = receiving.argRecord;
  core.lastAppendedHasNumber = (core.vtype & kTypeNumber) != 0;
  if (core.vtype & kTypeNumber) {
    core.lastAppendedNumber = core.num;
    // A typedCount of zero or less means a plain list. Above one, each number brings its own
    // origin and counts down; at one, the code is taken from the record's end and the count stays.
    if (receiving.typedCount <= 0) {
      AppendNumberItem(rec, core.num);
    } else if (receiving.typedCount == 1) {
      // the code in front of the group end that the list's ":=" left
      const int code = rec.size() >= 2 && static_cast<unsigned char>(rec.back()) == kTagGroupEnd
                           ? static_cast<unsigned char>(rec[rec.size() - 2]) : 0;
      AppendTypedNumber(rec, code, core.num);
    } else {
      const std::string& origin = evaluating.argRecord;
      // The last byte of an origin record is its target code; 0 stands for no origin and leads to
      // the default form.
      const int code = origin.empty() ? 0 : static_cast<unsigned char>(origin.back());
      if (&origin != &rec) {
        rec += origin;
        rec.push_back(static_cast<char>(kTagGroupEnd));
      }
      receiving.typedCount--;
      AppendTypedNumber(rec, code, core.num);
    }
  }
  const bool kept = core.receivingCell == referenceMode.cell;
  bool view = false;
  if (core.vtype & kTypeString) {
    // Only a value that leaves an origin can be a view. This is tested before KeepListValue
    // empties the evaluating cell's record.
    view = core.str.size() >= kTextViewLength && kept && cachesEnabled && &evaluating != &receiving &&
           !evaluating.argRecord.empty();
    // The record may grow no longer than the one with every text copied.
    if ((view || (kept && referenceMode.uncopied != 0)) &&
        rec.size() + referenceMode.uncopied + core.str.size() + 3 > kMaxString) {
      Fail("String too long");
    }
    if (view) {
      // The number of the entry that KeepListValue takes further down; nothing may take an entry
      // in between.
      const uint32_t number = static_cast<uint32_t>(referenceMode.used);
      char item[kTextViewItemSize];
      std::memcpy(item, &number, 4);
      item[4] = static_cast<char>(kTagTextView);
      rec.append(item, kTextViewItemSize);
      // A text of 300 bytes would have needed 303 and takes 5, so 298 is added.
      referenceMode.uncopied += core.str.size() + 3 - kTextViewItemSize;
    } else {
      AppendStringItem(rec, core.str);
    }
  }
  if (kept) {
    KeepListValue(rec.size(), evaluating, receiving);
    // Set after KeepListValue, which clears the text of the entry it takes.
    if (view) referenceMode.values[referenceMode.used - 1].text = core.str;
  }
}

// Must run before referenceMode.used is set back to the base, or the loop finds nothing to
// release.
void ReleaseListTexts(size_t base) {
  for (size_t i = base; i < referenceMode.used && i < referenceMode.values.size(); i++) {
    referenceMode.values[i].text = SharedText();
  }
}

// The view borrows the kept entry's text and ends with it. A number beyond the entries gives an
// empty text.
std::string_view TextOfViewItem(const char* at) {
  uint32_t number;
  std::memcpy(&number, at, 4);
  return number < referenceMode.values.size() ? referenceMode.values[number].text.view() : std::string_view();
}

namespace {
// Reads backwards from argReadPos, which lies just past a tag. For a number followed by "AB" the
// record has 14 bytes: the tag is at 13, the length 2 at 11, the text at 9, and the position
// becomes 9. The next call reads the number and reaches 0, and the one after returns 0. An item
// cut short also returns 0 and leaves the position as it was.
template <typename Text>
int ReadItem(double& number, Text& text) {
  const std::string& rec = ArgRecord();
  int p = core.argReadPos;
  if (p > static_cast<int>(rec.size())) p = static_cast<int>(rec.size());
  if (p <= 0) return 0;
  int tag = static_cast<unsigned char>(rec[p - 1]);
  auto need = [&](int n) { return p - 1 - n >= 0; };
  switch (tag) {
    case kTagNumber:
      if (!need(8)) return 0;
      std::memcpy(&number, rec.data() + p - 9, 8);
      p -= 9;
      break;
    case kTagString: {
      if (!need(2)) return 0;
      uint16_t len;
      std::memcpy(&len, rec.data() + p - 3, 2);
      if (p - 3 - len < 0) return 0;
      text.assign(std::string_view(rec.data() + p - 3 - len, len));
      p -= 3 + len;
      break;
    }
    case kTagTextView:
      if (!need(4)) return 0;
      text.assign(TextOfViewItem(rec.data() + p - 5));
      p -= 5;
      // Callers see an ordinary string and need not know of views.
      tag = kTagString;
      break;
    case kTagInt16: {
      if (!need(2)) return 0;
      int16_t v;
      std::memcpy(&v, rec.data() + p - 3, 2);
      number = v;
      p -= 3;
      break;
    }
    case kTagInt32: {
      if (!need(4)) return 0;
      int32_t v;
      std::memcpy(&v, rec.data() + p - 5, 4);
      number = v;
      p -= 5;
      break;
    }
    case kTagSingle: {
      if (!need(4)) return 0;
      float v;
      std::memcpy(&v, rec.data() + p - 5, 4);
      number = v;
      p -= 5;
      break;
    }
    case kTagNumCell:
    case kTagStrCell: {
      if (!need(4)) return 0;
      int16_t pl, lv;
      std::memcpy(&pl, rec.data() + p - 5, 2);
      std::memcpy(&lv, rec.data() + p - 3, 2);
      // Plane 2, level 5 is reported as 2005.
      number = pl * 1000.0 + lv;
      p -= 5;
      break;
    }
    case kTagGroupEnd:
      p -= 1;
      break;
    default:
      p -= 1;
      break;
  }
  core.argReadPos = p;
  return tag;
}
}  // namespace

int ReadArgumentItem(double& number, std::string& text) { return ReadItem(number, text); }
int ReadArgumentItem(double& number, SharedText& text) { return ReadItem(number, text); }

// The longer case is ruled out first, so n - m cannot wrap below zero.
void SetShortLength(std::string& s, size_t n) {
  const size_t m = s.size();
  if (m > n) {
    s.erase(n);
  } else if (n - m > 4) {
    s.append(n - m, '\0');
  } else {
    for (size_t k = m; k < n; k++) s.push_back('\0');
  }
}

// For the name ABC and kTargetShort the record holds the three letters, 3 as 16 bits, and 0x83.
// The code must stay last, where AppendValueEvaluatedIn looks for it.
void WriteVariableOrigin(std::string& rec, const std::string& name, int code) {
  // The name, its 16-bit length and the code, written in one step.
  const size_t n = name.size();
  if (rec.size() != n + 3) SetShortLength(rec, n + 3);
  char* p = rec.data();
  const char* from = name.data();
  for (size_t i = 0; i < n; i++) p[i] = from[i];  // names are short: no call
  const int16_t len = static_cast<int16_t>(n);
  std::memcpy(p + n, &len, 2);
  p[n + 2] = static_cast<char>(code);
}

void NoteResolvedVariable(int index, const std::string& name) {
  vars.index = index;
  // A loop that reads the same variable again finds its name already there.
  CopyShortText(vars.resolvedName, name);
}

// Overwrites the record in place with exactly three bytes; a loop number is cut to 16 bits.
void WriteLoopOrigin(std::string& record, int loop, int code) {
  if (record.size() != 3) SetShortLength(record, 3);
  const int16_t n16 = static_cast<int16_t>(loop);
  std::memcpy(record.data(), &n16, 2);
  record[2] = static_cast<char>(code);
}

