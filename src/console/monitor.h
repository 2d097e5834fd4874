// The monitor: a view of the running macro before each token (macro, line,
// column, the accumulators, room left and the text still to come), in the
// monitor window on rows 20 to 25 or on the printer, followed by the step
// menu or the timed step pause. The step menu can run a typed line inside
// the macro's step and then let the macro go on from the same token.
#pragma once

// Installs the monitor hook of the token loop.
void InstallMonitor();

// The screen split of the monitor window: rows 1 to 19 become the working
// window (the cursor moves up to row 19 when it is below it).
void SplitMonitorScreen();
// Clears rows 20 to 25 and makes the whole screen the window again; the
// cursor and the colours stay as they were.
void CloseMonitorWindow();

// What follows a monitor display or a trace line: the step menu when single
// stepping, otherwise the timed step pause.
void StepMenuOrPause();

// The memory figures of the monitor: the bytes the current string
// accumulator can still grow by, and the bytes left on the return stack.
int MonitorStringSpace();
int MonitorStackLeft();

