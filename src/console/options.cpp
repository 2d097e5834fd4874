// Option commands. The option letter and the letters after A, L and S are
// matched without regard to case; sigils as written.
#include "console/options.h"

#include <cmath>
#include <new>

#include "console/capture.h"
#include "console/monitor.h"
#include "core/driver.h"
#include "core/flow.h"
#include "core/hooks.h"
#include "core/numtext.h"
#include "core/scanner.h"
#include "core/state.h"
#include "macros/macros.h"
#include "platform/console.h"
#include "platform/printer.h"
#include "streams/streams.h"
#include "variables/varfiles.h"
#include "variables/variables.h"

namespace {
// Tables beyond these sizes would only exhaust memory.
constexpr int kMaxCells = 1000000;

int& optionStart = interp.optionStart;

int Upper(int c) { return (c >= 'a' && c <= 'z') ? c - 32 : c; }
bool IsDigit(int c) { return c >= '0' && c <= '9'; }

// Digits, "." and "-" as they stand, read as a decimal number; a comma ends it.
double DigitRun() {
  std::string buffer;
  for (int c = PeekChar(); IsDigit(c) || c == '.' || c == '-'; c = PeekChar()) {
    buffer.push_back(static_cast<char>(TakeChar()));
  }
  return ConvertNumberBuffer(buffer);
}

// A number argument: digits right after the letters, or the next term (a
// term giving only a string is 0); a comma after it is taken with the blanks
// that follow it.
double NumberArgumentOf(bool& commaFollowed) {
  double v;
  if (IsDigit(PeekChar())) {
    v = DigitRun();
  } else {
    SkipBlanks();
    const int c = PeekChar();
    if (IsDigit(c) || (c == '.' && IsDigit(PeekAt(1)))) {
      v = DigitRun();
    } else {
      NextTerm();
      v = (core.vtype & kTypeNumber) ? core.num : 0;
    }
  }
  commaFollowed = false;
  if (PeekChar() == ',') {
    TakeChar();
    commaFollowed = true;
    while (PeekChar() == ' ' || PeekChar() == '\t') TakeChar();
  }
  return v;
}

double NumberArgumentOnly() {
  bool comma;
  return NumberArgumentOf(comma);
}

// A whole-number argument within [low, high], else the option fails.
int WholeArgument(int low, int high, bool& commaFollowed) {
  double v = RoundHalfEven(NumberArgumentOf(commaFollowed));
  if (!(v >= low && v <= high)) OptionFail();
  return static_cast<int>(v);
}

int WholeArgument(int low, int high) {
  bool comma;
  return WholeArgument(low, high, comma);
}

void Trim(std::string& s) {
  size_t a = 0, b = s.size();
  while (a < b && static_cast<unsigned char>(s[a]) <= ' ') a++;
  while (b > a && static_cast<unsigned char>(s[b - 1]) <= ' ') b--;
  s = s.substr(a, b - a);
}

// A name argument: the name token right after the letters, or after blanks
// a string term (a quoted text, a string variable, a parenthesis or a cell)
// or else the name token there, so that plain file names work after a
// blank as well.
}  // namespace

std::string NameArgument() {
  std::string name;
  if (PeekChar() <= ' ') {
    SkipBlanks();
    const int c = PeekChar();
    if (c == '"' || c == '`' || c == '$' || c == '(' || c == '@') {
      NextTerm();
      if (core.vtype & kTypeString) name = core.str;
      Trim(name);
      return name;
    }
  }
  while (!IsNameEnd(PeekChar())) name.push_back(static_cast<char>(TakeChar()));
  Trim(name);
  return name;
}

namespace {
// ",A" (or a comma and a term giving "A") selects appending; any other
// letters or term after the comma make a plain save.
bool AppendForm() {
  if (PeekChar() != ',') return false;
  TakeChar();
  const int c = PeekChar();
  if (!(c <= ' ' || c == '"' || c == '`' || c == '$' || c == '(' || c == '@')) {
    std::string mode;
    while (!IsNameEnd(PeekChar())) mode.push_back(static_cast<char>(TakeChar()));
    return mode.size() == 1 && Upper(static_cast<unsigned char>(mode[0])) == 'A';
  }
  NextTerm();
  return (core.vtype & kTypeString) && core.str.size() == 1 &&
         Upper(static_cast<unsigned char>(core.str[0])) == 'A';
}

void MonitorSwitch() {
  if (monitorOutput > 0) {
    if (monitorOutput == 1) CloseMonitorWindow();
    monitorOutput = 0;
    if (!breakKeyEnabled) monitorActive = false;
    return;
  }
  monitorActive = true;
  if (Upper(PeekChar()) == 'P') {
    TakeChar();
    monitorOutput = 2;
    if (IsDigit(PeekChar())) PrinterSetLineWidth(WholeArgument(0, 32767));
  } else {
    monitorOutput = 1;
    SplitMonitorScreen();
  }
}

void EchoSwitch() {
  if (scan.echo > 0) {
    scan.echo = 0;
    return;
  }
  const int c = TakeIf();
  if (Upper(c) == 'P') {
    scan.echo = 2;
    if (IsDigit(PeekChar())) PrinterSetLineWidth(WholeArgument(0, 32767));
  } else {
    scan.echo = 1;
  }
}

void SingleStepSwitch() {
  const int c = PeekChar();
  if (!(c <= ' ' || Upper(c) == 'P')) {
    TakeChar();
    OptionFail();
  }
  singleStep = !singleStep;
  if (singleStep) {
    monitorOutput = 0;
    MonitorSwitch();
  } else if (Upper(c) == 'P') {
    TakeChar();
  }
}

void StartupName() {
  std::string name = NameArgument();
  if (startupNames.count >= startupNames.size) OptionFail();
  startupNames.count++;
  name.resize(kStartupNameWidth, ' ');
  startupNames.names[static_cast<size_t>(startupNames.count)] = name;
}

void CreateStartupNames(int size) {
  std::vector<std::string> names(static_cast<size_t>(size) + 1, std::string(kStartupNameWidth, ' '));
  startupNames.size = size;
  startupNames.names = std::move(names);
}

// Reads the allocation option's arguments and makes its table; `what` names
// the table for the message when memory runs out.
void AllocateTable(const char*& what) {
  const int c = Upper(TakeIf());
  what = "the variable table";
  switch (c) {
    case '$': CreateVarTable(kStringVar, WholeArgument(0, 32767)); return;
    case '.':
      if (PeekChar() == '.') {
        TakeChar();
        CreateVarTable(kDoubleVar, WholeArgument(0, 32767));
      } else {
        CreateVarTable(kSingleVar, WholeArgument(0, 32767));
      }
      return;
    case '_':
      if (PeekChar() == '_') {
        TakeChar();
        CreateVarTable(kLongVar, WholeArgument(0, 32767));
      } else {
        CreateVarTable(kShortVar, WholeArgument(0, 32767));
      }
      return;
    case 'V': {
      const int n = WholeArgument(0, 32767);
      const VarType all[] = {kShortVar, kLongVar, kSingleVar, kDoubleVar, kStringVar};
      what = "the variable tables";
      CreateVarTables(all, 5, n);
      return;
    }
    case 'M': {
      const int n = WholeArgument(1, 32767);
      what = "the macro table";
      CreateMacroTable(n);
      return;
    }
    case 'L': {
      const int n = WholeArgument(0, 32767);
      what = "the loop stack";
      CreateLoopStack(n);
      return;
    }
    case '/': {
      const int n = WholeArgument(0, 32767);
      what = "the start-up names";
      CreateStartupNames(n);
      return;
    }
    case '@': {
      const int plane = WholeArgument(0, 32767);
      const int level = WholeArgument(0, 32767);
      if (static_cast<double>(plane + 3) * (level + 1) > kMaxCells) OptionFail();
      what = "the cell grid";
      CreateGrid(plane, level);
      return;
    }
    case 'F': {
      bool comma;
      const int count = WholeArgument(0, 32767, comma);
      int buffers = 0, limit = 15;
      if (comma) buffers = WholeArgument(0, 32767, comma);
      if (comma) limit = WholeArgument(0, 32767, comma);
      what = "the stream table";
      InitStreams(count, buffers, limit);
      return;
    }
    default: OptionFail();
  }
}

void AllocationOption() {
  const char* what = "";
  try {
    AllocateTable(what);
  } catch (const std::bad_alloc&) {
    // Every table is made whole before it replaces the old one, so the old
    // tables are all still there.
    Fail(std::string("Not enough memory for ") + what);
  }
}

void LoadOption() {
  switch (Upper(TakeIf())) {
    case 'M': OptionLoadMacro(); return;
    case 'V': OptionLoadVariables(); return;
    default: OptionFail();
  }
}

void SaveVariablesOf(VarType type) {
  std::string file = NameArgument();
  if (file.empty()) OptionFail();
  const bool append = AppendForm();
  SaveVariables(type, file, append);
}

void SaveOption() {
  const int c = TakeIf();
  switch (c) {
    case '$': SaveVariablesOf(kStringVar); return;
    case '.':
      if (PeekChar() == '.') {
        TakeChar();
        SaveVariablesOf(kDoubleVar);
      } else {
        SaveVariablesOf(kSingleVar);
      }
      return;
    case '_':
      if (PeekChar() == '_') {
        TakeChar();
        SaveVariablesOf(kLongVar);
      } else {
        SaveVariablesOf(kShortVar);
      }
      return;
    default: break;
  }
  switch (Upper(c)) {
    case 'V': OptionSaveVariables(); return;
    case 'M': OptionSaveMacro(); return;
    default: OptionFail();
  }
}
}  // namespace

void SetOptionStart(int scanPosition) { optionStart = scanPosition; }

void OptionFail() {
  std::string message = "Un-able to perform/bad Qz command: ";
  const int end = scan.pos < static_cast<int>(scan.text.size()) ? scan.pos : static_cast<int>(scan.text.size());
  if (optionStart >= 0 && optionStart < end) {
    std::string_view text(scan.text);
    text = text.substr(static_cast<size_t>(optionStart), static_cast<size_t>(end - optionStart));
    text = text.substr(0, text.find_first_of("\r\n"));  // the line end is not part of it
    message.append(text);
  }
  Fail(message);
}

void OptionLoadMacro() {
  const std::string name = NameArgument();
  if (name.empty()) OptionFail();
  int slot;
  if (PeekChar() == ',') {
    TakeChar();
    slot = WholeArgument(1, macros.count);
  } else {
    slot = FindMacro(name);
    if (slot == 0) slot = FindFreeMacro();
  }
  LoadMacroFile(name, slot);
}

void OptionLoadVariables() {
  const std::string file = NameArgument();
  if (file.empty()) OptionFail();
  if (!LoadVariables(file)) OptionFail();
}

void OptionSaveMacro() {
  const std::string name = NameArgument();
  const int slot = name.empty() ? 0 : FindMacro(name);
  if (slot == 0) OptionFail();
  const bool append = AppendForm();
  SaveMacro(slot, name, append);
}

void OptionSaveVariables() { SaveVariablesOf(kVarTypeCount); }

void RunOption() {
  optionStart = scan.pos - 1;
  const int c = TakeIf();
  switch (Upper(c)) {
    case '/': StartupName(); return;
    case 'A': AllocationOption(); return;
    case 'B':
      breakKeyEnabled = !breakKeyEnabled;
      monitorActive = breakKeyEnabled;
      return;
    case 'C': CaptureOption(); return;
    case 'D': SingleStepSwitch(); return;
    case 'H': stepDelay = NumberArgumentOnly(); return;
    case 'I':
      interactive = !interactive;
      if (interactive && !commandLineMode) EnterConsoleFromRunningText();
      return;
    case 'L': LoadOption(); return;
    case 'M': MonitorSwitch(); return;
    case 'P': PrinterSetLineWidth(WholeArgument(0, 32767)); return;
    case 'S': SaveOption(); return;
    case 'T': EchoSwitch(); return;
    default: OptionFail();
  }
}

void ResetOptions() {
  CreateStartupNames(10);
  PrinterSetLineWidth(80);
}

void InstallOptions() { hooks.runOption = RunOption; }
