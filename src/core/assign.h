// Assignment: pending targets of a cell and their actions by target code.
#pragma once
#include <string>

// Applies every pending target of the current cell to the current value,
// from the last record to the first, and empties the list.
void ApplyTargets();

// An action reads its payload backwards from `pos` (just before the code)
// and leaves `pos` in front of its record.
using TargetAction = void (*)(const std::string& list, int& pos);
void SetTargetAction(int code, TargetAction action);
// Reads a 16-bit field of a payload backwards from pos ("Assignment error"
// when the record is too short).
int TargetField16(const std::string& list, int& pos);

// After an assignable item has left its origin record in the argument record:
// skips blanks and, when ":=" follows, takes it and makes the record a
// pending target of the current cell (returns true).
bool TakeAssignmentMark();
// Appends the current origin record to the current cell's target list.
void MakePendingTarget();
