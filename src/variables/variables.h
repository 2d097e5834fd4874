// The five typed variable tables, kept sorted by their 32-byte names.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/shared_text.h"

enum VarType { kShortVar = 0, kLongVar, kSingleVar, kDoubleVar, kStringVar, kVarTypeCount };

constexpr int kVarNameWidth = 32;

// One column of a table, indexed as the entries are numbered (entry 0 to
// the capacity). The entries lie inside a store with room before and after
// them, so that making or removing an entry moves only the entries on its
// shorter side: a name made before all others moves none.
template <typename T>
class TableColumn {
 public:
  TableColumn() = default;
  TableColumn(TableColumn&&) noexcept = default;
  TableColumn& operator=(TableColumn&&) noexcept = default;
  TableColumn(const TableColumn&) = delete;
  TableColumn& operator=(const TableColumn&) = delete;
  T& operator[](size_t i) { return at_[i]; }
  const T& operator[](size_t i) const { return at_[i]; }
  T* data() { return at_; }
  // A store of `size` entries, entry 0 at `first`.
  void Make(size_t size, size_t first, const T& fill) {
    store_.assign(size, fill);
    at_ = store_.data() + first;
  }
  void Rebase(ptrdiff_t by) { at_ += by; }

 private:
  std::vector<T> store_;
  T* at_ = nullptr;
};

struct VarName {
  char bytes[kVarNameWidth];
};

struct VarTable {
  int capacity = 128;
  int count = 0;
  int room = 0;                     // the columns' entries besides the table's capacity + 1
  int first = 0;                    // where entry 0 lies among them
  TableColumn<VarName> names;       // sorted; entry 0 is the search key
  TableColumn<double> numbers;      // numeric types, already converted to the type's range
  TableColumn<SharedText> strings;  // STRING
};

struct VariableStore {
  VarTable tables[kVarTypeCount];
  int index = 0;                    // variable index of the last reference
  std::string resolvedName;         // its full name
  bool deleteMode = false;
};

extern VariableStore vars;
// Change count of each table: bumped by every creation, removal and
// recreation, so that a cached index is valid while the count is unchanged.
extern unsigned tableGeneration[kVarTypeCount];

// Out of memory (std::bad_alloc) keeps the old tables.
void CreateVarTable(VarType type, int capacity);
void CreateVarTables(const VarType* types, int n, int capacity);
void CreateAllVarTables(int capacity);

// The sigil text and target code of a type.
const char* VarSigil(VarType type);
int VarTargetCode(VarType type);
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

// What a reference to numeric variable `index` leaves: the value, the
// variable index and name, and the origin record of the current cell.
void LoadVariableValue(VarType type, int index, const std::string& name);
// Writes the origin record of a variable reference: the name, its 16-bit
// length and the target code.
void WriteVariableOrigin(std::string& record, const std::string& name, int code);
// The variable index and name of the last reference (VARID's).
void NoteResolvedVariable(int index, const std::string& name);

void InstallVariableActions();
void InstallVariableWords();
void InstallAssignmentActions();
