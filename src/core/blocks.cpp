// Condition blocks '{ }', loops '[ ]' with '~', plane selection with the bar,
// and the apostrophe that saves the current plane.
#include "core/blocks.h"

#include "core/caches.h"
#include "core/compiled.h"
#include "core/driver.h"
#include "core/fused.h"
#include "core/hooks.h"
#include "core/literals.h"
#include "core/scanner.h"
#include "core/state.h"

namespace {
void PopPlaneAndSelect() {
  int plane;
  if (!Pop16(core.planeStack, plane)) Fail("Plane stack empty");
  SelectPlane(plane);
}

Flow ConditionEnd(double sign);

// When FusedCondition has already worked out the sign, no level is opened and the result goes
// straight to ConditionEnd. Otherwise the old plane is pushed only on entry from another plane, so
// a nested block adds no second entry.
Flow OpenBrace(int) {
  double sign;
  if (FusedCondition(sign)) return ConditionEnd(sign);
  if (core.plane != kConditionPlane) {
    Push16(core.planeStack, core.plane);
    core.plane = kConditionPlane;  // the move comes with the level change
  }
  LevelUp();
  CurrentCell().condMode = -1;
  ResetAccumulators();
  return PlusIntoAccumulators();
}

Flow CloseBrace(int) {
  // The sign is taken before LevelDown, while the block's own accumulator is current: 5 gives 1,
  // -0.2 gives -1, 0 gives 0.
  const double sign = core.acc > 0 ? 1.0 : (core.acc < 0 ? -1.0 : 0.0);
  core.num = sign;
  CurrentCell().condMode = 0;
  LevelDown();
  if (core.plane == kConditionPlane && PlaneLevel(core.plane) == 0) PopPlaneAndSelect();
  return ConditionEnd(sign);
}

// After the '}': a loop's condition decides whether the loop goes on, any
// other gives its sign as the value.
Flow ConditionEnd(double sign) {
  // Only a condition in the loop's own cell steers the loop; one on a deeper level yields its sign
  // as a value. With sign 0, cont is 0, so the ']' reached later ends the loop.
  if (core.loopTop > 0 && core.cell == core.loopCell) {
    core.loops[core.loopTop].cont = static_cast<int16_t>(sign);
    if (sign == 0) {
      scan.bracketDepth = 0;
      SkipBlock(true);
    }
    return Flow::Next;
  }
  SetNumber(sign);
  return ValueProduced();
}

Flow OpenLoop(int) {
  LevelUp();
  if (core.loopTop >= core.loopDepth) Fail("Loops nested too deeply");
  core.loopTop++;
  LoopEntry& loop = core.loops[core.loopTop];
  loop.startCell = static_cast<int16_t>(core.cell);
  core.loopCell = core.cell;
  PushAccumulatorsOption();
  int c = PeekChar();
  if (c == ';') {
    TakeChar();
    bool resetNum = true, resetStr = true, resetCount = true, resetFlag = true;
    for (;;) {
      c = PeekChar();
      if (c == '#') resetNum = !resetNum;
      else if (c == '$') resetStr = !resetStr;
      else if (c == '%') resetCount = !resetCount;
      else if (c == '?') resetFlag = !resetFlag;
      else break;
      TakeChar();
    }
    if (resetFlag) loop.cont = 0;
    if (resetCount) loop.counter = 0;
    if (resetStr) core.accStr.clear();
    if (resetNum) core.acc = 0.0;
  } else {
    ResetAccumulators();
    loop.cont = 0;
    loop.counter = 0;
  }
  loop.macro = static_cast<int16_t>(CurrentMacro());
  loop.position = scan.pos;
  loop.line = scan.line;
  loop.column = scan.col;
  LoopPassesBegin();
  return Flow::Next;
}

Flow CloseLoop(int) {
  if (core.loopTop <= 0) Fail("Loop end without loop start");
  LoopEntry& loop = core.loops[core.loopTop];
  if (loop.cont != 0) {
    // Where the ']' is, when it is in the loop's own text.
    const int closeAt = loop.macro == CurrentMacro() ? scan.pos - 1 : -1;
    if (loop.counter < INT32_MAX) loop.counter++;
    if (loop.macro != CurrentMacro()) hooks.switchScannerToMacro(loop.macro);
    scan.pos = loop.position;
    scan.line = loop.line;
    scan.col = loop.column;
    if (passRecording) LoopPassEnd(closeAt);
    return Flow::Next;
  }
  if (passRecording) LoopPassesEnd();
  core.loopTop--;
  core.loopCell = core.loopTop > 0 ? core.loops[core.loopTop].startCell : 0;
  return CloseLevel();
}

// Before '{' the tilde does nothing, as that condition decides in ConditionEnd. Otherwise a loop
// still going on ends here, while one whose cont is already 0 runs the text after the tilde.
Flow LeaveLoop(int) {
  if (PeekChar() == '{') return Flow::Next;
  if (core.loopTop > 0 && core.loops[core.loopTop].cont != 0) {
    core.loops[core.loopTop].cont = 0;
    scan.bracketDepth = 0;
    SkipBlock(true);
  }
  return Flow::Next;
}

Flow Bar(int) {
  if (PeekChar() == '\'') {
    while (PeekChar() == '\'') {
      TakeChar();
      PopPlaneAndSelect();
    }
    return Flow::Next;
  }
  NextTerm();
  // The number itself must lie among the planes; only then is it rounded.
  if (!(core.vtype & kTypeNumber) || !(core.num >= kLowestPlane) || !(core.num <= core.highPlane)) {
    Fail("Plane or Level exceeds bounds");
  }
  int p = Round16(core.num);
  SelectPlane(p);
  return Flow::Next;
}

Flow Apostrophe(int) {
  Push16(core.planeStack, core.plane);
  return Flow::Next;
}
}  // namespace

Flow ConditionRule() {
  if (core.acc == 0.0) {
    scan.braceDepth = 0;
    SkipBlock(false);
    return Flow::Next;
  }
  SkipBlanks();
  // If more follows the comparison, its last value becomes the accumulator for the next one;
  // before '}' the result stays for CloseBrace to read.
  if (PeekChar() != '}') {
    if (core.vtype & kTypeNumber) core.acc = core.num;
    if (core.vtype & kTypeString) core.accStr = core.str;
  }
  return Flow::Next;
}

namespace {
// The plain skip; false when it ran on into another text.
bool SkipBlockPlain(bool loop) {
  bool sameText = true;
  scan.skipEcho = true;
  for (;;) {
    SkipStop stop = loop ? SkipToBracket() : SkipToBrace();
    switch (stop) {
      case SkipStop::Closer:
      case SkipStop::Tilde:
        scan.skipEcho = false;
        return sameText;
      case SkipStop::Quote:
        TakeQuotedText(TakeChar());
        break;
      case SkipStop::Star:
        TakeChar();
        TakeCommentAfterStar();
        break;
      case SkipStop::End:
        sameText = false;
        scan.skipEcho = false;
        EndOfTextStep(true);
        scan.skipEcho = true;
        break;
    }
  }
}

// Where a skip that began at a place of a text stopped, while that text is
// unchanged: a block skipped on every pass of a loop is read once. What the
// skip leaves depends on the text and the column it began at (a tab's width
// does), so the column is part of the key; the lines are kept as counts.
struct SkipSite {
  uint64_t changes = 0;  // the text's change count; 0 is never one
  int slot = -1;
  int pos = -1;
  size_t size = 0;
  bool loop = false;
  int startCol = 0;
  int end = 0;
  int lines = 0;       // line ends taken
  int prevLines = 0;   // the same before the last character taken
  int col = 0, prevCol = 0, cur = -1;
};
constexpr int kSkipSiteBits = 9;
SkipSite skipSites[1 << kSkipSiteBits];
}  // namespace

void SkipBlock(bool loop) {
  // Echoed skips show their dots: those take the plain road.
  if (!cachesEnabled || scan.echo) {
    SkipBlockPlain(loop);
    return;
  }
  const int slot = macros.current, start = scan.pos, line = scan.line, col = scan.col;
  const uint64_t changes = TextChanges(slot);
  const size_t size = scan.text.size();
  SkipSite& site = skipSites[SiteHash(slot, start, kSkipSiteBits)];
  if (site.changes == changes && site.slot == slot && site.pos == start && site.size == size &&
      site.loop == loop && site.startCol == col) {
    if (site.end != start) {
      scan.pos = site.end;
      scan.line = line + site.lines;
      scan.prevLine = line + site.prevLines;
      scan.col = site.col;
      scan.prevCol = site.prevCol;
      scan.cur = site.cur;
    }
    scan.skipEcho = false;
    return;
  }
  if (!SkipBlockPlain(loop) || macros.current != slot || TextChanges(slot) != changes) return;
  site.changes = changes;
  site.slot = slot;
  site.pos = start;
  site.size = size;
  site.loop = loop;
  site.startCol = col;
  site.end = scan.pos;
  site.lines = scan.line - line;
  site.prevLines = scan.prevLine - line;
  site.col = scan.col;
  site.prevCol = scan.prevCol;
  site.cur = scan.cur;
}

void InstallBlockActions() {
  SetAction('{', OpenBrace);
  SetAction('}', CloseBrace);
  SetAction('[', OpenLoop);
  SetAction(']', CloseLoop);
  SetAction('~', LeaveLoop);
  SetAction('|', Bar);
  SetAction('\'', Apostrophe);
}
