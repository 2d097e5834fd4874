#include "core/output.h"

#include "core/driver.h"
#include "core/numtext.h"
#include "platform/console.h"
#include "platform/frontend.h"
#include "platform/printer.h"

std::string* outputCapture = nullptr;

void OutChar(unsigned char c) {
  if (outputCapture) outputCapture->push_back(static_cast<char>(c));
  ConWriteChar(c);
}

void OutText(std::string_view text) {
  if (outputCapture) outputCapture->append(text);
  ConWriteText(text);
}

void OutLineEnd() {
  if (outputCapture) outputCapture->push_back('\n');
  ConWriteLineEnd();
}

void OutNumber(double v) {
  thread_local std::string buf;
  buf.clear();
  AppendFormattedNumber(buf, v);
  OutText(buf);
}

void OutMessage(std::string_view text) {
  if (ConCursorCol() != 1) OutLineEnd();
  ConSetErrorCopy(true);
  OutText(text);
  OutLineEnd();
  ConSetErrorCopy(false);
}

namespace {
// Printer output that could not be written ends the line, once.
void CheckPrinter() {
  std::string message;
  if (PrinterTakeError(message)) Fail(message);
}
}  // namespace

void PrnText(std::string_view text) {
  PrinterWrite(text);
  CheckPrinter();
}
void PrnLineEnd() {
  PrinterWriteLineEnd();
  CheckPrinter();
}
