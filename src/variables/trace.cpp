#include "variables/trace.h"

#include "core/hooks.h"
#include "core/numtext.h"
#include "core/output.h"
#include "core/state.h"
#include "platform/console.h"
#include "platform/frontend.h"

namespace {

// One trace line in the monitor window, cut before column 80, blank to
// column 79; the working window, colours and cursor come back afterwards.
void ScreenLine(std::string_view text) {
  const int row = ConCursorRow(), col = ConCursorCol();
  const int fg = ConForeground(), bg = ConBackground();
  const bool transcript = ConTranscriptOn();
  ConSetTranscript(false);
  ConSetWindow(kMonitorTop, 1, kScreenRows, kScreenCols);
  ConSetColors(7, 0);
  ConSetCursor(kTraceRow, 1);
  std::string line(text.substr(0, text.size() < 79 ? text.size() : 79));
  line.resize(79, ' ');
  ConWriteText(line);
  ConSetWindow(1, 1, kWorkingBottom, kScreenCols);
  ConSetColors(fg & 31, bg & 7);
  ConSetCursor(row, col);
  ConSetTranscript(transcript);
  hooks.afterTrace();
}

void Emit(const std::string& text) {
  // 1 selects the screen; other values go to the printer, 0 having been ruled out by the callers.
  if (monitorOutput == 1) {
    ScreenLine(text);
  } else {
    PrnText(text);
    PrnLineEnd();
  }
}
}  // namespace

void WriteTraceNumber(double v) {
  Emit("EEV#: " + FormatNumber(v));
}

void WriteTraceString(std::string_view s) {
  Emit("EEV$: " + std::string(s));
}

void WriteTraceValue() {
  // Each part checks again: the step after the first may end the trace.
  if (core.vtype & kTypeString) TraceString(core.str);
  if (core.vtype & kTypeNumber) TraceNumber(core.num);
}

void WriteTraceAssignmentNumber(std::string_view name, double v) {
  Emit(std::string(name) + ": " + FormatNumber(v));
}

void WriteTraceAssignmentString(std::string_view name, std::string_view s) {
  Emit(std::string(name) + ": " + std::string(s));
}
