// The abort report: where execution stood, then the line and every running
// macro are abandoned. Nothing else is reset.
#include "core/driver.h"
#include "core/output.h"
#include "core/scanner.h"
#include "core/state.h"
#include "macros/macros.h"
#include "platform/frontend.h"

void MacroAbortReport() {
  std::string report = "Abort at ln";
  auto number = [&report](double v) {
    report += v < 0 ? "-" : " ";
    report += std::to_string(static_cast<long long>(v < 0 ? -v : v));
    report += ' ';
  };
  number(scan.line);
  report += "col";
  number(scan.col);
  report += "of macro";
  number(macros.current);
  report += ':';
  const int k = macros.current >= 0 && macros.current <= macros.count ? macros.current : 0;
  report += macros.slots[k].name;
  ConSetErrorCopy(true);
  OutText(report);
  OutLineEnd();
  ConSetErrorCopy(false);
  // An echo left on by the abandoned line would make every later SHOW in
  // that cell a silent continuation.
  ClearOutputModes();
  ThrowTransfer(TransferKind::Abort);
}
