// The evaluation trace: values read and assignments made, shown in the
// monitor window (row 23) or sent to the printer while the monitor is on.
#pragma once
#include <string>
#include <string_view>

#include "core/context.h"

// The monitor window's rows: the working window ends above it; a trace line
// is written on its row 23.
constexpr int kMonitorTop = 20;
constexpr int kWorkingBottom = 19;
constexpr int kTraceRow = 23;

void TraceNumber(double v);
void TraceString(std::string_view s);
// A value of both types: the string trace, then the numeric one.
void TraceValue();
// After an assignment: the target's display name, ": ", then the number or
// the string.
void TraceAssignmentNumber(std::string_view name, double v);
void TraceAssignmentString(std::string_view name, std::string_view s);
