#include "console/console.h"

#include "console/browser.h"
#include "console/capture.h"
#include "console/options.h"
#include "core/driver.h"
#include "core/flow.h"
#include "core/output.h"
#include "core/scanner.h"
#include "core/state.h"
#include "core/words.h"
#include "macros/macros.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/dos.h"
#include "platform/frontend.h"
#include "platform/keys.h"
#include "platform/shell.h"

namespace {
const char kPromptMenu[] =
    "Captur  LoadM   LoadV   SaveM   SaveV   Os Cmd  Browse                  Quit   ";

ConsoleState& console = interp.console;

void SelectNormalColors() { ConSetColors(ConForeground() & 31, ConBackground() & 7); }

// Clears row 25 in the current colours, keeping the cursor. Clearing is not
// part of the transcript.
void ClearRow25() {
  for (int c = 1; c <= kScreenCols; c++) ConPutCell(kScreenRows, c, ' ', ConAttribute());
}

void ClearRowFromCursor() {
  const int row = ConCursorRow();
  for (int c = ConCursorCol(); c <= kScreenCols; c++) ConPutCell(row, c, ' ', ConAttribute());
}

void PushRegisters() {
  std::string& s = console.savedRegisters;
  if (core.vtype & kTypeString) PushString(s, core.str);
  if (core.vtype & kTypeNumber) PushDouble(s, core.num);
  s.push_back(static_cast<char>(core.vtype & 3));
}

void PopRegisters() {
  std::string& s = console.savedRegisters;
  if (s.empty()) return;
  int type = static_cast<unsigned char>(s.back()) & 3;
  s.pop_back();
  if (type & kTypeNumber) PopDouble(s, core.num);
  if (type & kTypeString) PopString(s, core.str);
  core.vtype = type;
}

// The function keys F1 to F6 work on row 25: the prompt row is cleared, and
// the cursor is back at its start afterwards.
void PrepareFunctionKey() {
  KeyFlush();
  ConSetCursor(ConCursorRow(), 1);
  SaveCursor();
  ClearRowFromCursor();
  ClearRow25();
  ConSetCursor(kScreenRows, 1);
}

// Reads the argument line of a function key into macro 0 and hands it to
// the scanner; false when it is empty.
bool ReadArgumentLine() {
  std::string line = ConLineInput();
  if (line.empty()) return false;
  line.push_back(' ');
  macros.current = 0;
  SetScannerText(line);
  return true;
}

// Runs an option operation on the argument line as the driver runs a line:
// an error ends it through the abort report, the console goes on.
void RunArgumentOperation(const char* prompt, void (*operation)()) {
  OutText(prompt);
  if (ReadArgumentLine()) {
    SetOptionStart(0);
    operation();
  }
}

void RunShellCommand(bool typedByUser);

void OsCmdKey() {
  OutText("OS ->");
  SharedText saved = std::move(core.str);
  core.str = ConShellLineInput();
  RunShellCommand(true);  // also at the step menu, where a macro is current
  core.str = std::move(saved);
}

// The first key of a pass, left waiting. Ctrl-Z stops the program and the
// prompt waits on; Ctrl-D ends a session as in a shell (many terminals take
// F10 for their menu bar).
int PromptKey() {
  for (;;) {
    int key = KeyWait();
    if (key == kKeyCtrlZ && TerminalMode()) {
      KeyRead();
      ConSuspendProgram();
      continue;
    }
    return key == kKeyCtrlD ? kKeyF10 : key;
  }
}

// Characters and the codes below 128 start a line; the keys without a
// character act on their own.
bool OpensLine(int key) { return key >= 0 && (key <= 127 || KeyIsCharacter(key)); }

// The keys the prompt acts on act as well when the line has been emptied.
bool ActsOnEmptyLine(int key) {
  return key == kKeyCtrlD || (key >= kKeyF1 && key <= kKeyF7) || key == kKeyF10;
}

PassEnd Quit() {
  KeyFlush();
  ClearRow25();
  SetSlotText(0, std::string());
  interactive = false;
  PopRegisters();
  if (macros.returnStack.empty()) return PassEnd::Quit;
  return PassEnd::ResumeMacro;
}
}  // namespace

void SaveCursor() {
  console.cursorStack.push_back(static_cast<char>(ConCursorCol()));
  console.cursorStack.push_back(static_cast<char>(ConCursorRow()));
}

void RestoreCursor() {
  std::string& s = console.cursorStack;
  if (s.size() < 2) return;
  int row = static_cast<unsigned char>(s.back());
  int col = static_cast<unsigned char>(s[s.size() - 2]);
  s.resize(s.size() - 2);
  ConSetCursor(row, col);
}

void OsCommandPrompt() { OsCmdKey(); }

void ShowBanner() {
  ConSetWindow(1, 1, kScreenRows, kScreenCols);
  ConClearWindow();
  OutText("Qz Ruze Inter-active Qzpression Interpreter 0.4b");
  OutLineEnd();
  OutText("Enter runs a line. F10 or Ctrl-D quits. README.md describes the language.");
  OutLineEnd();
}

void ConsoleStartupEntry() {
  PushReturnRecord();
  PushRegisters();
  if (ConCursorCol() != 1) OutLineEnd();
  interactive = true;
}

void EnterConsoleFromRunningText() {
  ConsoleStartupEntry();
  ThrowTransfer(TransferKind::EnterConsole);
}

PassEnd ConsolePass() {
  // The prompt and its menus wait for the user; what runs from here waits
  // for a macro.
  FrontEndSetMacroRunning(false);
  if (macros.current != 0) HandBackRunningText();
  macros.current = 0;
  if (ConCursorCol() != 1) OutLineEnd();
  if (ConCursorRow() == kScreenRows) {
    // Only keeps the prompt off the menu row: the screen scrolls, the
    // transcript gets no empty line.
    const bool transcript = ConTranscriptOn();
    ConSetTranscript(false);
    ConWriteLineEnd();
    ConSetTranscript(transcript);
    ConSetCursor(kScreenRows - 1, 1);
  }
  OutText("->");
  SaveCursor();
  ConSetCursor(kScreenRows, 1);
  const int fg = ConForeground(), bg = ConBackground();
  ConSetColors(7, 0);
  ShowFKeyMenu(kPromptMenu);
  RestoreCursor();
  ConSetColors(fg, bg);
  SelectNormalColors();
  int key = PromptKey();
  // Up opens the line input with the last line of the history.
  if (OpensLine(key) || ConLineRecallKey(key)) {
    ClearRow25();
    bool endedByKey = false;
    std::string line = ConPromptLineInput(ActsOnEmptyLine, endedByKey);
    if (endedByKey) {
      key = PromptKey();
    } else {
      CaptureLine(line);
      ConKeepInHistoryFile(line);
      if (ConCursorCol() != 1) OutLineEnd();
      if (line.empty()) return PassEnd::Again;
      FrontEndSetMacroRunning(true);
      RunLineAsMacro0(line);  // ends through a control transfer
      return PassEnd::Again;
    }
  }
  if (key >= kKeyF1 && key <= kKeyF6) {
    PrepareFunctionKey();
    switch (key) {
      case kKeyF1: CaptureToggle(); break;
      case kKeyF2: RunArgumentOperation("Load macro ->", OptionLoadMacro); break;
      case kKeyF3: RunArgumentOperation("Load variable file ->", OptionLoadVariables); break;
      case kKeyF4: RunArgumentOperation("Save macro ->", OptionSaveMacro); break;
      case kKeyF5: RunArgumentOperation("Save variables to file ->", OptionSaveVariables); break;
      case kKeyF6: OsCmdKey(); break;
    }
    RestoreCursor();
    return PassEnd::Again;
  }
  KeyFlush();
  if (key == kKeyF7) {
    Browse();
    return PassEnd::Again;
  }
  if (key == kKeyF10) {
    FrontEndSetMacroRunning(true);  // a resumed macro runs on
    return Quit();
  }
  return PassEnd::Again;
}

void RunOsCommand() {
  // OS on a line typed at the prompt is the user's command; OS in a stored
  // macro is the program's and does not stop it.
  RunShellCommand(macros.current == 0);
}

namespace {
// A command the user typed shows its output until a key is pressed.
void RunShellCommand(bool typedByUser) {
  FrontEndFlush();
  if (core.str.empty()) {
    if (ConCursorCol() != 1) OutLineEnd();
    OutText("Transferring to DOS. Enter the command EXIT to return to Qz.");
    OutLineEnd();
  } else {
    auto edit = core.str.Edit();
    std::string& s = *edit;
    if (s[0] == ':') s[0] = ' ';
    for (size_t p; (p = s.find(" :")) != std::string::npos;) s[p + 1] = ' ';
  }
  int status = ShellRun(core.str, typedByUser);
  console.exitCode = status & 0xFF;
  console.exitMode = (status >> 8) & 0xFF;
}
}  // namespace

namespace {
Flow OS() {
  StringArgument();
  RunOsCommand();
  return Flow::Next;
}

Flow EXITCODE() {
  SetNumber(console.exitCode);
  return ValueProduced();
}

Flow EXITMODE() {
  SetNumber(console.exitMode);
  return ValueProduced();
}
}  // namespace

constexpr WordEntry kConsoleWords[] = {
    {"OS", OS}, {"EXITCODE", EXITCODE}, {"EXITMODE", EXITMODE},
};

WordFamily ConsoleWords() { return kConsoleWords; }
