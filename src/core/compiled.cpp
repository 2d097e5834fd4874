#include "core/compiled.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "core/caches.h"
#include "core/flow.h"
#include "core/hooks.h"
#include "core/numtext.h"
#include "core/scanner.h"
#include "core/state.h"

bool passRecording = false;

namespace {
// Longer bodies run on the fused paths pass by pass.
constexpr int kMaxSteps = 8;
// The cells a snapshot keeps: the current and receiving cells and those of
// the steps (the statement's, its parenthesis's and that of the index of a
// variable by position in it).
constexpr int kMaxSnapshotCells = 3 * kMaxSteps + 2;

// The steps of one pass as they are reported, with what the pass started
// from.
struct PassRecord {
  int loopTop = 0;
  int macro = 0;
  int position = 0;
  uint64_t epoch = 0;
  size_t textSize = 0;
  int32_t counter = 0;
  unsigned pollStart = 0;
  bool broken = false;
  int count = 0;
  CompiledStep steps[kMaxSteps];
};

// What a pass leaves that the compiled passes do not write and the fused
// paths read or write: it must come out the same after two passes in a row.
struct Snapshot {
  bool valid = false;
  // the scanner, but its text (which the change count stands for)
  int pos = 0, cur = 0, echo = 0, col = 0, line = 0, suffix = 0, braceDepth = 0, bracketDepth = 0;
  int tokStart = 0, tokLen = 0, prevLine = 0, prevCol = 0;
  bool skipEcho = false;
  size_t textSize = 0;
  uint64_t epoch = 0;
  unsigned generations[kVarTypeCount] = {};
  bool caches = false, monitor = false, deleteMode = false, chaining = false;
  int trace = 0;
  int macro = 0;
  std::string returnStack;
  int resume = 0;
  bool slotEmpty = false;
  // the other texts the steps ran in (GOSUB): their slots' resume positions
  // and texts' lengths (the change count stands for their bytes)
  int otherCount = 0;
  int otherSlot[kMaxSteps] = {};
  int otherResume[kMaxSteps] = {};
  size_t otherSize[kMaxSteps] = {};
  // the registers and the grid
  SharedText str;
  int vtype = 0;
  double acc = 0.0;
  SharedText accStr;
  const Cell* current = nullptr;
  int opcode = 0, highPlane = 0, highLevel = 0, plane = 0, level = 0, cell = 0;
  std::vector<int16_t> planeLevel;
  std::string planeStack, accStack, heldStack, argNestStack;
  int receivingCell = 0, argReadPos = 0;
  bool valueAppended = false, lastAppendedHasNumber = false;
  double lastAppendedNumber = 0.0;
  int loopDepth = 0, loopTop = 0, loopCell = 0, nesting = 0;
  LoopEntry loop;  // its counter is not compared
  int cellCount = 0;
  int cellIndex[kMaxSnapshotCells] = {};
  bool accWritten[kMaxSnapshotCells] = {};
  bool textWritten[kMaxSnapshotCells] = {};
  // An origin record that names a variable by position: it follows the slot.
  bool recordFollows[kMaxSnapshotCells] = {};
  Cell cells[kMaxSnapshotCells];
  int refCell = 0;
  size_t refUsed = 0;
  int varIndex = 0;
  std::string resolvedName;
  bool nameFollows = false;  // the last reference was by position: both follow its slot
  EngineFault fault = EngineFault::kNone;
};

PassRecord recording;     // the pass being watched
PassRecord admitted;      // the last whole pass and what it left
Snapshot admittedState;

unsigned long long compiledPasses = 0;
// Whether a pass of the admitted steps that started from the admitted state
// has come back to it, and whether the pass now running started from it.
bool proven = false;
bool passFromAdmitted = false;

bool SameOperand(const StepOperand& a, const StepOperand& b) {
  return a.kind == b.kind && a.type == b.type && a.index == b.index &&
         (a.kind != kStepNumber || a.value == b.value || (a.value != a.value && b.value != b.value));
}

bool SameStep(const CompiledStep& a, const CompiledStep& b) {
  if (a.condition != b.condition || a.append != b.append || a.literal != b.literal || a.jump != b.jump || a.to != b.to ||
      a.text != b.text || a.toText != b.toText || a.type != b.type || a.index != b.index || a.terms != b.terms ||
      a.compare != b.compare || a.cell != b.cell || a.start != b.start || a.end != b.end || a.polls != b.polls) {
    return false;
  }
  for (int k = 0; k < a.terms; k++) {
    if (a.ops[k] != b.ops[k] || !SameOperand(a.operands[k], b.operands[k])) return false;
  }
  if (a.positionalTarget != b.positionalTarget || a.indexCount != b.indexCount || a.targetCell != b.targetCell) {
    return false;
  }
  for (int i = 0; i < a.indexCount; i++) {
    const StepIndex& x = a.indexes[i];
    const StepIndex& y = b.indexes[i];
    if (x.type != y.type || x.terms != y.terms) return false;
    for (int k = 0; k < x.terms; k++) {
      if (x.ops[k] != y.ops[k] || !SameOperand(x.operands[k], y.operands[k])) return false;
    }
  }
  return true;
}

// The variable by position whose name the origin record of an assignment's
// parenthesis holds (the last operand that leaves a record), or -1.
int ParenRecordIndex(const CompiledStep& s) {
  for (int k = s.terms - 1; k >= 0; k--) {
    if (s.operands[k].kind == kStepPositional) return s.operands[k].index;
    if (s.operands[k].kind != kStepNumber) return -1;
  }
  return -1;
}

// The variable by position whose index the cell above the parenthesis's
// keeps (the last operand by position), or -1.
int OperandIndexAt(const CompiledStep& s) {
  for (int k = s.terms - 1; k >= 0; k--) {
    if (s.operands[k].kind == kStepPositional) return s.operands[k].index;
  }
  return -1;
}

bool HasPositional(const PassRecord& pass) {
  for (int k = 0; k < pass.count; k++) {
    if (pass.steps[k].indexCount > 0) return true;
  }
  return false;
}

using SlotRow = int[kMaxStepIndexes];

// Whether a step after step `from` writes the origin record of `cell` (so
// that one written before is not what the pass leaves there).
bool LaterRecord(const PassRecord& pass, int from, int cell) {
  for (int k = from + 1; k < pass.count; k++) {
    const CompiledStep& s = pass.steps[k];
    if (s.jump != kNoJump) continue;
    // What a string step leaves in the records is not followed here.
    if (s.append) return true;
    if (!s.condition && (s.targetCell == cell || s.cell == cell)) return true;
    if (s.condition && s.cell == cell) {
      for (int j = 0; j < s.terms; j++) {
        if (s.operands[j].kind != kStepNumber) return true;
      }
    }
  }
  return false;
}

// The origin records a step leaves that name a variable by position: the
// target's (in the statement's cell) and the parenthesis's.
bool TargetRecordFollows(const PassRecord& pass, int k) {
  return pass.steps[k].positionalTarget && !LaterRecord(pass, k, pass.steps[k].targetCell);
}
bool ParenRecordFollows(const PassRecord& pass, int k) {
  return ParenRecordIndex(pass.steps[k]) >= 0 && !LaterRecord(pass, k, pass.steps[k].cell);
}

// What the steps of a pass leave that names a variable by position they
// resolved to `slots` (a row per step): the resolved name and variable index,
// the last-lookup note, the origin records. Written in the fused paths' own
// order when `write`; returns whether the resolved name is the one of the
// pass's last reference by position (else a named variable came after it).
bool RebuildNames(const PassRecord& pass, const SlotRow* slots, bool write) {
  static std::string kept;
  const int keptIndex = vars.index;
  bool named = false;  // a named variable was noted after the last reference by position
  bool any = false;
  if (write) kept.assign(vars.resolvedName);
  for (int k = 0; k < pass.count; k++) {
    const CompiledStep& s = pass.steps[k];
    if (s.jump != kNoJump) continue;
    if (s.condition) {
      for (int j = 0; j < s.terms; j++) {
        if (s.operands[j].kind == kStepVariable) named = true;
      }
      continue;
    }
    if (s.positionalTarget) {
      any = true;
      named = false;
      if (write) {
        hooks.resolveByPosition(s.indexes[0].type, slots[k][0]);
        if (TargetRecordFollows(pass, k)) {
          WriteVariableOrigin(CellAt(s.targetCell).argRecord, vars.resolvedName, VarTargetCode(s.type));
        }
      }
    } else {
      named = true;
    }
    for (int j = 0; j < s.terms; j++) {
      const StepOperand& op = s.operands[j];
      if (op.kind == kStepVariable) named = true;
      if (op.kind != kStepPositional) continue;
      any = true;
      named = false;
      if (write) hooks.resolveByPosition(op.type, slots[k][op.index]);
    }
    if (write && ParenRecordFollows(pass, k)) {
      const int r = ParenRecordIndex(s);
      WriteVariableOrigin(CellAt(s.cell).argRecord, vars.resolvedName, VarTargetCode(s.indexes[r].type));
    }
  }
  if (write && named) {
    vars.index = keptIndex;
    vars.resolvedName.assign(kept);
  }
  return any && !named;
}

bool SameSteps(const PassRecord& a, const PassRecord& b) {
  if (a.count != b.count) return false;
  for (int k = 0; k < a.count; k++) {
    if (!SameStep(a.steps[k], b.steps[k])) return false;
  }
  return true;
}

bool SameCell(const Cell& a, const Cell& b, bool accWritten, bool textWritten, bool recordFollows) {
  return (accWritten || a.acc == b.acc) && (textWritten || a.accStr == b.accStr) &&
         (recordFollows || a.argRecord == b.argRecord) &&
         a.targets == b.targets && a.argDepth == b.argDepth && a.typedCount == b.typedCount &&
         a.condMode == b.condMode && a.targetHold == b.targetHold && a.hold == b.hold &&
         a.percentHold == b.percentHold && a.operandWaits == b.operandWaits && a.targetWaits == b.targetWaits &&
         a.outputMode == b.outputMode && a.writeStream == b.writeStream;
}

bool SameLoop(const LoopEntry& a, const LoopEntry& b) {
  return a.cont == b.cont && a.startCell == b.startCell && a.macro == b.macro && a.position == b.position &&
         a.line == b.line && a.column == b.column;
}

// Whether a step leaves a string in its cell's string accumulator: a string
// append its result, a length condition the string it measured.
bool WritesText(const CompiledStep& s) {
  return s.append || (s.condition && s.operands[0].kind == kStepTextLength);
}

// Whether step k of a pass is the last to use its cell (any other step
// empties the cell's string accumulator).
bool LastOnCell(const CompiledStep* steps, int count, int k) {
  for (int j = k + 1; j < count; j++) {
    if (steps[j].jump == kNoJump && steps[j].cell == steps[k].cell) return false;
  }
  return true;
}

void AddCell(Snapshot& s, int index, bool accWritten, bool textWritten = false, bool recordFollows = false) {
  for (int k = 0; k < s.cellCount; k++) {
    if (s.cellIndex[k] == index) {
      s.accWritten[k] = s.accWritten[k] || accWritten;
      s.textWritten[k] = s.textWritten[k] || textWritten;
      s.recordFollows[k] = s.recordFollows[k] || recordFollows;
      return;
    }
  }
  s.cellIndex[s.cellCount] = index;
  s.accWritten[s.cellCount] = accWritten;
  s.textWritten[s.cellCount] = textWritten;
  s.recordFollows[s.cellCount] = recordFollows;
  s.cells[s.cellCount] = CellAt(index);
  s.cellCount++;
}

void TakeSnapshot(Snapshot& s, const PassRecord& pass) {
  s.valid = true;
  s.pos = scan.pos;
  s.cur = scan.cur;
  s.echo = scan.echo;
  s.col = scan.col;
  s.line = scan.line;
  s.suffix = scan.suffix;
  s.braceDepth = scan.braceDepth;
  s.bracketDepth = scan.bracketDepth;
  s.tokStart = scan.tokStart;
  s.tokLen = scan.tokLen;
  s.prevLine = scan.prevLine;
  s.prevCol = scan.prevCol;
  s.skipEcho = scan.skipEcho;
  s.textSize = scan.text.size();
  s.epoch = textEpoch;
  for (int t = 0; t < kVarTypeCount; t++) s.generations[t] = tableGeneration[t];
  s.caches = cachesEnabled;
  s.monitor = monitorActive;
  s.deleteMode = vars.deleteMode;
  s.chaining = macros.chaining;
  s.trace = monitorOutput;
  s.macro = macros.current;
  s.returnStack = macros.returnStack;
  s.resume = macros.slots[static_cast<size_t>(macros.current)].resume;
  s.slotEmpty = macros.slots[static_cast<size_t>(macros.current)].text.empty();
  s.otherCount = 0;
  for (int k = 0; k < pass.count; k++) {
    const int text = pass.steps[k].text;
    bool known = text == macros.current;
    for (int j = 0; j < s.otherCount && !known; j++) known = s.otherSlot[j] == text;
    if (known) continue;
    const MacroSlot& other = macros.slots[static_cast<size_t>(text)];
    s.otherSlot[s.otherCount] = text;
    s.otherResume[s.otherCount] = other.resume;
    s.otherSize[s.otherCount] = other.text.size();
    s.otherCount++;
  }
  s.str = core.str;
  s.vtype = core.vtype;
  s.acc = core.acc;
  s.accStr = core.accStr;
  s.current = core.current;
  s.opcode = core.opcode;
  s.highPlane = core.highPlane;
  s.highLevel = core.highLevel;
  s.plane = core.plane;
  s.level = core.level;
  s.cell = core.cell;
  s.planeLevel = core.planeLevel;
  s.planeStack = core.planeStack;
  s.accStack = core.accStack;
  s.heldStack = core.heldStack;
  s.argNestStack = core.argNestStack;
  s.receivingCell = core.receivingCell;
  s.argReadPos = core.argReadPos;
  s.valueAppended = core.valueAppended;
  s.lastAppendedHasNumber = core.lastAppendedHasNumber;
  s.lastAppendedNumber = core.lastAppendedNumber;
  s.loopDepth = core.loopDepth;
  s.loopTop = core.loopTop;
  s.loopCell = core.loopCell;
  s.nesting = core.nesting;
  s.loop = core.loops[static_cast<size_t>(core.loopTop)];
  s.cellCount = 0;
  AddCell(s, core.cell, false);
  if (CellExists(core.receivingCell)) AddCell(s, core.receivingCell, false);
  for (int k = 0; k < pass.count; k++) {
    const CompiledStep& step = pass.steps[k];
    if (step.jump != kNoJump) continue;
    AddCell(s, step.cell, true, WritesText(step) && LastOnCell(pass.steps, pass.count, k),
            !step.condition && ParenRecordFollows(pass, k));
    if (step.condition) continue;
    if (step.positionalTarget) AddCell(s, step.targetCell, false, false, TargetRecordFollows(pass, k));
    if (OperandIndexAt(step) >= 0) AddCell(s, step.cell + 1, true);
  }
  s.refCell = referenceMode.cell;
  s.refUsed = referenceMode.used;
  s.varIndex = vars.index;
  s.resolvedName = vars.resolvedName;
  s.nameFollows = RebuildNames(pass, nullptr, false);
  s.fault = interp.engines.fault;
}

// Whether the state now is the snapshot's, all but the numbers the compiled
// passes write.
bool MatchesSnapshot(const Snapshot& s) {
  if (!s.valid) return false;
  if (s.pos != scan.pos || s.cur != scan.cur || s.echo != scan.echo || s.col != scan.col || s.line != scan.line ||
      s.suffix != scan.suffix || s.braceDepth != scan.braceDepth || s.bracketDepth != scan.bracketDepth ||
      s.tokStart != scan.tokStart || s.tokLen != scan.tokLen || s.prevLine != scan.prevLine ||
      s.prevCol != scan.prevCol || s.skipEcho != scan.skipEcho || s.textSize != scan.text.size() ||
      s.epoch != textEpoch) {
    return false;
  }
  for (int t = 0; t < kVarTypeCount; t++) {
    if (s.generations[t] != tableGeneration[t]) return false;
  }
  if (s.caches != cachesEnabled || s.monitor != monitorActive || s.deleteMode != vars.deleteMode ||
      s.chaining != macros.chaining || s.trace != monitorOutput || s.macro != macros.current ||
      s.returnStack != macros.returnStack) {
    return false;
  }
  const MacroSlot& slot = macros.slots[static_cast<size_t>(macros.current)];
  if (s.resume != slot.resume || s.slotEmpty != slot.text.empty()) return false;
  for (int j = 0; j < s.otherCount; j++) {
    const MacroSlot& other = macros.slots[static_cast<size_t>(s.otherSlot[j])];
    if (s.otherResume[j] != other.resume || s.otherSize[j] != other.text.size()) return false;
  }
  if (!(s.str == core.str) || s.vtype != core.vtype || s.acc != core.acc || !(s.accStr == core.accStr) ||
      s.current != core.current || s.opcode != core.opcode || s.highPlane != core.highPlane ||
      s.highLevel != core.highLevel || s.plane != core.plane || s.level != core.level || s.cell != core.cell ||
      s.planeLevel != core.planeLevel || s.planeStack != core.planeStack || s.accStack != core.accStack ||
      s.heldStack != core.heldStack || s.argNestStack != core.argNestStack ||
      s.receivingCell != core.receivingCell || s.argReadPos != core.argReadPos ||
      s.valueAppended != core.valueAppended || s.lastAppendedHasNumber != core.lastAppendedHasNumber ||
      !(s.lastAppendedNumber == core.lastAppendedNumber) || s.loopDepth != core.loopDepth ||
      s.loopTop != core.loopTop || s.loopCell != core.loopCell || s.nesting != core.nesting) {
    return false;
  }
  if (!SameLoop(s.loop, core.loops[static_cast<size_t>(core.loopTop)])) return false;
  for (int k = 0; k < s.cellCount; k++) {
    if (!CellExists(s.cellIndex[k]) || !SameCell(s.cells[k], CellAt(s.cellIndex[k]), s.accWritten[k],
                                                 s.textWritten[k], s.recordFollows[k])) {
      return false;
    }
  }
  // A resolved name that follows a slot was checked against the slot when
  // the pass ended (NamesFollowSlots).
  return s.refCell == referenceMode.cell && s.refUsed == referenceMode.used &&
         (s.nameFollows || (s.varIndex == vars.index && s.resolvedName == vars.resolvedName)) &&
         s.fault == interp.engines.fault;
}

// Blanks from `p` on: where the first character above 32 is.
int AfterBlanks(const std::string& t, int p) {
  const int n = static_cast<int>(t.size());
  while (p < n && static_cast<unsigned char>(t[p]) <= 32) p++;
  return p;
}

// The text of macro `k` while the loop's own is in the scanner; null for a
// slot that is not there or is the scanner's.
const std::string* TextOfSlot(int k) {
  if (k < 0 || k > macros.count || k == macros.current) return nullptr;
  return &macros.slots[static_cast<size_t>(k)].text;
}

// Whether the watched pass was made of its steps alone: one after another in
// the loop's text, from the '[' to the ']' at `closeAt` with nothing but
// blanks between (following the jumps, also into another macro's text and
// back), and no token polled but theirs and the ']'.
bool WholePass(const PassRecord& r, const LoopEntry& loop, int closeAt) {
  if (closeAt < 0 || r.broken || r.count == 0 || !r.steps[r.count - 1].condition) return false;
  if (r.loopTop != core.loopTop || r.macro != loop.macro || r.macro != macros.current ||
      r.position != loop.position || r.epoch != textEpoch || r.textSize != scan.text.size() ||
      r.counter + 1 != loop.counter) {
    return false;
  }
  int text = macros.current;
  const std::string* t = &scan.text;
  int p = loop.position;
  unsigned polls = 1;  // the ']'
  for (int k = 0; k < r.count; k++) {
    const CompiledStep& s = r.steps[k];
    if (s.text != text || AfterBlanks(*t, p) != s.start) return false;
    // The end of a text is where nothing but blanks was left in it.
    if (s.jump == kEndReturnJump && s.start != static_cast<int>(t->size())) return false;
    p = s.jump == kNoJump ? s.end : s.to;
    polls += s.polls;
    if (s.jump != kNoJump && s.toText != text) {
      text = s.toText;
      t = text == macros.current ? &scan.text : TextOfSlot(text);
      if (t == nullptr || p < 0 || p > static_cast<int>(t->size())) return false;
    }
  }
  if (text != macros.current || AfterBlanks(*t, p) != closeAt || (*t)[static_cast<size_t>(closeAt)] != ']') {
    return false;
  }
  return tokenPollCounter - r.pollStart == polls;
}

void Arm(const LoopEntry& loop) {
  recording.loopTop = core.loopTop;
  recording.macro = macros.current;
  recording.position = loop.position;
  recording.epoch = textEpoch;
  recording.textSize = scan.text.size();
  recording.counter = loop.counter;
  recording.pollStart = tokenPollCounter;
  recording.broken = false;
  recording.count = 0;
  passRecording = true;
}

// Lets go of the admitted pass (and of the strings its snapshot shares).
void Forget() {
  admitted.count = 0;
  proven = false;
  passFromAdmitted = false;
  admittedState.valid = false;
  admittedState.str.clear();
  admittedState.accStr.clear();
  for (Cell& c : admittedState.cells) c.accStr.clear();
}

// Whole passes whose state differed from the one before, and passes that
// were not whole: after a few the loop is left to the fused paths and the
// plain road for the rest of its run, and no longer watched.
constexpr int kMaxMisses = 4;
int misses = 0;
int partPasses = 0;

// Whether what the watched pass left that names a variable by position (see
// RebuildNames) is what its slots give: written again from them and
// compared. When it is not, it is put back and the pass is not admitted.
bool NamesFollowSlots(const PassRecord& pass) {
  if (!HasPositional(pass)) return true;
  static std::string name;
  static std::string records[2 * kMaxSteps];
  int cells[2 * kMaxSteps];
  int recordCount = 0;
  SlotRow slots[kMaxSteps];
  for (int k = 0; k < pass.count; k++) {
    const CompiledStep& s = pass.steps[k];
    for (int i = 0; i < kMaxStepIndexes; i++) slots[k][i] = s.slots[i];
    if (s.jump != kNoJump || s.condition) continue;
    if (TargetRecordFollows(pass, k)) cells[recordCount++] = s.targetCell;
    if (ParenRecordFollows(pass, k)) cells[recordCount++] = s.cell;
  }
  for (int k = 0; k < recordCount; k++) {
    if (!CellExists(cells[k])) return false;
    records[k] = CellAt(cells[k]).argRecord;
  }
  const int index = vars.index;
  name.assign(vars.resolvedName);
  RebuildNames(pass, slots, true);
  bool same = vars.index == index && vars.resolvedName == name;
  for (int k = 0; k < recordCount; k++) same = same && CellAt(cells[k]).argRecord == records[k];
  if (!same) {
    for (int k = recordCount - 1; k >= 0; k--) CellAt(cells[k]).argRecord = records[k];
    vars.index = index;
    vars.resolvedName.assign(name);
  }
  return same;
}

// A step made ready for a run of compiled passes: where each operand's value
// and each written number lies (the variable tables and the cells do not move
// while the passes run).
struct ReadyOperand {
  const double* at;  // the value: a number's, a variable's, LCOUNT's or one read by position
  char op;
};
// The index parenthesis of a variable by position and its table.
struct ReadyIndex {
  int terms;
  bool plus;   // every operator a '+'
  int sameAs;  // an index before it in the step that is the same, or -1
  // LCOUNT plus a whole number (the commonest index): the slot in integers.
  bool countPlus;
  int offset;
  int entries;
  ReadyOperand operands[kMaxStepTerms];
  double* numbers;
  double count;
};
struct ReadyStep {
  bool condition;
  VarType type;
  CompareOp compare;
  int terms;
  bool plus;
  ReadyOperand operands[kMaxStepTerms];
  double* acc;
  double* slot;
  // Variables by position: the slots are worked out at the step's start.
  int step;                // its place among the admitted steps
  int indexCount;
  bool positionalTarget;   // the target is indexes[0]
  ReadyIndex indexes[kMaxStepIndexes];
  double* indexAcc;        // the cell that keeps the last operand's index, or null
  int indexAccOf;
  double byPosition[kMaxStepIndexes];  // the values read by position, where their operands look
  // A condition on LCOUNT and numbers alone is decided before the pass
  // writes anything; a step after which nothing can hand the pass back
  // leaves no undo entries.
  bool beforehand;
  bool undone;
};

// A run of compiled passes reads the clock for the break-key poll at every
// so many polls that fall due (a clock read costs more than a pass): the
// keyboard is looked at a fraction of a microsecond after the millisecond
// the plain road waits between looks, instead of right at it.
constexpr int kDuePollsPerClockRead = 8;

// The string side of a ready step (kept apart, so that passes of numbers
// alone run as before): an append's variable, its terms (a variable or the
// literal) and the length it comes to in the pass; a length condition's
// variable is `source`. `accStr`: the cell's string accumulator it leaves,
// when it is the last step on that cell.
struct ReadyText {
  bool text;
  bool append;
  SharedText* target;
  const SharedText* source;
  const SharedText* added;
  const std::string* literal;
  SharedText* accStr;
  size_t length;
};

// The length of a string variable at step k of a pass: the strings are
// written when the whole pass has been done, so an append earlier in the
// pass gives the length it comes to.
size_t TextLength(const ReadyText* ready, int k, const SharedText* v) {
  for (int j = k - 1; j >= 0; j--) {
    if (ready[j].append && ready[j].target == v) return ready[j].length;
  }
  return v->size();
}

void ReadyTextStep(const CompiledStep& s, bool lastOnCell, ReadyText& r) {
  r.text = WritesText(s);
  r.append = s.append;
  if (!r.text) return;
  auto text = [](int index) { return &vars.tables[kStringVar].strings[static_cast<size_t>(index)]; };
  r.target = s.append ? text(s.index) : nullptr;
  r.source = text(s.operands[0].index);
  r.added = s.append && s.operands[1].kind == kStepText ? text(s.operands[1].index) : nullptr;
  r.literal = s.append && s.operands[1].kind == kStepTextLiteral ? &s.literal : nullptr;
  r.accStr = lastOnCell ? &CellAt(s.cell).accStr : nullptr;
}

// The strings a whole pass leaves, as the fused paths write them: shared,
// the append extending the block in place.
void WriteTextStep(const ReadyText& r) {
  if (!r.append) {
    if (r.accStr) *r.accStr = *r.source;
    return;
  }
  SharedText value = *r.source;
  if (r.literal) {
    value.append(std::string_view(*r.literal));
  } else {
    value.append(*r.added);
  }
  if (r.accStr) *r.accStr = value;
  *r.target = std::move(value);
}

// What a compiled pass changed, to be put back when it hands over.
struct Undo {
  double* at;
  double was;
};

// LCOUNT of the pass running, where the steps' operands look.
double passCount = 0.0;

void ReadyOperandOf(ReadyOperand& r, const StepOperand& op, char sign, double* byPosition) {
  r.op = sign;
  switch (op.kind) {
    case kStepNumber: r.at = &op.value; break;
    case kStepVariable: r.at = &vars.tables[op.type].numbers[static_cast<size_t>(op.index)]; break;
    case kStepLoopCount: r.at = &passCount; break;
    case kStepPositional: r.at = byPosition + op.index; break;
    default: r.at = nullptr; break;  // a string step's text, read apart
  }
}

bool AllPlus(const char* ops, int terms) {
  for (int j = 0; j < terms; j++) {
    if (ops[j] != '+') return false;
  }
  return true;
}

// The value of a parenthesis of operands, folded in order from 0 as the
// plain road folds them (a sum of up to four in one step).
inline double Fold(const ReadyOperand* operands, int terms, bool plus) {
  if (plus) {
    switch (terms) {
      case 1: return 0.0 + *operands[0].at;
      case 2: return (0.0 + *operands[0].at) + *operands[1].at;
      case 3: return ((0.0 + *operands[0].at) + *operands[1].at) + *operands[2].at;
      default: return (((0.0 + *operands[0].at) + *operands[1].at) + *operands[2].at) + *operands[3].at;
    }
  }
  double v = 0.0;
  for (int j = 0; j < terms; j++) {
    const ReadyOperand& o = operands[j];
    const double w = *o.at;
    switch (o.op) {
      case '+': v += w; break;
      case '-': v -= w; break;
      case '*': v *= w; break;
      default: v /= w; break;
    }
  }
  return v;
}

// The positions the last compiled passes resolved, a row per step: the
// pass running writes one buffer while the other keeps the last whole pass.
SlotRow slotRows[2][kMaxSteps];

// Runs the assignment step `r` of a compiled pass (its slots written to
// `row`); false, with nothing written, when the pass must be handed back.
[[gnu::always_inline]] inline bool RunAssignment(ReadyStep& r, int* row, Undo* undo, int& u, int32_t counter) {
  double v;
  double* slot = r.slot;
  double indexValue = 0.0;
  if (r.indexCount == 0) {
    v = Fold(r.operands, r.terms, r.plus);
  } else {
    // The positions, from the values before the step writes anything; one
    // outside the table goes to the plain road, which reports it.
    double* at[kMaxStepIndexes];
    double values[kMaxStepIndexes];
    for (int i = 0; i < r.indexCount; i++) {
      const ReadyIndex& x = r.indexes[i];
      if (x.sameAs >= 0) {
        const int j = x.sameAs;
        row[i] = row[j];
        at[i] = at[j];
        r.byPosition[i] = r.byPosition[j];
        values[i] = values[j];
        if (i == r.indexAccOf) indexValue = values[j];
        continue;
      }
      double p;
      int n;
      if (x.countPlus) {
        // The sum of two whole numbers below 2^53 is exact: it is the fold's
        // value.
        const int64_t m = static_cast<int64_t>(counter) + x.offset;
        if (m < 1 || m > x.entries) return false;
        n = static_cast<int>(m);
        p = static_cast<double>(m);
      } else {
        p = Fold(x.operands, x.terms, x.plus);
        double q = p;
        if (!(q >= 1.0 && q <= x.count && q == static_cast<double>(static_cast<int>(q)))) {
          q = RoundHalfEven(p);
          if (!(q >= 1.0 && q <= x.count)) return false;
        }
        n = static_cast<int>(q);
      }
      values[i] = p;
      row[i] = n;
      at[i] = x.numbers + n;
      r.byPosition[i] = *at[i];
      if (i == r.indexAccOf) indexValue = p;
    }
    v = Fold(r.operands, r.terms, r.plus);
    if (r.positionalTarget) slot = at[0];
  }
  double stored;
  if (!StoredNumber(r.type, v, stored)) return false;
  if (r.undone) {
    if (r.indexAcc) undo[u++] = {r.indexAcc, *r.indexAcc};
    undo[u++] = {r.acc, *r.acc};
    undo[u++] = {slot, *slot};
  }
  if (r.indexAcc) *r.indexAcc = indexValue;
  *r.acc = v;
  core.num = v;
  *slot = stored;
  return true;
}

// Makes the admitted steps ready: gives their count, `polls` the polls of a
// pass, `anyText` whether some are string steps (`texts`).
int MakeReady(ReadyStep* ready, ReadyText* texts, unsigned& polls, bool& anyText) {
  const int count = admitted.count;
  polls = 1;
  anyText = false;
  int readyCount = 0;
  for (int k = 0; k < count; k++) {
    const CompiledStep& s = admitted.steps[k];
    polls += s.polls;
    // A jump changes no number: the scanner is where the pass before left it.
    if (s.jump != kNoJump) continue;
    ReadyTextStep(s, LastOnCell(admitted.steps, count, k), texts[readyCount]);
    anyText = anyText || texts[readyCount].text;
    ReadyStep& r = ready[readyCount++];
    r.condition = s.condition;
    r.type = s.type;
    r.compare = s.compare;
    r.terms = s.terms;
    for (int j = 0; j < s.terms; j++) ReadyOperandOf(r.operands[j], s.operands[j], s.ops[j], r.byPosition);
    r.plus = AllPlus(s.ops, s.terms);
    r.acc = &CellAt(s.cell).acc;
    r.slot = s.condition || s.append || s.positionalTarget ? nullptr
                                                           : &vars.tables[s.type].numbers[static_cast<size_t>(s.index)];
    r.step = k;
    r.indexCount = s.indexCount;
    r.positionalTarget = s.positionalTarget;
    for (int i = 0; i < s.indexCount; i++) {
      const StepIndex& x = s.indexes[i];
      ReadyIndex& ri = r.indexes[i];
      ri.terms = x.terms;
      for (int j = 0; j < x.terms; j++) ReadyOperandOf(ri.operands[j], x.operands[j], x.ops[j], nullptr);
      ri.plus = AllPlus(x.ops, x.terms);
      ri.numbers = vars.tables[x.type].numbers.data();
      ri.count = vars.tables[x.type].count;
      ri.entries = vars.tables[x.type].count;
      ri.countPlus = false;
      ri.offset = 0;
      if (ri.plus && (x.terms == 1 || x.terms == 2)) {
        int counts = 0;
        bool whole = true;
        double offset = 0.0;
        for (int j = 0; j < x.terms; j++) {
          const StepOperand& o = x.operands[j];
          if (o.kind == kStepLoopCount) {
            counts++;
          } else if (o.kind == kStepNumber && o.value == static_cast<double>(static_cast<int>(o.value)) &&
                     o.value > -1e9 && o.value < 1e9) {
            offset = o.value;
          } else {
            whole = false;
          }
        }
        if (whole && counts == 1) {
          ri.countPlus = true;
          ri.offset = static_cast<int>(offset);
        }
      }
      // The same index in the same table gives the same slot: nothing is
      // written between the two.
      ri.sameAs = -1;
      for (int j = 0; j < i && ri.sameAs < 0; j++) {
        const StepIndex& y = s.indexes[j];
        bool same = y.type == x.type && y.terms == x.terms;
        for (int t = 0; same && t < x.terms; t++) {
          same = y.ops[t] == x.ops[t] && SameOperand(y.operands[t], x.operands[t]);
        }
        if (same) ri.sameAs = j;
      }
    }
    r.indexAccOf = OperandIndexAt(s);
    r.indexAcc = r.indexAccOf >= 0 ? &CellAt(s.cell + 1).acc : nullptr;
  }
  return readyCount;
}

// Runs the ready steps pass after pass while each pass can be done here;
// the first that cannot is left to the plain road, untouched. Gives the
// number of passes run; `last` is then the buffer of the last one's slots.
// `Text`: some steps are string steps (`texts`), whose strings are written
// once the pass is whole.
template <bool Text>
long RunPasses(LoopEntry& loop, ReadyStep* ready, ReadyText* texts, int readyCount, unsigned polls, int& last) {
  int early[kMaxSteps];
  int earlyCount = 0;
  bool laterFault = false;
  for (int k = readyCount - 1; k >= 0; k--) {
    ReadyStep& r = ready[k];
    const CompiledStep& s = admitted.steps[r.step];
    // String steps can reach the longest string: every step before them
    // is undone then.
    r.undone = Text || laterFault;
    r.beforehand = !Text && r.condition && s.operands[0].kind != kStepVariable &&
                   s.operands[0].kind != kStepTextLength && s.operands[1].kind != kStepVariable;
    if (r.beforehand) early[earlyCount++] = k;
    if ((r.condition && !r.beforehand) || r.indexCount > 0 || r.type == kShortVar || r.type == kLongVar) {
      laterFault = true;
    }
  }
  long passes = 0;
  int buffer = 0;
  if (polls >= 64) return passes;
  // The first poll that falls due reads the clock, then every few.
  int due = kDuePollsPerClockRead - 1;
  Undo undo[3 * kMaxSteps];
  if (!Text && readyCount == 2 && !ready[0].condition && ready[1].beforehand) {
    // The commonest body, one assignment and the loop's condition, in a loop
    // of its own: the same steps as below, with nothing to undo.
    ReadyStep& a = ready[0];
    const ReadyStep& c = ready[1];
    for (;;) {
      if (loop.counter >= INT32_MAX) return passes;
      if ((tokenPollCounter & 63) + polls >= 64 && ++due == kDuePollsPerClockRead) {
        due = 0;
        if (BreakPollWouldLook()) return passes;
      }
      passCount = loop.counter;
      if (!CompareNumbers(c.compare, 0.0 + *c.operands[0].at, *c.operands[1].at)) return passes;
      int u = 0;
      if (!RunAssignment(a, slotRows[buffer][a.step], undo, u, loop.counter)) return passes;
      *c.acc = -1.0;
      core.num = -1.0;
      loop.counter++;
      tokenPollCounter += polls;
      compiledPasses++;
      passes++;
      last = buffer;
      buffer ^= 1;
    }
  }
  for (;;) {
    if (loop.counter >= INT32_MAX) return passes;
    // A pass in which the poll falls due stays here only when the poll would
    // not look at the keyboard.
    if ((tokenPollCounter & 63) + polls >= 64 && ++due == kDuePollsPerClockRead) {
      due = 0;
      if (BreakPollWouldLook()) return passes;
    }
    passCount = loop.counter;
    // The last pass is the plain road's.
    for (int e = 0; e < earlyCount; e++) {
      const ReadyStep& r = ready[early[e]];
      if (!CompareNumbers(r.compare, 0.0 + *r.operands[0].at, *r.operands[1].at)) return passes;
    }
    const double num = core.num;
    SlotRow* rows = slotRows[buffer];
    int u = 0;
    bool whole = true;
    for (int k = 0; k < readyCount; k++) {
      ReadyStep& r = ready[k];
      if constexpr (Text) {
        ReadyText& x = texts[k];
        if (x.append) {
          // Past the longest string the plain road reports it.
          const size_t length =
              TextLength(texts, k, x.source) + (x.literal ? x.literal->size() : TextLength(texts, k, x.added));
          if (length > kMaxString) {
            whole = false;
            break;
          }
          x.length = length;
          undo[u++] = {r.acc, *r.acc};
          *r.acc = 0.0;
          core.num = 0.0;
          continue;
        }
      }
      if (r.beforehand) {
        if (r.undone) undo[u++] = {r.acc, *r.acc};
        *r.acc = -1.0;
        core.num = -1.0;
        continue;
      }
      if (r.condition) {
        const double a = Text && texts[k].text ? static_cast<double>(TextLength(texts, k, texts[k].source))
                                               : 0.0 + *r.operands[0].at;
        const double b = *r.operands[1].at;
        if (!CompareNumbers(r.compare, a, b)) {
          whole = false;
          break;
        }
        undo[u++] = {r.acc, *r.acc};
        *r.acc = -1.0;
        core.num = -1.0;
        continue;
      }
      if (!RunAssignment(r, rows[r.step], undo, u, loop.counter)) {
        whole = false;
        break;
      }
    }
    if (!whole) {
      while (u > 0) {
        --u;
        *undo[u].at = undo[u].was;
      }
      core.num = num;
      return passes;
    }
    if constexpr (Text) {
      for (int k = 0; k < readyCount; k++) {
        if (texts[k].text) WriteTextStep(texts[k]);
      }
    }
    loop.counter++;
    tokenPollCounter += polls;
    compiledPasses++;
    passes++;
    last = buffer;
    buffer ^= 1;
  }
}

void RunCompiledPasses(LoopEntry& loop) {
  ReadyStep ready[kMaxSteps];
  ReadyText texts[kMaxSteps];
  unsigned polls = 0;
  bool anyText = false;
  const int readyCount = MakeReady(ready, texts, polls, anyText);
  int last = 0;
  const long passes = anyText ? RunPasses<true>(loop, ready, texts, readyCount, polls, last)
                              : RunPasses<false>(loop, ready, texts, readyCount, polls, last);
  // The plain road takes over from the last compiled pass: what it left that
  // names a variable by position is written from that pass's slots.
  if (passes > 0 && HasPositional(admitted)) RebuildNames(admitted, slotRows[last], true);
}

// A statistic for the tests: with QZ_COMPILED_STATS naming a file, the
// number of compiled passes is written there at the end of the process.
struct StatsAtExit {
  ~StatsAtExit() {
    const char* path = std::getenv("QZ_COMPILED_STATS");
    if (path == nullptr || *path == '\0') return;
    if (std::FILE* f = std::fopen(path, "w")) {
      std::fprintf(f, "%llu\n", compiledPasses);
      std::fclose(f);
    }
  }
} statsAtExit;
}  // namespace

void RecordStep(const CompiledStep& step) {
  if (core.loopTop != recording.loopTop || recording.count == kMaxSteps) {
    recording.broken = true;
    return;
  }
  CompiledStep& s = recording.steps[recording.count++];
  s = step;
  // A statement lies in the running text; a jump names its own.
  if (s.jump == kNoJump) s.text = macros.current;
}

void RecordJump(StepJump jump, int text, int start, int end, int toText, int to, unsigned polls) {
  CompiledStep step;
  step.jump = jump;
  step.text = text;
  step.start = start;
  step.end = end;
  step.toText = toText;
  step.to = to;
  step.polls = polls;
  RecordStep(step);
}

// Whether the admitted pass is one of the loop entered now at its loop end
// and holds no string: it is then kept from one run of the loop to the next
// (a loop inside another one is proven once, not at each entry).
bool KeepsAdmitted(const LoopEntry& loop) {
  if (!admittedState.valid || !admittedState.str.empty() || !admittedState.accStr.empty()) return false;
  for (int k = 0; k < admittedState.cellCount; k++) {
    if (!admittedState.cells[k].accStr.empty()) return false;
  }
  return admitted.loopTop == core.loopTop && admitted.macro == macros.current && admitted.position == loop.position &&
         admitted.epoch == textEpoch && admitted.textSize == scan.text.size();
}

void LoopPassesBegin() {
  if (admittedState.valid && !KeepsAdmitted(core.loops[static_cast<size_t>(core.loopTop)])) Forget();
  passFromAdmitted = false;
  misses = 0;
  partPasses = 0;
  if (!cachesEnabled) {
    passRecording = false;
    return;
  }
  Arm(core.loops[static_cast<size_t>(core.loopTop)]);
}

void LoopPassEnd(int closeAt) {
  if (!cachesEnabled) {
    passRecording = false;
    return;
  }
  LoopEntry& loop = core.loops[static_cast<size_t>(core.loopTop)];
  const bool fromAdmitted = passFromAdmitted;
  passFromAdmitted = false;
  if (passRecording && misses < kMaxMisses && WholePass(recording, loop, closeAt) && NamesFollowSlots(recording)) {
    partPasses = 0;
    if (admittedState.valid && SameSteps(recording, admitted) && MatchesSnapshot(admittedState)) {
      // A pass of these steps from the admitted state came back to it: from
      // there on every pass does so, all but its numbers.
      if (fromAdmitted) proven = true;
      if (proven) RunCompiledPasses(loop);
    } else {
      if (admittedState.valid) misses++;
      admitted.loopTop = recording.loopTop;
      admitted.macro = recording.macro;
      admitted.position = recording.position;
      admitted.epoch = recording.epoch;
      admitted.textSize = recording.textSize;
      admitted.count = recording.count;
      for (int k = 0; k < recording.count; k++) admitted.steps[k] = recording.steps[k];
      TakeSnapshot(admittedState, admitted);
      proven = false;
    }
    passFromAdmitted = true;
  } else if (++partPasses >= kMaxMisses) {
    passRecording = false;
    if (admittedState.valid) Forget();
    return;
  }
  Arm(loop);
}

void LoopPassesEnd() {
  passRecording = false;
  if (admittedState.valid && !KeepsAdmitted(core.loops[static_cast<size_t>(core.loopTop)])) Forget();
}
