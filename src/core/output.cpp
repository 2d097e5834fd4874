#include "core/output.h"

#include "core/numtext.h"
#include "platform/console.h"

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
  OutText(text);
  OutLineEnd();
}

void PrnText(std::string_view text) { PrinterWrite(text); }
void PrnLineEnd() { PrinterWriteLineEnd(); }
