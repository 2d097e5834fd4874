/*
 * Keeps string pairs in order so that lookups can halve the range instead of scanning. Insertion
 * moves a new pair down to its place, removal closes the gap, and both leave the order that the
 * search depends on. Code that changes stored strings directly must sort again before the next
 * search.
 */
#include "streams/sorted_table.h"

#include <utility>

namespace {
int Compare(std::string_view a, std::string_view b) { return a.compare(b) < 0 ? -1 : a == b ? 0 : 1; }

// Order of a stored entry against the sought one.
int Order(const SortedTable& t, int i, std::string_view key, std::string_view value, FindMode mode) {
  std::string_view stored = t.keys[i];
  if (mode == FindMode::Prefix) return Compare(stored.substr(0, key.size()), key);
  int c = Compare(stored, key);
  // An empty value matches whatever value is stored, so among several entries with this key the
  // search may return any one.
  if (c != 0 || value.empty()) return c;
  return Compare(t.values[i], value);
}

bool Greater(const SortedTable& t, int i, int j) {
  int c = Compare(t.keys[i], t.keys[j]);
  return c > 0 || (c == 0 && Compare(t.values[i], t.values[j]) > 0);
}

void Exchange(SortedTable& t, int i, int j) {
  std::swap(t.keys[i], t.keys[j]);
  std::swap(t.values[i], t.values[j]);
}
}  // namespace

void CreateTable(SortedTable& table, int capacity) {
  if (capacity < 0) capacity = 0;
  // Made whole before it replaces the old one: out of memory keeps the old.
  SortedTable fresh;
  fresh.capacity = capacity;
  fresh.keys.assign(static_cast<size_t>(capacity) + 1, std::string());
  fresh.values.assign(static_cast<size_t>(capacity) + 1, std::string());
  table = std::move(fresh);
}

int TableInsert(SortedTable& t, std::string_view key, std::string_view value) {
  if (t.count >= t.capacity) return 0;
  int i = ++t.count;
  t.keys[i] = key;
  t.values[i] = value;
  // Equal pairs stop the move, so a duplicate lands after those already there.
  while (i > 1 && Greater(t, i - 1, i)) {
    Exchange(t, i - 1, i);
    i--;
  }
  return i;
}

// The probe starts in the middle with a step of the same size; each probe
// halves the step (rounded up, 1 becomes 0) and moves it towards the key.
int TableFind(const SortedTable& t, std::string_view key, std::string_view value, FindMode mode) {
  if (t.count <= 0) return 0;
  // With 5 entries, seeking the fourth probes 3, then 5 (step 2), then 4 (step 1).
  int probe = t.count / 2 + 1;
  int step = probe;
  for (;;) {
    step = step <= 1 ? 0 : (step + 1) / 2;
    int c = Order(t, probe, key, value, mode);
    if (c == 0) return probe;
    // Tested after the comparison, so the last probe still counts.
    if (step == 0) return 0;
    if (c < 0) {
      probe += step;
      // With 4 entries, probe 3 plus step 2 would give 5, past the last entry.
      if (probe > t.count) probe = t.count;
    } else {
      probe -= step;
      if (probe < 1) probe = 1;
    }
  }
}

void TableSort(SortedTable& t) {
  for (int pass = 1; pass < t.count; pass++) {
    bool swapped = false;
    for (int i = 1; i < t.count; i++) {
      if (Greater(t, i, i + 1)) {
        Exchange(t, i, i + 1);
        swapped = true;
      }
    }
    if (!swapped) break;
  }
}

void TableRemoveAt(SortedTable& t, int index) {
  if (index < 1 || index > t.count) return;
  for (int i = index; i < t.count; i++) {
    t.keys[i] = std::move(t.keys[i + 1]);
    t.values[i] = std::move(t.values[i + 1]);
  }
  // Removing the last entry skips the loop, so this clears its text.
  t.keys[t.count].clear();
  t.values[t.count].clear();
  t.count--;
}

// Searches afresh after each removal because the indexes shift. An empty key in Prefix mode
// matches every entry and empties the table.
void TableRemoveAll(SortedTable& t, std::string_view key, std::string_view value, FindMode mode) {
  for (;;) {
    int i = TableFind(t, key, value, mode);
    if (i == 0) return;
    TableRemoveAt(t, i);
  }
}
