#include "console/capture.h"

#include "core/driver.h"

void CaptureOption() { Fail("Not available yet: capture"); }
void CaptureLine(const std::string&) {}
void CaptureToggle() { Fail("Not available yet: capture"); }
