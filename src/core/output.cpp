/*
 * Sends text to the console and, while outputCapture is set, appends the same text there. Numbers
 * and messages are built on the text and line-end functions, so they are captured too. Printer
 * output bypasses the capture and is followed by an error check that can end in Fail. The
 * function-key menu writes screen cells directly and sets the cursor only after the last slot.
 */
#include "core/output.h"

#include "core/driver.h"
#include "core/numtext.h"
#include "platform/clock.h"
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
  // Kept between calls so its capacity is reused; it must be cleared because the formatter
  // appends.
  thread_local std::string buf;
  buf.clear();
  AppendFormattedNumber(buf, v);
  OutText(buf);
}

void OutMessage(std::string_view text) {
  if (ConCursorCol() != 1) OutLineEnd();
  // Switched on after the leading line end, so only the message and its own line end fall under
  // it.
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

void Pause(double seconds) {
  FrontEndFlush();
  ClockSleep(seconds);
}

namespace {
void PutMenuText(int& col, std::string_view text, int fg, int bg) {
  const uint8_t attr = static_cast<uint8_t>((bg & 15) * 16 + (fg & 15));
  const int row = ConCursorRow();
  for (char ch : text) {
    if (col > kScreenCols) break;
    ConPutCell(row, col++, static_cast<unsigned char>(ch), attr);
  }
}
}  // namespace

void ShowFKeyMenu(std::string_view menu) {
  // Drawn into the screen cells directly: the menu is not part of the transcript.
  const int fg = ConForeground() & 15, bg = ConBackground() & 15;
  int col = ConCursorCol();
  for (int k = 1; k <= 10; k++) {
    // Slot k starts at offset 8k - 8: slot 3 takes characters 16 to 21. The size test keeps
    // substr's start inside the text.
    std::string slot = menu.size() >= static_cast<size_t>(8 * k - 7)
                           ? std::string(menu.substr(8 * k - 8, 6)) : std::string();
    slot.resize(6, ' ');
    if (slot == "      ") {
      PutMenuText(col, "       ", fg, bg);
      continue;
    }
    std::string label = k == 1 ? "" : " ";
    // The remainder turns slot 10 into the label '0'.
    label.push_back(static_cast<char>('0' + k % 10));
    PutMenuText(col, label, fg, bg);
    PutMenuText(col, slot, bg, fg);
  }
  ConSetColors(fg, bg);
  // After a full row col is one past the last column, so it is limited here.
  ConSetCursor(ConCursorRow(), col > kScreenCols ? kScreenCols : col);
}
