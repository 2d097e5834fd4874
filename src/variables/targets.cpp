// The actions of the assignment target codes owned by the variable store,
// the cells, the macro store and the loop words.
#include <cstring>

#include "core/assign.h"
#include "core/driver.h"
#include "core/flow.h"
#include "core/numtext.h"
#include "core/state.h"
#include "core/target_codes.h"
#include "macros/macros.h"
#include "variables/text_targets.h"
#include "variables/trace.h"
#include "variables/variables.h"

namespace {

// Fields are taken from the back of the list: the 16-bit length comes first, then the name that
// lies before it. Afterwards pos is the start of the name, which is where the record begins.
void NameField(const std::string& list, int& pos, std::string& name) {
  int len = static_cast<uint16_t>(TargetField16(list, pos));
  if (len > pos) Fail("Assignment error");
  name.assign(list, pos - len, len);
  pos -= len;
}

// Overwritten by each macro assignment; being kept between calls, it can reuse its capacity for
// the next name.
std::string targetName;

// The name field read in place: the list outlives the action.
std::string_view NameFieldView(const std::string& list, int& pos) {
  // The cast keeps a length above 32767 from turning negative and slipping past the check against
  // pos.
  int len = static_cast<uint16_t>(TargetField16(list, pos));
  if (len > pos) Fail("Assignment error");
  pos -= len;
  return std::string_view(list.data() + pos, static_cast<size_t>(len));
}

// The view from the list serves both the lookup and the trace, so the name is not copied here.
template <VarType Type>
void AssignVariable(const std::string& list, int& pos) {
  const std::string_view name = NameFieldView(list, pos);
  int index = LookupOrCreate(Type, name);
  if (Type == kStringVar) {
    vars.tables[Type].strings[index] = core.str;
    TraceAssignmentString(name, core.str);
  } else {
    StoreNumber(Type, index, core.num);
    // Traces the value read back from the table rather than core.num, so the trace shows what the
    // variable now holds.
    TraceAssignmentNumber(name, vars.tables[Type].numbers[index]);
  }
}

// The display name of a cell target: "@#(" plane "," level ")".
std::string CellName(char kind, int plane, int level) {
  std::string name = "@";
  name.push_back(kind);
  name += "(" + StrText(plane) + "," + StrText(level) + ")";
  return name;
}

// The record holds plane, then level, so reading backwards yields the level first. Both are
// checked before CellIndex turns them into an index.
void AssignCell(const std::string& list, int& pos, bool numeric) {
  int level = TargetField16(list, pos);
  int plane = TargetField16(list, pos);
  if (plane < kLowestPlane || plane > core.highPlane || level < 0 || level > core.highLevel) {
    Fail("Plane or Level exceeds bounds");
  }
  int index = CellIndex(plane, level);
  if (numeric) {
    AccOf(index) = core.num;
    // The display name is built only while tracing, which spares ordinary assignments the string
    // work.
    if (TraceOn()) TraceAssignmentNumber(CellName('#', plane, level), core.num);
  } else {
    AccStrOf(index) = core.str;
    if (TraceOn()) TraceAssignmentString(CellName('$', plane, level), core.str);
  }
}

void AssignNumCell(const std::string& list, int& pos) { AssignCell(list, pos, true); }
void AssignStrCell(const std::string& list, int& pos) { AssignCell(list, pos, false); }

void AssignMacro(const std::string& list, int& pos) {
  NameField(list, pos, targetName);
  SetMacroTextByName(targetName, core.str);
  // The traced text is fetched from the macro store after the write.
  TraceAssignmentString(targetName, MacroText(FindMacro(targetName)));
}

// Accepts 0 up to and including the current loop depth; with a depth of 2, loops 0, 1 and 2 can be
// assigned.
int LoopNumber(const std::string& list, int& pos) {
  int n = TargetField16(list, pos);
  if (n < 0 || n > core.loopDepth) Fail("Loop number out of range");
  return n;
}

void AssignLoopCount(const std::string& list, int& pos) {
  int n = LoopNumber(list, pos);
  core.loops[n].counter = Round32(core.num);
  // Shows the counter after rounding, not the number that was assigned.
  if (TraceOn()) TraceAssignmentNumber("Loop " + StrText(n) + " count :", core.loops[n].counter);
}

void AssignLoopTruth(const std::string& list, int& pos) {
  int n = LoopNumber(list, pos);
  core.loops[n].cont = Round16(core.num);
  if (TraceOn()) TraceAssignmentNumber("Loop" + StrText(n) + "truth", core.loops[n].cont);
}
}  // namespace

// An action receives pos at its record's code byte and has to leave it at the record's first byte,
// because the records are read from the back.
void InstallAssignmentActions() {
  SetTargetAction(kTargetMacro, AssignMacro);
  SetTargetAction(kTargetStrCell, AssignStrCell);
  SetTargetAction(kTargetNumCell, AssignNumCell);
  SetTargetAction(kTargetShort, AssignVariable<kShortVar>);
  SetTargetAction(kTargetLong, AssignVariable<kLongVar>);
  SetTargetAction(kTargetSingle, AssignVariable<kSingleVar>);
  SetTargetAction(kTargetDouble, AssignVariable<kDoubleVar>);
  SetTargetAction(kTargetString, AssignVariable<kStringVar>);
  SetTargetAction(kTargetLcount, AssignLoopCount);
  SetTargetAction(kTargetLtruth, AssignLoopTruth);
  InstallTextTargetActions();
}
