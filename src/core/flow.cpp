#include "core/flow.h"

#include "core/assign.h"
#include "core/driver.h"
#include "core/engines.h"
#include "core/fused.h"
#include "core/numtext.h"
#include "core/scanner.h"
#include "core/state.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/memory.h"

Action dispatchTable[257];

namespace {
void (*monitorHook)() = nullptr;

// Ctrl-C check: the keyboard is looked at no more than about once per
// millisecond; in between only a counter (tokenPollCounter) is bumped.
double lastPoll = 0;

constexpr double kBreakPollInterval = 0.001;

void CheckBreakKey() {
  const double now = ClockSteadySeconds();
  if (now - lastPoll < kBreakPollInterval) return;
  lastPoll = now;
  if (KeyPollWaiting() == 3 && BreakEnabled()) {
    KeyDiscardWaiting();
    Fail("Break");
  }
}

struct NestGuard {
  NestGuard() {
    if (++core.nesting > kMaxNesting || NativeStackNearEnd()) {
      core.nesting = 0;
      Fail("Expression too complex");
    }
  }
  ~NestGuard() {
    if (core.nesting > 0) core.nesting--;
  }
};

// Lowers a counter again when the evaluation that raised it is left, also
// when the line is abandoned on the way.
struct CountGuard {
  int cellIndex;
  int16_t Cell::*field;
  bool active;
  CountGuard(int16_t Cell::*f, bool on = true) : cellIndex(core.cell), field(f), active(on) {
    if (active) CellAt(cellIndex).*field += 1;
  }
  ~CountGuard() {
    if (active && CellExists(cellIndex)) {
      int16_t& v = CellAt(cellIndex).*field;
      if (v > 0) v--;
    }
  }
};

void Hold() {
  PushString(core.heldStack, core.accStr);
  PushDouble(core.heldStack, core.acc);
  LoadAccumulatorsFromValue();
}

void ReleaseHold() {
  core.num = (core.vtype & kTypeNumber) ? core.acc : 0.0;
  if (core.vtype & kTypeString) core.str = core.accStr; else core.str.clear();
  double a = 0.0;
  if (PopDouble(core.heldStack, a)) {
    core.acc = a;
    PopString(core.heldStack, core.accStr);
  }
}

// One step of a hold counter in the value-produced step: true means return.
bool StepHold(int16_t& counter) {
  if (counter > 3) {
    counter -= 4;
    return true;
  }
  core.vtype = counter & 3;
  counter = 0;
  ReleaseHold();
  return false;
}
}  // namespace

bool BreakPollWouldLook() { return !(ClockSteadySeconds() - lastPoll < kBreakPollInterval); }

void CountTokenPolls(unsigned polls) {
  const unsigned before = tokenPollCounter;
  tokenPollCounter += polls;
  if ((before ^ tokenPollCounter) & ~63u) CheckBreakKey();
}

void (*SetMonitorHook(void (*hook)()))() {
  auto old = monitorHook;
  monitorHook = hook;
  return old;
}

void SetAction(int c, Action action) { dispatchTable[c + 1] = action; }

// Before each token after a Next (not after a Skip): the monitor and the
// break-key poll.
void ContinueTokenLoop(Flow f) {
  for (;;) {
    if (f == Flow::Next) {
      if (monitorActive && monitorHook) monitorHook();
      if ((++tokenPollCounter & 63) == 0) CheckBreakKey();
    }
    int c = NextSignificant();
    f = dispatchTable[c + 1](c);
    if (f == Flow::Return) return;
  }
}

void TokenLoop() {
  NestGuard guard;
  ContinueTokenLoop(Flow::Next);
}

Flow ProduceNumber(double v) {
  SetNumber(v);
  return ValueProduced();
}

Flow ProduceString(const std::string& s) {
  core.str = s;
  core.vtype = kTypeString;
  return ValueProduced();
}

Flow DispatchOneToken() {
  int c = NextSignificant();
  return dispatchTable[c + 1](c);
}

Flow ValueProduced() {
  SkipBlanks();
  Cell& cell = CurrentCell();
  if (PeekChar() == '%') {
    int16_t& h = Targets().empty() ? cell.percentHold : cell.targetHold;
    if (h == 0) {
      h = static_cast<int16_t>(core.vtype & 3);
      Hold();
      TakeChar();
      return Flow::Next;
    }
    if (h > 3) {
      h -= 4;
      return Flow::Return;
    }
    return Flow::Next;
  }
  if (cell.argDepth > 0) return Flow::Return;
  if (cell.targetWaits > 0) return Flow::Return;
  if (!Targets().empty()) {
    if (cell.targetHold != 0 && StepHold(cell.targetHold)) return Flow::Return;
    if (cell.hold != 0 && StepHold(cell.hold)) return Flow::Return;
    ApplyTargets();
  }
  if (cell.percentHold != 0 && StepHold(cell.percentHold)) return Flow::Return;
  if (cell.operandWaits > 0) return Flow::Return;
  return Flow::Next;
}

void NextTerm() {
  // The nested loop's value-produced step returns at once (the counters
  // raised here say so) unless it would release a '%' hold: then the plain
  // road runs.
  const Cell& cell = CurrentCell();
  if ((!Targets().empty() || cell.argDepth > 0 || cell.targetWaits > 0 || cell.percentHold == 0) &&
      FusedOperand()) {
    return;
  }
  CountGuard targetWait(&Cell::targetWaits, !Targets().empty());
  CountGuard operandWait(&Cell::operandWaits);
  if (FusedTermParen()) return;
  TokenLoop();
}

void OperatorStart() {
  Cell& cell = CurrentCell();
  if (!Targets().empty()) {
    if (cell.targetHold != 0) {
      cell.targetHold += 4;
    } else {
      if (cell.hold == 0) {
        cell.hold = static_cast<int16_t>(core.vtype & 3);
        Hold();
      }
      cell.hold += 4;
    }
  } else if (cell.percentHold != 0) {
    cell.percentHold += 4;
  }
  if (FusedOperand()) {
    // The hold step of the nested loop's value-produced step: it takes back
    // the 4 added above, as it does before returning.
    if (cell.argDepth == 0 && cell.targetWaits == 0) {
      if (!Targets().empty()) {
        if (cell.targetHold != 0) cell.targetHold -= 4; else cell.hold -= 4;
      } else if (cell.percentHold != 0) {
        cell.percentHold -= 4;
      }
    }
    return;
  }
  CountGuard operandWait(&Cell::operandWaits);
  TokenLoop();
}

void OperatorEnd() {}

namespace {
// The argument list whose '(' is at the position.
void ArgumentList() {
  // The receiving cell's level and plane are saved while this list runs.
  const int span = core.highLevel + 1;
  int rp = core.receivingCell >= 0 ? core.receivingCell / span : -((-core.receivingCell + span - 1) / span);
  Push16(core.argNestStack, core.receivingCell - rp * span);
  Push16(core.argNestStack, rp);
  core.receivingCell = core.cell;
  ArgRecord().clear();
  Push16(core.planeStack, core.plane);
  if (core.plane > kArgumentPlane) {
    SelectPlane(kArgumentPlane);
    ResetAccumulators();
    ArgRecord().clear();
  }
  {
    CountGuard depth(&Cell::argDepth);
    TakeChar();
    LevelUp();
    ArgRecord().clear();
    TokenLoop();
  }
  if (core.valueAppended) {
    core.valueAppended = false;
  } else {
    AppendValueToArgRecord();
  }
  int plane;
  if (!Pop16(core.planeStack, plane)) Fail("Plane stack empty");
  SelectPlane(plane);
  core.argReadPos = static_cast<int>(ArgRecord().size());
  int rl;
  if (Pop16(core.argNestStack, rp) && Pop16(core.argNestStack, rl)) core.receivingCell = CellIndex(rp, rl);
}
}  // namespace

bool Argument() {
  if (PeekChar() == '(') {
    ArgumentList();
    return true;
  }
  NextTerm();
  return false;
}

double NumberArgument() {
  if (Argument()) {
    if (!core.lastAppendedHasNumber) Fail("Argument error");
    core.num = core.lastAppendedNumber;
    return core.num;
  }
  if (!(core.vtype & kTypeNumber)) Fail("Argument error");
  return core.num;
}

void StringArgument() {
  if (Argument()) {
    double n;
    core.argReadPos = static_cast<int>(ArgRecord().size());
    if (ReadArgumentItem(n, core.str) != kTagString) Fail("Argument error");
    core.argReadPos = static_cast<int>(ArgRecord().size());
    core.vtype = kTypeString;
    return;
  }
  if (!(core.vtype & kTypeString)) Fail("Argument error");
}

Flow PlusIntoAccumulators() {
  OperatorStart();
  if (core.vtype & kTypeString) {
    if (core.accStr.size() + core.str.size() > kMaxString) Fail("String too long");
    core.accStr += core.str;
  }
  if (core.vtype & kTypeNumber) core.acc += core.num;
  OperatorEnd();
  return ValueProduced();
}

void CheckEngineFault() {
  switch (TakeEngineFault()) {
    case EngineFault::kNone: return;
    case EngineFault::kStringTooLong: Fail("String too long");
    case EngineFault::kOverflow: Fail("Overflow");
  }
}

int16_t Round16(double v) {
  int16_t out;
  if (!ToInt16(v, out)) Fail("Overflow");
  return out;
}

int32_t Round32(double v) {
  int32_t out;
  if (!ToInt32(v, out)) Fail("Overflow");
  return out;
}

// ---- parentheses and the comma ----------------------------------------------
namespace {
// The apostrophe option after '(' or ')', '#' or '$' after it choosing one
// accumulator: reports which parts it names (none without an apostrophe).
int AccumulatorOption() {
  if (PeekChar() != '\'') return 0;
  TakeChar();
  int c = PeekChar();
  if (c == '#') { TakeChar(); return kTypeNumber; }
  if (c == '$') { TakeChar(); return kTypeString; }
  return kTypeBoth;
}
}  // namespace

void PushAccumulatorsOption() {
  const int parts = AccumulatorOption();
  if (parts & kTypeNumber) PushDouble(core.accStack, core.acc);
  if (parts & kTypeString) PushString(core.accStack, core.accStr);
}

namespace {
Flow OpenParen(int) {
  if (FusedParen()) return ValueProduced();
  LevelUp();
  ArgRecord().clear();
  PushAccumulatorsOption();
  if (PeekChar() == ';') {
    TakeChar();
    int c = PeekChar();
    if (c == '#') { TakeChar(); core.acc = 0.0; }
    else if (c == '$') { TakeChar(); core.accStr.clear(); }
    return Flow::Next;
  }
  ResetAccumulators();
  return PlusIntoAccumulators();
}

Flow CloseParen(int) { return CloseLevel(); }

Flow Comma(int) {
  AppendValueToArgRecord();
  ResetAccumulators();
  return Flow::Next;
}
}  // namespace

Flow CloseLevel() {
  int level = PlaneLevel(core.plane);
  if (level > 0 && CellExists(core.cell - 1) && CellAt(core.cell - 1).argDepth > 0) {
    AppendValueToArgRecord();
    core.valueAppended = true;
  } else {
    core.num = core.acc;
    core.str = core.accStr;
    core.vtype = kTypeBoth;
  }
  const int parts = AccumulatorOption();
  if (parts & kTypeString) PopString(core.accStack, core.accStr);
  if (parts & kTypeNumber) PopDouble(core.accStack, core.acc);
  LevelDown();
  return ValueProduced();
}

namespace {
Flow Ignored(int) { return Flow::Skip; }
}  // namespace

void InstallCoreActions() {
  for (auto& a : dispatchTable) a = Ignored;
  SetAction('(', OpenParen);
  SetAction(')', CloseParen);
  SetAction(',', Comma);
}

// ---- argument helpers of the words ---------------------------------------
void LastValueOfArgument(bool wasList) {
  if (!wasList) return;
  const std::string& rec = ArgRecord();
  if (rec.empty()) {
    core.vtype = kTypeNone;
    return;
  }
  core.argReadPos = static_cast<int>(rec.size());
  double n = 0;
  int tag = ReadArgumentItem(n, core.str);
  if (tag == kTagString) {
    core.vtype = kTypeString;
  } else if (tag == kTagNumber || tag == kTagInt16 || tag == kTagInt32 || tag == kTagSingle) {
    SetNumber(n);
  } else {
    core.vtype = kTypeNone;
  }
  core.argReadPos = static_cast<int>(rec.size());
}

std::vector<ArgumentItem> ArgumentItems() {
  std::vector<ArgumentItem> items;
  core.argReadPos = static_cast<int>(ArgRecord().size());
  for (;;) {
    ArgumentItem it{0, 0, {}};
    it.tag = ReadArgumentItem(it.number, it.text);
    if (it.tag == 0) break;
    items.push_back(std::move(it));
  }
  return {items.rbegin(), items.rend()};
}

std::string TextArgument() {
  LastValueOfArgument(Argument());
  if (!(core.vtype & kTypeString)) Fail("Argument error");
  return core.str.str();
}

char CharacterOfCode(double code) {
  const double c = RoundHalfEven(code);
  if (!(c >= 0 && c <= 255)) Fail("Character code out of range (0 to 255): " + NumberText(c));
  return static_cast<char>(static_cast<int>(c));
}
