// Capture of typed lines: the capture file is an ordinary stream, defined
// under the capture name, written one line per typed line.
#include "console/capture.h"

#include "console/console.h"
#include "console/options.h"
#include "core/driver.h"
#include "core/flow.h"
#include "core/output.h"
#include "core/scanner.h"
#include "core/state.h"
#include "platform/console.h"
#include "platform/cp437.h"
#include "streams/streams.h"

namespace {
CaptureState& capture = interp.capture;

// The mode after the name: a comma and A (or a term giving "A") appends,
// anything else after the comma, or no comma, writes the file anew.
bool AppendMode() {
  if (PeekChar() != ',') return false;
  TakeChar();
  const int c = PeekChar();
  if (c > ' ') {
    TakeChar();
    return c == 'A' || c == 'a';
  }
  NextTerm();
  return (core.vtype & kTypeString) && core.str.size() == 1 &&
         (core.str[0] == 'A' || core.str[0] == 'a');
}

void Open(bool append) {
  if (int n = DefineStream(capture.name, 0, append ? kModeAppend : kModeOutput, "")) OpenOrForget(n);
  capture.on = true;
}

void Close() {
  if (FindStream(capture.name)) CloseStream(0, capture.name);
  capture.on = false;
}

// The capture argument at the scanner position: a file name and its mode.
void CaptureArgument() {
  std::string name = NameArgument();
  if (name.empty()) Fail("Missing file name");
  for (char& ch : name)
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 32);
  capture.name = name;
  Open(AppendMode());
}
}  // namespace

void CaptureOption() {
  if (capture.on) {
    Close();
    return;
  }
  // The blanks stay for the name reader: after a blank it evaluates a
  // quoted name as a string, as every option that takes a file name does.
  int at = 0;
  while (PeekAt(at) >= 0 && PeekAt(at) <= ' ') at++;
  if (PeekAt(at) == '*') {
    SkipBlanks();
    TakeChar();
    if (capture.name.empty()) Fail("No capture file yet");
    Open(true);
    return;
  }
  CaptureArgument();
}

void CaptureToggle() {
  if (capture.on) {
    Close();
    OutText(capture.name + " closed.");
  } else if (capture.name.empty()) {
    OutText("Capture to ->");
    std::string line = ConLineInput();
    if (line.empty()) return;
    line.push_back(' ');
    SetScannerText(line);
    CaptureArgument();
  } else {
    OutText("Capture to " + capture.name);
    Open(true);
  }
  Pause(1.0);
}

void CaptureLine(const std::string& line) {
  if (!capture.on) return;
  const int number = FindStream(capture.name);
  if (number == 0) {
    capture.on = false;  // the stream was closed by other means
    return;
  }
  // The capture file is text for people: UTF-8.
  WriteString(number, Utf8FromText(line), true);
}

