// Runs typed lines in-process from a clean interpreter and captures what
// they write to the screen.
#pragma once
#include <string>

#include "core/driver.h"
#include "core/output.h"
#include "core/startup.h"
#include "core/state.h"
#include "platform/console.h"

struct Interp {
  std::string out;
  Interp() {
    ResetInterpreter();
    ConSetWindow(1, 1, kScreenRows, kScreenCols);
    ConClearWindow();
    outputCapture = &out;
  }
  ~Interp() { outputCapture = nullptr; }
  // Runs one line (as typed at the console) and returns its screen output.
  std::string Run(const std::string& line) {
    out.clear();
    last = RunTypedLine(line);
    return out;
  }
  TransferKind last = TransferKind::LineEnd;
};
