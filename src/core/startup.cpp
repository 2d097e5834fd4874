/*
 * Puts the interpreter into a fresh state, reads the command line and chooses between a batch run
 * and the console. The command line goes through the same scanner as macro text: items starting
 * with '/' run as options, others load macro files. If slot 1 then has a name and interactive is
 * off, that macro runs; otherwise the banner and console loop follow. Control transfers are
 * exceptions, caught in each phase and turned into a result or exit status.
 */
#include "core/startup.h"

#include "console/console.h"
#include "core/blocks.h"
#include "core/dispatch.h"
#include "core/driver.h"
#include "core/flow.h"
#include "core/literals.h"
#include "core/operators.h"
#include "core/output.h"
#include "core/scanner.h"
#include "core/state.h"
#include "core/words.h"
#include "macros/macros.h"
#include "macros/options.h"
#include "platform/console.h"
#include "streams/streams.h"
#include "variables/variables.h"
#include "words/families.h"

namespace {
bool actionsInstalled = false;

void InstallActions() {
  InstallCoreActions();
  InstallReferenceActions();
  InstallLiteralActions();
  InstallOperatorActions();
  InstallBlockActions();
  InstallVariableActions();
  InstallMacroActions();
  InstallWordActions();
  InstallArithWords();
  InstallOutputWords();
  InstallSystemWords();
  InstallVariableWords();
  InstallMacroWords();
  InstallMacroControlWords();
  InstallAssignmentActions();
  InstallStreamActions();
  InstallFileWords();
  actionsInstalled = true;
}

// The status travels in the transfer; the catch blocks in RunBatch and QzMain return it.
[[noreturn]] void EndProgram(int status) { ThrowTransfer(TransferKind::ProgramEnd, status); }

// A command-line item that is not an option: a macro file name. The first
// goes into slot 1, later ones into the first free slot.
void CommandLineName(int first) {
  // The caller has already taken the first character, so it joins the name without a name-end
  // test.
  std::string name(1, static_cast<char>(first));
  while (!IsNameEnd(PeekChar())) name.push_back(static_cast<char>(TakeChar()));
  macros.lowestUserSlot = 1;
  // A first name byte below '!' (a blank or nul) marks slot 1 as empty; QzMain uses the same test.
  int slot = static_cast<unsigned char>(macros.slots[1].name[0]) < '!' ? 1 : FindFreeMacro();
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
    // Only an Abort makes the start fail. Other transfers just end the reading, and QzMain goes
    // on.
    ok = t.kind != TransferKind::Abort;
  }
  // Still 2 means nothing lowered the limit during reading, so slot 1 is opened to the user now.
  if (macros.lowestUserSlot == 2) macros.lowestUserSlot = 1;
  commandLineMode = false;
  SetScannerText("");
  return ok;
}

int RunBatch() {
  try {
    RunMacroFromTop(1);
  } catch (const ControlTransfer& t) {
    AfterTransfer();
    // An abort gives status 1 and ProgramEnd its own status; other transfers fall through to 0.
    if (t.kind == TransferKind::Abort) return 1;
    if (t.kind == TransferKind::ProgramEnd) return t.status;
  }
  return 0;
}
}  // namespace

void ResetInterpreter() {
  // The action tables are filled once per process, while the state below is rebuilt on each call.
  if (!actionsInstalled) InstallActions();
  ResetCoreState();
  CreateMacroTable(64);
  CreateAllVarTables(128);
  scan = Scanner{};
  ResetRandom();
  ResetOutputWords();
  InitStreams(16, 64, 15);
  ResetOptions();
  interactive = false;
  commandLineMode = false;
  SetBreakEnabled(true);
}

int QzMain(const std::string& commandLine) {
  ResetInterpreter();
  SetKeysExhaustedHandler(EndProgram);
  if (!commandLine.empty() && !ReadCommandLine(commandLine)) return 1;
  // Must be read after the command line, which may have loaded slot 1 or changed interactive.
  const bool named = static_cast<unsigned char>(macros.slots[1].name[0]) >= '!';
  if (named && !interactive) return RunBatch();
  try {
    ShowBanner();
    interactive = true;
    return ConsoleLoop();
  } catch (const ControlTransfer& t) {
    AfterTransfer();
    return t.kind == TransferKind::ProgramEnd ? t.status : 0;
  }
}
