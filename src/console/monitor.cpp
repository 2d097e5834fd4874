// The monitor hook, the monitor display on the screen and on the printer,
// the timed step pause and the step menu with its step command.
#include "console/monitor.h"

#include <string>
#include <utility>

#include "console/browser.h"
#include "console/capture.h"
#include "console/console.h"
#include "console/options.h"
#include "core/driver.h"
#include "core/flow.h"
#include "core/hooks.h"
#include "core/numtext.h"
#include "core/output.h"
#include "core/scanner.h"
#include "core/state.h"
#include "macros/macros.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/frontend.h"
#include "platform/keys.h"
#include "variables/trace.h"
#include "variables/variables.h"

namespace {
constexpr int kPositionRow = 20;
constexpr int kNumberRow = 21;
constexpr int kStringRow = 22;
constexpr int kScanRow = 24;
constexpr int kSpaceColumn = 43;
constexpr int kStackColumn = 62;
constexpr int kScanWidth = 79;
constexpr int kNameShown = 50;
constexpr uint8_t kMonitorAttribute = 0x07;  // light grey on black

const char kStepMenu[] =
    "Go      Cmd,Go  Cmd             I Mode  Os Cmd  Browse                  Quit   ";

// Set by Quit in a step menu, so that a step command around it lets the
// abort go on to the top-level driver instead of resuming its macro.
bool& quitRequested = interp.monitorState.quitRequested;
double& lastBreakPoll = interp.monitorState.lastBreakPoll;

// ---- drawing ------------------------------------------------------------------
// The monitor window is drawn into the cells: it is not part of the
// transcript and moves neither the cursor nor the colours.
void PutText(int row, int col, std::string_view text) {
  for (unsigned char ch : text) {
    if (col > kScreenCols) break;
    ConPutCell(row, col++, ch, kMonitorAttribute);
  }
}

void ClearRow(int row) {
  for (int c = 1; c <= kScreenCols; c++) ConPutCell(row, c, ' ', kMonitorAttribute);
}

// A plane or level: the number with a leading blank when it is not negative.
std::string SignedText(int v) { return (v < 0 ? "" : " ") + std::to_string(v); }

void PadTo(std::string& s, int column) {
  if (static_cast<int>(s.size()) < column - 1) s.resize(static_cast<size_t>(column - 1), ' ');
}

// The stored name without its padding (codes up to the blank count as padding).
std::string TrimmedName(int slot) {
  std::string name = slot >= 0 && slot <= macros.count ? macros.slots[slot].name : std::string();
  while (!name.empty() && static_cast<unsigned char>(name.back()) <= ' ') name.pop_back();
  return name;
}

// The text still to be scanned: at most 79 characters up to a carriage
// return or line feed, 5 and 8 shown as blanks.
std::string TextStillToScan() {
  std::string out;
  const std::string& text = scan.text;
  for (size_t p = static_cast<size_t>(scan.pos); p < text.size() && out.size() < kScanWidth; p++) {
    const unsigned char c = static_cast<unsigned char>(text[p]);
    if (c == 13 || c == 10) break;
    out.push_back(c == 5 || c == 8 ? ' ' : static_cast<char>(c));
  }
  return out;
}

void ShowOnScreen() {
  for (int row = kMonitorTop; row <= kScreenRows; row++) ClearRow(row);

  std::string name = TrimmedName(macros.current);
  if (name.size() > kNameShown) name.erase(0, name.size() - kNameShown);
  PutText(kPositionRow, 1, FormatNumber(macros.current) + FormatNumber(scan.line) + "/" +
                               FormatNumber(scan.col) + name);

  const std::string cell = SignedText(core.plane) + "," + SignedText(PlaneLevel(core.plane)) + "): ";
  std::string numbers = "@#(" + cell + FormatNumber(core.acc);
  PadTo(numbers, kSpaceColumn);
  numbers += "$ space : " + FormatNumber(MonitorStringSpace());
  PadTo(numbers, kStackColumn);
  numbers += " Stack left:" + FormatNumber(MonitorStackLeft());
  PutText(kNumberRow, 1, numbers);

  std::string strings = "@$(" + cell;
  const int room = kScanWidth - (static_cast<int>(strings.size()) + 1);
  strings.append(core.accStr, 0, room > 0 ? static_cast<size_t>(room) : 0);
  PutText(kStringRow, 1, strings);

  PutText(kScanRow, 1, TextStillToScan());
}

void PrintMonitor() {
  std::string name = macros.current >= 0 && macros.current <= macros.count
                         ? macros.slots[macros.current].name : std::string();
  for (char& c : name)
    if (c == 0) c = ' ';  // slot 0's name field is never set
  PrnText(FormatNumber(macros.current) + " :" + name + FormatNumber(scan.line) + "," +
          FormatNumber(scan.col));
  PrnLineEnd();
  const std::string cell = FormatNumber(core.plane) + "," + FormatNumber(PlaneLevel(core.plane)) + "): ";
  PrnText("@#(" + cell + FormatNumber(core.acc));
  PrnLineEnd();
  PrnText("@$(" + cell + core.accStr.str());
  PrnLineEnd();
  // No line end: the next monitor print goes on on the same printer line.
  PrnText(TextStillToScan());
}

void MonitorDisplay() {
  SkipBlanks();
  if (monitorOutput == 1) {
    ShowOnScreen();
  } else {
    PrintMonitor();
  }
  StepMenuOrPause();
}

// ---- the working view ------------------------------------------------------------
// What the step menu takes over and gives back: the working cursor, the
// colours and the window.
struct WorkingView {
  bool saved = false;
  bool screen = false;  // the monitor window was open when the view was saved
  int row = 1, col = 1, fg = 7, bg = 0;
  int top = 1, left = 1, bottom = kScreenRows, right = kScreenCols;
};

void SaveView(WorkingView& v) {
  v.saved = true;
  v.screen = monitorOutput == 1;
  v.row = ConCursorRow();
  v.col = ConCursorCol();
  v.fg = ConForeground();
  v.bg = ConBackground();
  ConGetWindow(v.top, v.left, v.bottom, v.right);
}

void RestoreView(WorkingView& v) {
  if (!v.saved) return;
  v.saved = false;
  if (monitorOutput == 1) {
    ConSetWindow(1, 1, kWorkingBottom, kScreenCols);
  } else if (v.screen) {
    ConSetWindow(1, 1, kScreenRows, kScreenCols);  // a typed line closed the monitor
  } else {
    ConSetWindow(v.top, v.left, v.bottom, v.right);
  }
  ConSetColors(v.fg, v.bg);
  ConSetCursor(v.row, v.col);
}

void SelectMonitorWindow() {
  ConSetWindow(kMonitorTop, 1, kScreenRows, kScreenCols);
  ConSetColors(7, 0);
}

// ---- the step command ------------------------------------------------------------
// The evaluation state of the interrupted macro that a typed line could
// disturb: the current cell's pending work, the stacks of saved state, the
// open loops and the scanner's token state.
struct InterruptedState {
  int cellIndex = 0;
  const Cell* grid = nullptr;
  size_t gridSize = 0;
  Cell cell;
  int receivingCell = 0, argReadPos = 0;
  bool valueAppended = false, lastAppendedHasNumber = false;
  double lastAppendedNumber = 0;
  std::string planeStack, accStack, heldStack, argNestStack;
  int loopDepth = 0, loopTop = 0, loopCell = 0;
  Scanner scanner;
  int nesting = 0;
  bool deleteMode = false;
  double num = 0;
  std::string str;
  int vtype = 0;

  void Save() {
    cellIndex = core.cell;
    grid = core.cells.data();
    gridSize = core.cells.size();
    cell = CurrentCell();
    receivingCell = core.receivingCell;
    argReadPos = core.argReadPos;
    valueAppended = core.valueAppended;
    lastAppendedHasNumber = core.lastAppendedHasNumber;
    lastAppendedNumber = core.lastAppendedNumber;
    planeStack = core.planeStack;
    accStack = core.accStack;
    heldStack = core.heldStack;
    argNestStack = core.argNestStack;
    loopDepth = core.loopDepth;
    loopTop = core.loopTop;
    loopCell = core.loopCell;
    scanner = scan;
    scanner.text.clear();
    nesting = core.nesting;
    deleteMode = vars.deleteMode;
  }

  void SaveRegisters() {
    num = core.num;
    str = core.str;
    vtype = core.vtype;
  }

  void RestoreRegisters() {
    core.num = num;
    core.str = std::move(str);
    core.vtype = vtype;
  }

  // The typed line runs like a line of its own in the current cell: with its
  // accumulators, but none of its pending targets, waits, holds or output.
  static void ClearPendingWork() {
    Cell& c = CurrentCell();
    Cell fresh;
    fresh.acc = c.acc;
    fresh.accStr.swap(c.accStr);
    c = std::move(fresh);
  }

  // After a transfer reached the step command (instead of the driver).
  void RestoreDriverState() {
    core.nesting = nesting;
    scan.skipEcho = scanner.skipEcho;
    vars.deleteMode = deleteMode;
  }

  void RestoreEvaluation() {
    if (core.cells.data() == grid && core.cells.size() == gridSize && CellExists(cellIndex)) {
      Cell& c = CellAt(cellIndex);
      double acc = c.acc;
      SharedText accStr = std::move(c.accStr);
      c = cell;
      c.acc = acc;
      c.accStr = std::move(accStr);
    }
    core.receivingCell = receivingCell;
    core.argReadPos = argReadPos;
    core.valueAppended = valueAppended;
    core.lastAppendedHasNumber = lastAppendedHasNumber;
    core.lastAppendedNumber = lastAppendedNumber;
    core.planeStack = planeStack;
    core.accStack = accStack;
    core.heldStack = heldStack;
    core.argNestStack = argNestStack;
    if (core.loopDepth == loopDepth) {
      core.loopTop = loopTop;
      core.loopCell = loopCell;
    }
  }

  // The scanner's token state; text, position and counters come back with
  // the return record, the echo setting stays as the typed line left it.
  void RestoreScanner() {
    scan.cur = scanner.cur;
    scan.suffix = scanner.suffix;
    scan.braceDepth = scanner.braceDepth;
    scan.bracketDepth = scanner.bracketDepth;
    scan.tokStart = scanner.tokStart;
    scan.tokLen = scanner.tokLen;
    scan.skipEcho = scanner.skipEcho;
    scan.prevLine = scanner.prevLine;
    scan.prevCol = scanner.prevCol;
  }
};

// The console entered from a step unwinds every evaluation in progress: a
// SHOW or PRINT waiting for its argument is gone, and its output mode must
// not swallow what the console's lines show.
void ForgetUnwoundOutput() {
  ClearOutputModes();
}

// Runs the typed line nested inside the macro's step. Its end and its abort
// report come back here; Quit, I Mode and the end of the program go on to
// the top-level driver. The macro's calls are set aside while the line runs,
// so that nothing the line does can return into them.
void RunStepLine(const std::string& line, InterruptedState& state) {
  macros.current = 0;
  SetScannerText(line + " ");
  std::string outerCalls;
  outerCalls.swap(macros.returnStack);
  InterruptedState::ClearPendingWork();
  quitRequested = false;
  bool handBack = true;
  try {
    for (;;) TokenLoop();
  } catch (const ControlTransfer& t) {
    state.RestoreDriverState();
    switch (t.kind) {
      case TransferKind::LineEnd:
        break;
      case TransferKind::RunEnd:
        handBack = false;  // the text that ran out is in its slot already
        break;
      case TransferKind::Abort:
        if (!quitRequested) break;
        [[fallthrough]];
      case TransferKind::EnterConsole:
        // The macro's calls go back under whatever the line left, so that
        // Quit at the console (or a later end of text) comes back to them.
        quitRequested = false;
        macros.returnStack.insert(0, outerCalls);
        commandFromStep = false;
        state.RestoreEvaluation();
        if (t.kind == TransferKind::EnterConsole) ForgetUnwoundOutput();
        throw;
      case TransferKind::ProgramEnd:
        throw;
    }
  }
  if (handBack) HandBackRunningText();
  macros.returnStack = std::move(outerCalls);
}

// The step command of Cmd,Go and Cmd. Returns true when a line ran (the
// working view has been given back then).
bool StepCommand(WorkingView& view) {
  InterruptedState state;
  state.Save();
  PushReturnRecord();
  HandBackRunningText();
  state.SaveRegisters();

  ClearRow(kScanRow);
  ClearRow(kMenuRow);
  ConSetCursor(kScanRow, 1);
  OutText("->");
  const std::string line = ConLineInput();
  CaptureLine(line);
  if (ConCursorCol() != 1) OutLineEnd();

  const bool ran = !line.empty();
  if (ran) {
    commandFromStep = true;
    RestoreView(view);
    RunStepLine(line, state);
  }
  // The resume step: the macro is current again at its saved position.
  commandFromStep = false;
  PopReturnRecord();
  state.RestoreRegisters();
  state.RestoreEvaluation();
  state.RestoreScanner();
  return ran;
}

// ---- the step menu ------------------------------------------------------------------
void Beep() { ConBell(); }

// The browser with the stepped macro's text in its slot, so that what the
// browser shows and edits is the slot; the macro is taken up again at its
// position afterwards (or, when the browser removed it, its caller is).
void BrowseFromStep() {
  if (macros.current == 0) {
    Browse();
    return;
  }
  PushReturnRecord();
  HandBackRunningText();
  macros.current = 0;
  Browse();
  // Macro 0 edited in the browser went into the idle scanner.
  if (!scan.text.empty()) HandBackRunningText();
  PopReturnRecord();
}

// Gives the working view back when the menu is left by a transfer.
struct ViewGuard {
  WorkingView& view;
  ~ViewGuard() {
    if (!view.saved) return;
    ClearRow(kMenuRow);
    RestoreView(view);
  }
};

void StepMenu() {
  WorkingView view;
  ViewGuard guard{view};
  for (;;) {
    // The working view is saved once per opening of the menu.
    if (!view.saved) SaveView(view);
    if (monitorOutput == 1) SelectMonitorWindow();
    ConSetCursor(kMenuRow, 1);
    ConSetColors(7, 0);
    ShowFKeyMenu(kStepMenu);
    stayInStepMenu = false;
    const int key = KeyRead();
    switch (key) {
      case kKeyCtrlC:
      case kKeyEsc:
      case kKeyF10:  // Quit
        ClearRow(kMenuRow);
        RestoreView(view);
        quitRequested = true;
        AbortReport();
      case kKeyF2:  // Cmd,Go
      case kKeyF3:  // Cmd
        // A typed line is not stepped into another typed line.
        if (macros.current == 0 || commandFromStep) {
          Beep();
          break;
        }
        {
          // Cmd comes back to this menu whatever the menus of the typed
          // line did with the flag.
          const bool stay = key == kKeyF3;
          // Back in the menu after a line ran, the window shows the macro
          // again rather than the last step of the line.
          if (StepCommand(view) && stay && monitorOutput == 1) ShowOnScreen();
          stayInStepMenu = stay;
        }
        break;
      case kKeyF5:  // I Mode
        if (interactive) {
          Beep();
          break;
        }
        ClearRow(kMenuRow);
        RestoreView(view);
        singleStep = false;
        ForgetUnwoundOutput();
        EnterConsoleFromRunningText();
      case kKeyF6:  // Os Cmd
        ClearRow(kScanRow);
        ClearRow(kMenuRow);
        ConSetCursor(kScanRow, 1);
        OsCommandPrompt();
        if (ConCursorCol() != 1) OutLineEnd();
        stayInStepMenu = true;
        break;
      case kKeyF7:  // Browse
        BrowseFromStep();
        if (monitorOutput == 1) ShowOnScreen();
        stayInStepMenu = true;
        break;
      default:  // Go, and every other key
        break;
    }
    if (!stayInStepMenu) break;
  }
  ClearRow(kMenuRow);
  RestoreView(view);
}

// ---- the timed step pause ------------------------------------------------------------
void TimedStepPause() {
  const double length = stepDelay == 0 ? 1.0 : stepDelay;
  if (!(length > 0)) return;
  FrontEndFlush();
  const double began = ClockSteadySeconds();
  const double start = ClockSecondsSinceMidnight();
  const double end = start + length;
  bool pastMidnight = false;
  for (;;) {
    const double now = ClockSecondsSinceMidnight();
    if (now < start) pastMidnight = true;
    if (pastMidnight ? now >= length : now >= end) return;
    // A clock that jumps cannot hold the pause up much beyond its length.
    const double elapsed = ClockSteadySeconds() - began;
    if (elapsed >= length + 1) return;
    // One of the polls a running line makes on its own: only a key that
    // is already waiting opens the menu, never the next one of a pipe.
    if (KeyPollWaiting() >= 0) {
      KeyFlush();
      StepMenu();
      return;
    }
    ClockSleepBetweenLooks((pastMidnight ? length : end) - now, 0.002);
  }
}

// ---- the hook ------------------------------------------------------------------------
// The break key poll: in terminal mode it reads the terminal, so it is made
// at most once per millisecond.
bool BreakKeyWaiting() {
  if (TerminalMode()) {
    const double now = ClockSteadySeconds();
    if (now - lastBreakPoll < 0.001) return false;
    lastBreakPoll = now;
  }
  return KeyPollWaiting() >= 0;
}

// The monitor shown once for a key pressed while nothing is shown.
struct OneOffDisplay {
  OneOffDisplay() {
    monitorOutput = 1;
    SplitMonitorScreen();
  }
  ~OneOffDisplay() {
    monitorOutput = 0;
    CloseMonitorWindow();
  }
};

void MonitorHook() {
  if (monitorOutput != 0) {
    MonitorDisplay();
    return;
  }
  if (breakKeyEnabled && BreakKeyWaiting()) {
    OneOffDisplay once;
    MonitorDisplay();
  }
}
}  // namespace

int MonitorStringSpace() { return static_cast<int>(kMaxString - core.accStr.size()); }

int MonitorStackLeft() {
  const size_t used = macros.returnStack.size();
  return used < kMaxString ? static_cast<int>(kMaxString - used) : 0;
}

void StepMenuOrPause() {
  if (singleStep) {
    StepMenu();
  } else {
    TimedStepPause();
  }
}

void SplitMonitorScreen() {
  if (ConCursorRow() > kWorkingBottom) ConSetCursor(kWorkingBottom, 1);
  const int row = ConCursorRow(), col = ConCursorCol();
  ConSetWindow(1, 1, kWorkingBottom, kScreenCols);
  ConSetColors(ConForeground() & 31, ConBackground() & 7);
  ConSetCursor(row, col);
}

void CloseMonitorWindow() {
  const int row = ConCursorRow(), col = ConCursorCol();
  for (int r = kMonitorTop; r <= kScreenRows; r++) ClearRow(r);
  ConSetWindow(1, 1, kScreenRows, kScreenCols);
  ConSetCursor(row, col);
}

void InstallMonitor() {
  SetMonitorHook(MonitorHook);
  hooks.afterTrace = StepMenuOrPause;
}

