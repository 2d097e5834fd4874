#include "core/driver.h"

#include "core/flow.h"
#include "core/hooks.h"
#include "core/output.h"
#include "core/scanner.h"
#include "core/state.h"
#include "platform/dos.h"

bool BreakEnabled() { return DosBreakState(0, 0) != 0; }
void SetBreakEnabled(bool on) { DosBreakState(1, on ? 1 : 0); }

void AbortReport() {
  // Before start-up has filled the hooks there is no macro to report on.
  if (hooks.abortReport) hooks.abortReport();
  ThrowTransfer(TransferKind::Abort);
}

void EndOfTextStep(bool ranPast) { hooks.endOfText(ranPast); }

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

// An echo run that the end of its text cut off ("SHOW 1," at the end of a
// line) leaves the echo on in its cell, and every later SHOW there would
// only continue it, silently. The number-format switches (SF) stay.
void EndCutOffEchoes() {
  ClearOutputModes(kOutputFormBits);
}

void RunLineAsMacro0(const std::string& line) {
  if (macros.current != 0) hooks.handBackRunningText();
  macros.current = 0;
  std::string text;
  text.reserve(line.size() + 1);
  text.append(line);
  text.push_back(' ');
  SetScannerText(std::move(text));
  // A return from the token loop with nothing waiting at the top of the
  // line goes on with the next token.
  for (;;) TokenLoop();
}

TransferKind RunTypedLine(const std::string& line) {
  try {
    RunLineAsMacro0(line);
  } catch (const ControlTransfer& t) {
    AfterTransfer();
    if (t.kind == TransferKind::LineEnd || t.kind == TransferKind::RunEnd) EndCutOffEchoes();
    return t.kind;
  }
}
