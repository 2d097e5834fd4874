#include "core/driver.h"

#include "core/flow.h"
#include "core/output.h"
#include "core/scanner.h"
#include "core/state.h"
#include "macros/macros.h"
#include "variables/variables.h"

bool interactive = false;
bool commandLineMode = false;

namespace {
bool breakOn = true;
}

bool BreakEnabled() { return breakOn; }
void SetBreakEnabled(bool on) { breakOn = on; }

void ThrowTransfer(TransferKind kind, int status) { throw ControlTransfer{kind, status}; }

void Fail(std::string_view message) {
  OutMessage(message);
  AbortReport();
}

void AfterTransfer() {
  scan.skipEcho = false;
  core.nesting = 0;
  vars.deleteMode = false;
}

TransferKind RunTypedLine(const std::string& line) {
  if (macros.current != 0) HandBackRunningText();
  macros.current = 0;
  scan.text = line;
  scan.text.push_back(' ');
  scan.pos = 0;
  scan.line = 0;
  scan.col = 0;
  try {
    // A return from the token loop with nothing waiting at the top of the
    // line goes on with the next token.
    for (;;) TokenLoop();
  } catch (const ControlTransfer& t) {
    AfterTransfer();
    return t.kind;
  }
}
