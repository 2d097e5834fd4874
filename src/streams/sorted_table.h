// Sorted two-column tables: parallel key and value strings indexed from 1,
// entries 1 to count sorted by key and then by value (byte order). The name
// index of the streams and the buffer-variable table rest on them.
#pragma once
#include <string>
#include <string_view>
#include <vector>

struct SortedTable {
  int capacity = 0;
  int count = 0;
  std::vector<std::string> keys;     // indexes 0 to capacity; 0 is unused
  std::vector<std::string> values;
};

void CreateTable(SortedTable& table, int capacity);
// 0 when the table is full, else the pair's final index.
int TableInsert(SortedTable& table, std::string_view key, std::string_view value);
// Exact: the key must equal, and the value too when it is not empty. Prefix:
// the stored key's first key.size() bytes must equal the key. An index with
// a match, or 0.
enum class FindMode { Exact, Prefix };
int TableFind(const SortedTable& table, std::string_view key, std::string_view value, FindMode mode);
void TableSort(SortedTable& table);
void TableRemoveAt(SortedTable& table, int index);
void TableRemoveAll(SortedTable& table, std::string_view key, std::string_view value, FindMode mode);
