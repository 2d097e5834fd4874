#include "app/startup.h"

#include <string>
#include <vector>

#include "console/browser.h"
#include "console/capture.h"
#include "console/console.h"
#include "console/monitor.h"
#include "console/options.h"
#include "core/blocks.h"
#include "core/dispatch.h"
#include "core/driver.h"
#include "core/flow.h"
#include "core/fused.h"
#include "core/literals.h"
#include "core/operators.h"
#include "core/output.h"
#include "core/scanner.h"
#include "core/state.h"
#include "core/words.h"
#include "macros/macros.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/dos.h"
#include "platform/frontend.h"
#include "streams/streams.h"
#include "variables/variables.h"
#include "words/families.h"

void FinishProgram();

namespace {
bool actionsInstalled = false;
std::string startupError;
// The command line's macros whose files do not exist. For a batch run they
// are mistyped names, not one-blank macros: each is reported and none runs.
std::vector<std::string> missingMacros;

void InstallActions() {
  InstallWordTable(WordFamilies());
  InstallCoreActions();
  InstallReferenceActions();
  InstallLiteralActions();
  InstallOperatorActions();
  InstallBlockActions();
  InstallVariableActions();
  InstallMacroActions();
  InstallWordActions();
  InstallOutputWords();
  InstallSystemWords();
  InstallDateTimeWords();
  InstallMonitor();
  InstallOptions();
  InstallAssignmentActions();
  InstallStreamActions();
  InstallDosWords();
  InstallFusedPaths();
  InstallFileWordValues();
  InstallArithWordValues();
  actionsInstalled = true;
}

[[noreturn]] void EndProgram(int status) { ThrowTransfer(TransferKind::ProgramEnd, status); }

// A command-line item that is not an option: a macro file name. The first
// goes into slot 1, later ones into the first free slot.
void CommandLineName(int first) {
  std::string name(1, static_cast<char>(first));
  while (!IsNameEnd(PeekChar())) name.push_back(static_cast<char>(TakeChar()));
  macros.lowestUserSlot = 1;
  int slot = static_cast<unsigned char>(macros.slots[1].name[0]) < '!' ? 1 : FindFreeMacro();
  if (DosAttributes(name, 0, 0) >= 256) missingMacros.push_back(name);
  LoadMacroFile(name, slot);
}

// Reads the command line; returns false when it ended through the abort report.
bool ReadCommandLine(const std::string& commandLine) {
  commandLineMode = true;
  macros.lowestUserSlot = 2;
  SetScannerText(commandLine + " ");
  bool ok = true;
  try {
    while (!AtEnd()) {
      int c = TakeChar();
      if (c <= 32) continue;
      if (c == '/') {
        RunOption();
        continue;
      }
      CommandLineName(c);
    }
  } catch (const ControlTransfer& t) {
    AfterTransfer();
    ok = t.kind != TransferKind::Abort;
  }
  if (macros.lowestUserSlot == 2) macros.lowestUserSlot = 1;
  commandLineMode = false;
  SetScannerText("");
  return ok;
}

// What the top-level driver runs next.
enum class Mode { Batch, Console, Resume };

// The one top-level driver: every control transfer of a run ends here, and
// the driver decides what runs next, so no native stack grows from line to
// line, macro to macro, or across Quit and I Mode.
int Drive(Mode mode) {
  for (;;) {
    try {
      switch (mode) {
        case Mode::Batch:
          RunMacroFromTop(1);
          break;
        case Mode::Resume:
          for (;;) TokenLoop();
        case Mode::Console:
          for (;;) {
            PassEnd end = ConsolePass();
            if (end == PassEnd::Quit) return 0;
            if (end == PassEnd::ResumeMacro) {
              FrontEndKeepScreenAtEnd(true);  // a batch run again, unless it enters the console
              mode = Mode::Resume;
              PopReturnRecord();
              break;
            }
          }
          break;
      }
    } catch (const ControlTransfer& t) {
      AfterTransfer();
      switch (t.kind) {
        case TransferKind::ProgramEnd:
          return t.status;
        case TransferKind::EnterConsole:
          FrontEndKeepScreenAtEnd(false);
          mode = Mode::Console;
          continue;
        case TransferKind::Abort:
          if (!interactive) return 1;
          mode = Mode::Console;
          continue;
        case TransferKind::LineEnd:
        case TransferKind::RunEnd:
          EndCutOffEchoes();
          if (!interactive) return 0;
          mode = Mode::Console;
          continue;
      }
    }
  }
}
}  // namespace

std::vector<WordFamily> WordFamilies() {
  return {ArithWords(), OutputWords(), SystemWords(), DateTimeWords(), StackWords(),
          ScreenWords(), StringWords(), DosWords(), EditingWords(), FileWords(),
          VariableWords(), MacroWords(), MacroControlWords(), ConsoleWords(), BrowserWords()};
}

void ResetInterpreter() {
  if (!actionsInstalled) InstallActions();
  // Every piece of the context back to its start-up value at once; then
  // the tables of their start-up sizes.
  interp = Interpreter{};
  CreateGrid(1, 16);
  CreateLoopStack(16);
  CreateMacroTable(64);
  CreateAllVarTables(128);
  InitStreams(16, 64, 15);
  ResetOptions();
  SetBreakEnabled(true);
  ClockResetOffset();
}

// At the end of the program every file is closed and buffered output written.
void FinishProgram() {
  FrontEndFlush();
}

const std::string& QzMainError() { return startupError; }

int QzMain(const std::string& commandLine) {
  ResetInterpreter();
  startupError.clear();
  missingMacros.clear();
  // The colours are those of the screen under the cursor at start-up.
  const int attribute = (ConReadCell(ConCursorRow(), ConCursorCol()) >> 8) & 0xFF;
  ConSetColors(attribute & 15, (attribute & 240) / 16);
  SetKeysExhaustedHandler(EndProgram);
  FrontEndSetMacroRunning(true);  // until the prompt waits
  int status;
  try {
    if (!commandLine.empty() && !ReadCommandLine(commandLine) && !interactive) return 1;
    const bool named = static_cast<unsigned char>(macros.slots[1].name[0]) >= '!';
    if (named && !interactive && !missingMacros.empty()) {
      for (std::string& name : missingMacros) {
        for (char& c : name)
          if (c == '\\') c = '/';
        if (!startupError.empty()) startupError.push_back('\n');
        startupError += "cannot find the macro file " + name;
      }
      status = 2;
    } else if (named && !interactive) {
      FrontEndKeepScreenAtEnd(true);
      status = Drive(Mode::Batch);
      FrontEndKeepScreenAtEnd(!interactive);
    } else {
      if (named) {
        // The named macro becomes current at its start; Quit resumes it.
        macros.current = 1;
        SetScannerText("");
        std::swap(macros.slots[1].text, scan.text);
      }
      ShowBanner();
      if (named) ConsoleStartupEntry();
      interactive = true;
      status = Drive(Mode::Console);
    }
  } catch (const ControlTransfer& t) {
    status = t.kind == TransferKind::ProgramEnd ? t.status : 1;
  }
  FinishProgram();
  return status;
}
