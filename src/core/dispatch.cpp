// The remaining entries of the first-character table: the end of the text and
// the characters whose actions belong to references (variables, cells,
// macros, streams, options) and labels.
#include "core/dispatch.h"

#include "core/driver.h"
#include "core/literals.h"
#include "core/operators.h"
#include "core/scanner.h"
#include "core/state.h"

namespace {
Flow EndOfText(int) {
  EndOfTextStep(true);
  return Flow::Next;
}

[[noreturn]] void NotYet(const char* what) {
  std::string msg = "Not available yet: ";
  msg += what;
  Fail(msg);
}

Flow Dollar(int) {
  if (PeekChar() > 32) NotYet("string variables");
  return StringPrefix();
}

Flow Dot(int) {
  int c = PeekChar();
  if (c >= '0' && c <= '9') return DecimalNumberFrom('.');
  NotYet("single and double variables");
}

Flow Slash(int) {
  int c = PeekChar();
  if (c == '/' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) NotYet("option commands");
  return DivideOperator();
}

Flow Colon(int) {
  if (PeekChar() == '>') {
    // A label passed in normal execution: its token is read and execution goes on.
    TakeChar();
    int c = PeekChar();
    if (c > 32) {
      NameToken();
      return Flow::Next;
    }
    NextTerm();
    return ValueProduced();
  }
  NotYet("macro and stream references");
}

Flow At(int) { NotYet("cell variables"); }
Flow Underscore(int) { NotYet("integer variables"); }
}  // namespace

void InstallReferenceActions() {
  dispatchTable[0] = EndOfText;
  SetAction('$', Dollar);
  SetAction('.', Dot);
  SetAction('/', Slash);
  SetAction(':', Colon);
  SetAction('@', At);
  SetAction('_', Underscore);
}
