// The five typed variable tables, kept sorted by their 32-byte names.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/caches.h"
#include "core/context.h"
#include "core/shared_text.h"
#include "core/words.h"

// Out of memory (std::bad_alloc) keeps the old tables.
void CreateVarTable(VarType type, int capacity);
void CreateVarTables(const VarType* types, int n, int capacity);
void CreateAllVarTables(int capacity);

// The sigil text of a type.
const char* VarSigil(VarType type);
// Type number 1, 2, 3, 4 or 6 of a type.
int VarTypeNumber(VarType type);

// Returns the 1-based index, creating the variable when absent (with the
// ": insufficient allocation" report when the table is full).
int LookupOrCreate(VarType type, std::string_view name);
// Creates a variable known to be absent (the key is in entry 0).
int CreateVariable(VarType type, std::string_view name);
// Index of an existing variable, or 0.
int FindVariable(VarType type, std::string_view name);
void RemoveVariable(VarType type, int index);
// The stored name of entry n without trailing blanks.
std::string VariableName(VarType type, int n);
// Stores a number into a numeric table with the type's conversion
// (16 and 32-bit rounding halves to even, "Overflow" outside the range).
void StoreNumber(VarType type, int index, double v);
// Stores a text into entry `index` of the STRING table.
void StoreString(int index, std::string_view text);

// A variable name cached at `pos` (just after the sigils) of the type, still
// valid for the table: where it ends, its index and full name.
bool PeekNameSite(VarType type, int pos, int& end, int& index, const std::string*& name);
// The index a name has in its table while the table has not changed since it
// was last looked up, or 0 (no search, no creation).
int KnownVariable(VarType type, const char* name, size_t n);
// What a reference to numeric variable `index` leaves: the value, the
// variable index and name, and the origin record of the current cell.
void LoadVariableValue(VarType type, int index, const std::string& name);
// What a reference by position n (within 1..count) leaves: the variable
// index and the resolved name (the stored name without trailing blanks).
void ResolveByPosition(VarType type, int n);

void InstallVariableActions();
WordFamily VariableWords();
void InstallAssignmentActions();
