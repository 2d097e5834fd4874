// The interpreter state: value registers, the accumulators of the current
// cell, the grid of cells over planes and levels, and the small stacks of
// saved state. Everything is plain global data owned by the core.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "core/context.h"
#include "core/numtext.h"
#include "core/shared_text.h"

// Argument-record tags.
constexpr uint8_t kTagNumber = 0x98;
constexpr uint8_t kTagString = 0x93;
constexpr uint8_t kTagInt16 = 0x95;
constexpr uint8_t kTagInt32 = 0x96;
constexpr uint8_t kTagSingle = 0x97;
constexpr uint8_t kTagNumCell = 0x82;
constexpr uint8_t kTagStrCell = 0x81;
constexpr uint8_t kTagGroupEnd = 0x7F;
// A long text of a position word's list that leaves an origin record is not
// copied into the record, which is only read: its item is the 32-bit number
// of its kept value (which shares the text) and this tag.
constexpr uint8_t kTagTextView = 0x94;
constexpr size_t kTextViewItemSize = 5;
constexpr size_t kTextViewLength = 256;  // shorter texts are copied

// Value types.
constexpr int kTypeNone = 0;
constexpr int kTypeNumber = 1;
constexpr int kTypeString = 2;
constexpr int kTypeBoth = 3;

constexpr int kLowestPlane = -2;
constexpr int kArgumentPlane = -2;
constexpr int kConditionPlane = -1;

// ---- cells -------------------------------------------------------------
// A cell's output-mode bits: the SHOW and PRINT echo of a run in progress
// and FORM's switches, which outlast the run.
constexpr int kScreenOn = 1;
constexpr int kScreenLineEnd = 8;
constexpr int kScreenForm = 32;
constexpr int kPrinterOn = 256;
constexpr int kPrinterLineEnd = 2048;
constexpr int kPrinterForm = 8192;
constexpr int16_t kOutputFormBits = kScreenForm | kPrinterForm;
// Ends every cell's echo, keeping the bits in `keep`.
inline void ClearOutputModes(int16_t keep = 0) {
  for (Cell& cell : core.cells) cell.outputMode &= keep;
}
inline int CellIndex(int plane, int level) { return plane * (core.highLevel + 1) + level; }
inline int LowestCellIndex() { return kLowestPlane * (core.highLevel + 1); }
inline Cell& CellAt(int index) { return core.cells[index - LowestCellIndex()]; }
inline Cell& CurrentCell() { return *core.current; }
// The current cell's argument record and target list.
inline std::string& ArgRecord() { return core.current->argRecord; }
inline std::string& Targets() { return core.current->targets; }
inline bool CellExists(int index) {
  return index >= LowestCellIndex() && index < (core.highPlane + 1) * (core.highLevel + 1);
}
inline int16_t& PlaneLevel(int plane) { return core.planeLevel[plane - kLowestPlane]; }

// Creates the grid for the given bounds, every cell empty, plane 0 level 0 current.
void CreateGrid(int highPlane, int highLevel);
void CreateLoopStack(int depth);

// Switching cells with the bounds check ("Plane or Level exceeds bounds").
void SwitchToLevel(int level);        // in the current plane
void SelectPlane(int plane);          // plane's current level
void LevelUp();
void LevelDown();

// The argument record of a cell: the register when it is current.
std::string& ArgRecordOf(int cellIndex);
double& AccOf(int cellIndex);
SharedText& AccStrOf(int cellIndex);
std::string& TargetsOf(int cellIndex);

inline void ResetAccumulators() {
  core.acc = 0.0;
  core.accStr.clear();
}
inline void LoadAccumulatorsFromValue() {
  core.acc = (core.vtype & kTypeNumber) ? core.num : 0.0;
  if (core.vtype & kTypeString) core.accStr = core.str; else core.accStr.clear();
}
inline void SetNumber(double v) {
  core.num = v;
  core.str.clear();
  core.vtype = kTypeNumber;
}
inline void SetString(std::string_view s) {
  core.str = s;
  core.vtype = kTypeString;
}

// ---- byte-string stacks ---------------------------------------------------
inline void PushBytes(std::string& stack, const void* p, size_t n) {
  stack.append(static_cast<const char*>(p), n);
}
inline void Push16(std::string& stack, int v) {
  int16_t x = static_cast<int16_t>(v);
  PushBytes(stack, &x, 2);
}
inline bool Pop16(std::string& stack, int& v) {
  if (stack.size() < 2) return false;
  int16_t x;
  std::memcpy(&x, stack.data() + stack.size() - 2, 2);
  stack.resize(stack.size() - 2);
  v = x;
  return true;
}
inline void PushDouble(std::string& stack, double d) { PushBytes(stack, &d, 8); }
inline bool PopDouble(std::string& stack, double& d) {
  if (stack.size() < 8) return false;
  std::memcpy(&d, stack.data() + stack.size() - 8, 8);
  stack.resize(stack.size() - 8);
  return true;
}
// A string entry: the text, then its 16-bit length.
inline void PushString(std::string& stack, std::string_view s) {
  stack.append(s);
  Push16(stack, static_cast<int>(s.size()));
}
inline bool PopString(std::string& stack, std::string& s) {
  int n;
  if (stack.size() < 2) return false;
  uint16_t len;
  std::memcpy(&len, stack.data() + stack.size() - 2, 2);
  n = len;
  if (stack.size() < static_cast<size_t>(n) + 2) return false;
  stack.resize(stack.size() - 2);
  s.assign(stack, stack.size() - n, n);
  stack.resize(stack.size() - n);
  return true;
}
inline bool PopString(std::string& stack, SharedText& s) {
  if (stack.size() < 2) return false;
  uint16_t len;
  std::memcpy(&len, stack.data() + stack.size() - 2, 2);
  const size_t n = len;
  if (stack.size() < n + 2) return false;
  s.assign(std::string_view(stack.data() + stack.size() - 2 - n, n));
  stack.resize(stack.size() - 2 - n);
  return true;
}

// ---- argument records ----------------------------------------------------
// Lets go of the texts the view items of kept values [base, used) share, so
// that their holders may change them in place again.
void ReleaseListTexts(size_t base);

// Turns reference mode on for the current cell's next argument list; the
// values it keeps are entries [base, referenceMode.used). Leaving the scope
// (also through an abort) restores the enclosing word's state.
struct ReferenceModeScope {
  int savedCell;
  size_t base;
  size_t savedUncopied;
  ReferenceModeScope()
      : savedCell(referenceMode.cell), base(referenceMode.used), savedUncopied(referenceMode.uncopied) {
    referenceMode.cell = core.cell;
    referenceMode.uncopied = 0;
  }
  ~ReferenceModeScope() {
    if (referenceMode.uncopied != 0) ReleaseListTexts(base);
    referenceMode.cell = savedCell;
    referenceMode.used = base;
    referenceMode.uncopied = savedUncopied;
  }
  ReferenceModeScope(const ReferenceModeScope&) = delete;
  ReferenceModeScope& operator=(const ReferenceModeScope&) = delete;
};

// Writes the origin record of a variable reference: the name, its 16-bit
// length and the target code.
void WriteVariableOrigin(std::string& record, const std::string& name, int code);
// The variable index and name of the last reference (VARID's).
void NoteResolvedVariable(int index, const std::string& name);
// The origin record of LCOUNT (kTargetLcount) or LTRUTH (kTargetLtruth) of a
// loop: the loop number as 16 bits and the code.
void WriteLoopOrigin(std::string& record, int loop, int code);
// Makes `to` hold the bytes of `from` (a short text: an origin record made
// before by the writers above, or a variable name), inline: a length that
// differs is changed in place, and the bytes are written only where they
// differ. Two overlapping moves compare and copy up to 16 bytes.
// Sets the length of a short text (the bytes it gains are to be written by
// the caller), in place while it fits.
void SetShortLength(std::string& s, size_t n);
[[gnu::always_inline]] inline void CopyShortText(std::string& to, const std::string& from) {
  const size_t n = from.size();
  const size_t m = to.size();
  if (m > n) {
    to.erase(n);
  } else if (m + 1 == n) {
    to.push_back('\0');
  } else if (m != n) {
    SetShortLength(to, n);
  }
  char* p = to.data();
  const char* f = from.data();
  if (n >= 8 && n <= 16) {
    uint64_t a0, a1, b0, b1;
    std::memcpy(&a0, p, 8);
    std::memcpy(&a1, p + n - 8, 8);
    std::memcpy(&b0, f, 8);
    std::memcpy(&b1, f + n - 8, 8);
    if (a0 != b0 || a1 != b1) {
      std::memcpy(p, &b0, 8);
      std::memcpy(p + n - 8, &b1, 8);
    }
  } else if (n >= 4 && n < 8) {
    uint32_t a0, a1, b0, b1;
    std::memcpy(&a0, p, 4);
    std::memcpy(&a1, p + n - 4, 4);
    std::memcpy(&b0, f, 4);
    std::memcpy(&b1, f + n - 4, 4);
    if (a0 != b0 || a1 != b1) {
      std::memcpy(p, &b0, 4);
      std::memcpy(p + n - 4, &b1, 4);
    }
  } else if (n >= 2 && n < 4) {
    uint16_t a0, a1, b0, b1;
    std::memcpy(&a0, p, 2);
    std::memcpy(&a1, p + n - 2, 2);
    std::memcpy(&b0, f, 2);
    std::memcpy(&b1, f + n - 2, 2);
    if (a0 != b0 || a1 != b1) {
      std::memcpy(p, &b0, 2);
      std::memcpy(p + n - 2, &b1, 2);
    }
  } else {
    for (size_t i = 0; i < n; i++) {
      if (p[i] != f[i]) p[i] = f[i];
    }
  }
}

// Appends the current value to the receiving cell's argument record.
void AppendValueToArgRecord();
// The same for a value evaluated in the given cell (which need not be the
// current one): its argument record is the value's origin record. The
// receiving cell must exist.
void AppendValueEvaluatedIn(Cell& evaluating);
// The text a view item whose 4 bytes start at `at` stands for.
std::string_view TextOfViewItem(const char* at);
void AppendNumberItem(std::string& record, double v);
void AppendStringItem(std::string& record, std::string_view s);
// Reads the item before core.argReadPos of the current argument record:
// returns its tag (0 when nothing is left) and moves the position back.
int ReadArgumentItem(double& number, std::string& text);
int ReadArgumentItem(double& number, SharedText& text);

// What a numeric variable of `type` keeps of `v`: SHORT and LONG round it
// and check their range (false when it is out of it), SINGLE narrows it.
// A whole number in LONG's range is taken as it is, without the rounding.
inline bool StoredNumber(VarType type, double v, double& stored) {
  switch (type) {
    case kShortVar: {
      int16_t x;
      if (!ToInt16(v, x)) return false;
      stored = x;
      return true;
    }
    case kLongVar: {
      if (v >= -2147483648.0 && v <= 2147483647.0) {
        const int32_t whole = static_cast<int32_t>(v);
        if (static_cast<double>(whole) == v) {
          stored = whole;  // -0 is kept as 0, as the rounding keeps it
          return true;
        }
      }
      int32_t x;
      if (!ToInt32(v, x)) return false;
      stored = x;
      return true;
    }
    case kSingleVar: stored = static_cast<float>(v); return true;
    default: stored = v; return true;
  }
}
