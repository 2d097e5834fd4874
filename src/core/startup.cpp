#include "core/startup.h"

#include "console/console.h"
#include "core/blocks.h"
#include "core/dispatch.h"
#include "core/driver.h"
#include "core/flow.h"
#include "core/literals.h"
#include "core/output.h"
#include "core/operators.h"
#include "core/scanner.h"
#include "core/state.h"
#include "core/words.h"
#include "macros/macros.h"
#include "platform/console.h"
#include "words/families.h"

namespace {
bool actionsInstalled = false;

void InstallActions() {
  InstallCoreActions();
  InstallReferenceActions();
  InstallLiteralActions();
  InstallOperatorActions();
  InstallBlockActions();
  InstallWordActions();
  InstallArithWords();
  InstallOutputWords();
  InstallSystemWords();
  actionsInstalled = true;
}
}  // namespace

void ResetInterpreter() {
  if (!actionsInstalled) InstallActions();
  ResetCoreState();
  CreateMacroTable(64);
  scan = Scanner{};
  ResetRandom();
  ResetOutputWords();
  interactive = false;
  commandLineMode = false;
  SetBreakEnabled(true);
}

int QzMain(const std::string& commandLine) {
  ResetInterpreter();
  if (!commandLine.empty()) {
    OutMessage("Not available yet: command-line items");
    return 1;
  }
  ShowBanner();
  interactive = true;
  return ConsoleLoop();
}
