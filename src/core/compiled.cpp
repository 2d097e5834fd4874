#include "core/compiled.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "core/caches.h"
#include "core/flow.h"
#include "core/numtext.h"
#include "core/scanner.h"
#include "core/state.h"

bool passRecording = false;

namespace {
// Longer bodies run on the fused paths pass by pass.
constexpr int kMaxSteps = 8;
// The cells a snapshot keeps: the current and receiving cells and those of
// the steps.
constexpr int kMaxSnapshotCells = kMaxSteps + 2;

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
  Cell cells[kMaxSnapshotCells];
  int refCell = 0;
  size_t refUsed = 0;
  int varIndex = 0;
  std::string resolvedName;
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
  return true;
}

bool SameSteps(const PassRecord& a, const PassRecord& b) {
  if (a.count != b.count) return false;
  for (int k = 0; k < a.count; k++) {
    if (!SameStep(a.steps[k], b.steps[k])) return false;
  }
  return true;
}

bool SameCell(const Cell& a, const Cell& b, bool accWritten, bool textWritten) {
  return (accWritten || a.acc == b.acc) && (textWritten || a.accStr == b.accStr) && a.argRecord == b.argRecord &&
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

void AddCell(Snapshot& s, int index, bool accWritten, bool textWritten = false) {
  for (int k = 0; k < s.cellCount; k++) {
    if (s.cellIndex[k] == index) {
      s.accWritten[k] = s.accWritten[k] || accWritten;
      s.textWritten[k] = s.textWritten[k] || textWritten;
      return;
    }
  }
  s.cellIndex[s.cellCount] = index;
  s.accWritten[s.cellCount] = accWritten;
  s.textWritten[s.cellCount] = textWritten;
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
    if (pass.steps[k].jump == kNoJump) {
      AddCell(s, pass.steps[k].cell, true, WritesText(pass.steps[k]) && LastOnCell(pass.steps, pass.count, k));
    }
  }
  s.refCell = referenceMode.cell;
  s.refUsed = referenceMode.used;
  s.varIndex = vars.index;
  s.resolvedName = vars.resolvedName;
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
    if (!CellExists(s.cellIndex[k]) || !SameCell(s.cells[k], CellAt(s.cellIndex[k]), s.accWritten[k], s.textWritten[k])) return false;
  }
  return s.refCell == referenceMode.cell && s.refUsed == referenceMode.used && s.varIndex == vars.index &&
         s.resolvedName == vars.resolvedName && s.fault == interp.engines.fault;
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

// A step made ready for a run of compiled passes: where each operand's value
// and each written number lies (the variable tables and the cells do not move
// while the passes run).
struct ReadyOperand {
  const double* at;  // a number's or variable's value; null for LCOUNT
  char op;
};
struct ReadyStep {
  bool condition;
  VarType type;
  CompareOp compare;
  int terms;
  ReadyOperand operands[kMaxStepTerms];
  double* acc;
  double* slot;
};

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

// Runs the ready steps pass after pass while each pass can be done here;
// the first that cannot is left to the plain road, untouched. `Text`: some
// steps are string steps (`texts`).
template <bool Text>
void RunPasses(LoopEntry& loop, const ReadyStep* ready, ReadyText* texts, int readyCount, unsigned polls) {
  Undo undo[2 * kMaxSteps];
  for (;;) {
    if (loop.counter >= INT32_MAX) return;
    // A pass in which the poll falls due stays here only when the poll would
    // not look at the keyboard.
    if ((tokenPollCounter & 63) + polls >= 64 && BreakPollWouldLook()) return;
    const double counter = loop.counter;
    const double num = core.num;
    int u = 0;
    bool whole = true;
    for (int k = 0; k < readyCount; k++) {
      const ReadyStep& r = ready[k];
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
      if (r.condition) {
        double a;
        if (Text && texts[k].text) {
          a = static_cast<double>(TextLength(texts, k, texts[k].source));
        } else {
          a = 0.0 + (r.operands[0].at ? *r.operands[0].at : counter);
        }
        const double b = r.operands[1].at ? *r.operands[1].at : counter;
        if (!CompareNumbers(r.compare, a, b)) {
          whole = false;
          break;
        }
        undo[u++] = {r.acc, *r.acc};
        *r.acc = -1.0;
        core.num = -1.0;
        continue;
      }
      double v = 0.0;
      for (int j = 0; j < r.terms; j++) {
        const double w = r.operands[j].at ? *r.operands[j].at : counter;
        switch (r.operands[j].op) {
          case '+': v += w; break;
          case '-': v -= w; break;
          case '*': v *= w; break;
          default: v /= w; break;
        }
      }
      double stored = v;
      switch (r.type) {
        case kShortVar: {
          int16_t x;
          whole = ToInt16(v, x);
          stored = x;
          break;
        }
        case kLongVar: {
          int32_t x;
          whole = ToInt32(v, x);
          stored = x;
          break;
        }
        case kSingleVar: stored = static_cast<float>(v); break;
        default: break;
      }
      if (!whole) break;
      undo[u++] = {r.acc, *r.acc};
      *r.acc = v;
      core.num = v;
      undo[u++] = {r.slot, *r.slot};
      *r.slot = stored;
    }
    if (!whole) {
      while (u > 0) {
        --u;
        *undo[u].at = undo[u].was;
      }
      core.num = num;
      return;
    }
    if constexpr (Text) {
      for (int k = 0; k < readyCount; k++) {
        if (texts[k].text) WriteTextStep(texts[k]);
      }
    }
    loop.counter++;
    tokenPollCounter += polls;
    compiledPasses++;
  }
}

// Makes the admitted steps ready and runs them.
void RunCompiledPasses(LoopEntry& loop) {
  const int count = admitted.count;
  unsigned polls = 1;
  ReadyStep ready[kMaxSteps];
  ReadyText texts[kMaxSteps];
  bool anyText = false;
  int readyCount = 0;
  for (int k = 0; k < count; k++) {
    const CompiledStep& s = admitted.steps[k];
    polls += s.polls;
    // A jump changes no number: the scanner is where the pass before left it.
    if (s.jump != kNoJump) continue;
    ReadyStep& r = ready[readyCount];
    r.condition = s.condition;
    r.type = s.type;
    r.compare = s.compare;
    r.terms = s.terms;
    for (int j = 0; j < s.terms; j++) {
      const StepOperand& op = s.operands[j];
      r.operands[j].op = s.ops[j];
      r.operands[j].at = op.kind == kStepNumber ? &op.value
                         : op.kind == kStepVariable
                             ? &vars.tables[op.type].numbers[static_cast<size_t>(op.index)]
                             : nullptr;
    }
    r.acc = &CellAt(s.cell).acc;
    r.slot = s.condition || s.append ? nullptr : &vars.tables[s.type].numbers[static_cast<size_t>(s.index)];
    ReadyTextStep(s, LastOnCell(admitted.steps, count, k), texts[readyCount]);
    anyText = anyText || texts[readyCount].text;
    readyCount++;
  }
  if (polls >= 64) return;
  if (anyText) {
    RunPasses<true>(loop, ready, texts, readyCount, polls);
  } else {
    RunPasses<false>(loop, ready, texts, readyCount, polls);
  }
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

void LoopPassesBegin() {
  if (admittedState.valid) Forget();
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
  if (passRecording && misses < kMaxMisses && WholePass(recording, loop, closeAt)) {
    partPasses = 0;
    if (admittedState.valid && SameSteps(recording, admitted) && MatchesSnapshot(admittedState)) {
      // A pass of these steps from the admitted state came back to it: from
      // there on every pass does so, all but its numbers.
      if (fromAdmitted) proven = true;
      if (proven) RunCompiledPasses(loop);
    } else {
      if (admittedState.valid) misses++;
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
  if (admittedState.valid) Forget();
}
