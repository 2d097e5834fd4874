// Byte copies, the sorted-name search, and the memory figures.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

// Copies the last n bytes of `s` to `destination` (n taken inside 0 and the
// length) and returns the length minus n.
int CopyTail(void* destination, std::string_view s, int n);
void Copy2(void* destination, const void* source);
void Copy4(void* destination, const void* source);
void Copy8(void* destination, const void* source);

// Binary search of entries 1..n of a table of 32-byte entries, sorted
// ascending as unsigned bytes, for the entry equal to entry 0. Returns its
// index, or 0. The probe starts at n / 2 + 1 with that step; each probe
// halves the step rounding up (1 becomes 0) and moves up or down by it,
// staying inside 1..n; a miss with step 0 ends the search.
int SortedNameSearch(const uint8_t* table, int n);

// Bytes of memory this process can still get (available memory, bounded by
// its address-space limit).
int64_t FreeMemoryBytes();
// Bytes of native stack left below the current frame.
int64_t NativeStackLeft();
// Raises the soft stack limit (up to the hard one) to what the deepest
// nesting needs, then sets the floor below; called once at start-up.
void EnsureStackRoom();

// The lowest frame address at which the token loop may nest once more: under
// a small hard stack limit the nesting limit alone could overflow the stack,
// and below the floor the abort road still has room for its own frames.
// 0 (no floor) until EnsureStackRoom has measured the stack.
extern uintptr_t nativeStackFloor;
inline bool NativeStackNearEnd() {
  return reinterpret_cast<uintptr_t>(__builtin_frame_address(0)) < nativeStackFloor;
}
