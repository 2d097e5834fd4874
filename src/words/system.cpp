// System words: ABORT, the version and the word table, free memory, the
// environment and the start-up names.
#include <cstring>

#include "console/options.h"
#include "core/assign.h"
#include "core/driver.h"
#include "core/flow.h"
#include "core/numtext.h"
#include "core/scanner.h"
#include "core/state.h"
#include "core/target_codes.h"
#include "core/words.h"
#include "platform/memory.h"
#include "platform/shell.h"
#include "variables/trace.h"
#include "words/families.h"

namespace {

// Lets a program query and change its surroundings: the word table, free memory, environment
// strings and the start-up names. ENVIR, IARG and IARGS can also be assigned to: they put a target
// code into ArgRecord and, if TakeAssignmentMark finds the mark, return without producing a value.
// The matching Assign function, registered by InstallSystemWords, then takes the new value from
// core. The words rely on Fail not returning.
Flow ABORT() { AbortReport(); }

Flow QZVER() { return ProduceString("0.4b"); }
Flow QZWORDS() { return ProduceNumber(kWordCount); }

Flow QZWORD() {
  LastValueOfArgument(Argument());
  // Works both ways: a number gives the name at that position, or "" outside 1 to kWordCount, and
  // a string is looked up for its number. A value carrying both type bits is taken as a number.
  if (core.vtype & kTypeNumber) {
    double r = RoundHalfEven(core.num);
    return ProduceString(r >= 1 && r <= kWordCount ? WordName(static_cast<int>(r)) : "");
  }
  if (core.vtype & kTypeString) return ProduceNumber(LookupWord(core.str));
  Fail("Argument error");
}

// FREEMEM: memory this process can still get; FREEMEM$: the room a string
// has, the longest string being 32767 bytes.
Flow FREEMEM() {
  if (scan.suffix == 2) return ProduceNumber(static_cast<double>(kMaxString));
  return ProduceNumber(static_cast<double>(FreeMemoryBytes()));
}

// Carries the name from ENVIR to AssignEnvir, which uses it only for the trace.
std::string& envirName = interp.envirName;

Flow ENVIR() {
  // Written before ":=" the word is the target of a NAME=value string.
  ArgRecord().assign(1, static_cast<char>(kTargetEnvir));
  envirName = "ENVIR";
  if (TakeAssignmentMark()) return Flow::Next;
  LastValueOfArgument(Argument());
  std::string value;
  if (core.vtype & kTypeNumber) {
    double r = RoundHalfEven(core.num);
    // Numbers out of range, and NaN, become entry 0; the upper bound keeps the cast within int.
    EnvEntry(r >= 1 && r <= 1e6 ? static_cast<int>(r) : 0, value);
    envirName = value.substr(0, value.find('='));
  } else if (core.vtype & kTypeString) {
    envirName = core.str;
    for (char& c : envirName)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    EnvGet(envirName, value);
  } else {
    Fail("Argument error");
  }
  core.str = value;
  core.vtype = kTypeString;
  ArgRecord().assign(1, static_cast<char>(kTargetEnvir));
  if (TakeAssignmentMark()) return Flow::Next;
  return ValueProduced();
}

void AssignEnvir(const std::string&, int&) {
  const std::string_view s = core.str;
  const size_t eq = s.find('=');
  // Splits at the first "=", so A=b=c sets A to b=c. An empty value is passed on, but an empty
  // name fails.
  if (eq == std::string_view::npos || eq == 0 || !EnvSet(s.substr(0, eq), s.substr(eq + 1))) {
    Fail("Bad environment entry");
  }
  TraceAssignmentString(envirName, s);
}

std::string StartupName(int k) {
  if (k < 0 || k >= static_cast<int>(startupNames.names.size())) return "";
  std::string s = startupNames.names[static_cast<size_t>(k)];
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

Flow IARG() {
  double n = NumberArgument();
  double r = RoundHalfEven(n);
  const int k = r >= 0 && r <= startupNames.size ? static_cast<int>(r) : -1;
  if (k < 0) Fail("Argument error");
  core.str = StartupName(k);
  core.vtype = kTypeString;
  ArgRecord().clear();
  // The index goes in before the target code; AssignIarg gets it back through TargetField16.
  Push16(ArgRecord(), k);
  ArgRecord().push_back(static_cast<char>(kTargetIarg));
  if (TakeAssignmentMark()) return Flow::Next;
  return ValueProduced();
}

void AssignIarg(const std::string& list, int& pos) {
  const int k = TargetField16(list, pos);
  if (k < 0 || k >= static_cast<int>(startupNames.names.size())) Fail("Argument error");
  std::string name = core.str.str();
  // Names are stored at a fixed width, so a longer one is cut here. StartupName strips the
  // padding, and with it any trailing blanks that were assigned.
  name.resize(kStartupNameWidth, ' ');
  startupNames.names[static_cast<size_t>(k)] = name;
  TraceAssignmentString("InvArg" + StrText(k), core.str);
}

Flow IARGS() {
  SetNumber(startupNames.count);
  ArgRecord().assign(1, static_cast<char>(kTargetIargs));
  if (TakeAssignmentMark()) return Flow::Next;
  return ValueProduced();
}

void AssignIargs(const std::string&, int&) {
  // Only the count changes; the names, and the size LASTIARG reports, stay as they are.
  startupNames.count = Round16(core.num);
  TraceAssignmentNumber("InvArgs", startupNames.count);
}

Flow LASTIARG() { return ProduceNumber(startupNames.size); }
}  // namespace

constexpr WordEntry kSystemWords[] = {
    {"ABORT", ABORT}, {"QZVER", QZVER}, {"QZWORDS", QZWORDS}, {"QZWORD", QZWORD},
    {"FREEMEM", FREEMEM}, {"ENVIR", ENVIR}, {"IARG", IARG}, {"IARGS", IARGS},
    {"LASTIARG", LASTIARG},
};

WordFamily SystemWords() { return kSystemWords; }

void InstallSystemWords() {
  SetTargetAction(kTargetEnvir, AssignEnvir);
  SetTargetAction(kTargetIargs, AssignIargs);
  SetTargetAction(kTargetIarg, AssignIarg);
}
