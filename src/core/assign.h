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
// A whole-list action of a code: while the caches are on, ApplyTargets first
// offers the cell's whole list to the action of its last record's code. It
// either leaves exactly what applying the list record by record would leave
// (the list emptied) and returns true, or changes nothing and returns false.
using WholeListAction = bool (*)(std::string& list);
void SetWholeListAction(int code, WholeListAction action);
// Reads a 16-bit field of a payload backwards from pos ("Assignment error"
// when the record is too short).
int TargetField16(const std::string& list, int& pos);

// After an assignable item has left its origin record in the argument record:
// skips blanks and, when ":=" follows, takes it and makes the record a
// pending target of the current cell (returns true).
bool TakeAssignmentMark();
// Appends the current origin record to the current cell's target list.
void MakePendingTarget();
