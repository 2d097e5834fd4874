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

// Each writes its line only while TraceOn(); the test is made at the call,
// so that the token loop pays no call while the monitor is off.
void WriteTraceNumber(double v);
void WriteTraceString(std::string_view s);
void WriteTraceValue();
void WriteTraceAssignmentNumber(std::string_view name, double v);
void WriteTraceAssignmentString(std::string_view name, std::string_view s);

inline void TraceNumber(double v) {
  if (TraceOn()) WriteTraceNumber(v);
}
inline void TraceString(std::string_view s) {
  if (TraceOn()) WriteTraceString(s);
}
// A value of both types: the string trace, then the numeric one.
inline void TraceValue() {
  if (TraceOn()) WriteTraceValue();
}
// After an assignment: the target's display name, ": ", then the number or
// the string.
inline void TraceAssignmentNumber(std::string_view name, double v) {
  if (TraceOn()) WriteTraceAssignmentNumber(name, v);
}
inline void TraceAssignmentString(std::string_view name, std::string_view s) {
  if (TraceOn()) WriteTraceAssignmentString(name, s);
}
