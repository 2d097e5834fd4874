// The one road of control transfers: the end of a line, the abort report,
// the end of a run and the end of the program all unwind to the top-level
// driver as a ControlTransfer, the only exception the program throws.
#pragma once
#include <string>
#include <string_view>

#include "core/context.h"

enum class TransferKind {
  LineEnd,      // a typed line (macro 0) ran out of text
  Abort,        // the abort report ran
  RunEnd,       // a macro run is over
  ProgramEnd,   // the program ends with `status`
  EnterConsole, // /I in running text: the console takes over
};

struct ControlTransfer {
  TransferKind kind;
  int status;
};

[[noreturn]] void ThrowTransfer(TransferKind kind, int status = 0);
// Prints the message on a line of its own, then the abort report.
[[noreturn]] void Fail(std::string_view message);
// The abort report alone (the macro engine's, through the hook table).
[[noreturn]] void AbortReport();

// BREAK: a waiting Ctrl-C abandons a running line.
bool BreakEnabled();
void SetBreakEnabled(bool on);

// Runs one typed line as macro 0 until it ends (for the console and tests).
// Returns how it ended.
TransferKind RunTypedLine(const std::string& line);
// Runs a typed line as macro 0; it ends through a control transfer.
[[noreturn]] void RunLineAsMacro0(const std::string& line);
// Clears the transient scanning state after a transfer reached the driver.
void AfterTransfer();
// At the end of a line or run: an echo left on by a SHOW or PRINT that the
// end cut off is switched off.
void EndCutOffEchoes();

// The end of the text in the scanner (or ENDMAC): either another text is now
// in the scanner and scanning goes on there (the function returns), or the
// line or run is over (it does not return).
void EndOfTextStep(bool ranPast);
