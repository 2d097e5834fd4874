// The end of the text and the '/' of the first-character table; the other
// reference characters are installed by the variable store and macro store.
#include "core/dispatch.h"

#include "core/driver.h"
#include "core/hooks.h"
#include "core/operators.h"
#include "core/scanner.h"

namespace {
Flow EndOfText(int) {
  EndOfTextStep(true);
  return Flow::Next;
}

Flow Slash(int) {
  int c = PeekChar();
  if (c == '/' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) {
    hooks.runOption();
    return Flow::Next;
  }
  return DivideOperator();
}
}  // namespace

void InstallReferenceActions() {
  dispatchTable[0] = EndOfText;
  SetAction('/', Slash);
}
