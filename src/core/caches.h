// Speed caches over the texts being run: the switch that turns them off
// (QZ_NOCACHE=1 in the environment, a debugging aid) and the change count of
// the texts on which every cache of decoded text hangs its validity.
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/context.h"

// False when QZ_NOCACHE is set to anything but "" or "0": every cache and
// fused path then stands aside and the plain road runs.
extern bool cachesEnabled;

// Bumped whenever any macro's text or the scanner's text changes in content
// (not when texts are only swapped between a slot and the scanner). A cache
// entry made at another count is stale.
extern uint64_t textEpoch;
inline void NoteTextChanged() { ++textEpoch; }

// The change count of macro slot k's text (wherever the text is held: the
// running macro's is the scanner's).
inline uint64_t TextChanges(int k) { return macros.slots[static_cast<size_t>(k)].changes; }
// Notes a change of slot k's text, and so of the texts as a whole.
inline void NoteSlotTextChanged(int k) {
  NoteTextChanged();
  if (k >= 0 && static_cast<size_t>(k) < macros.slots.size()) macros.slots[static_cast<size_t>(k)].changes = textEpoch;
}

// Where a cached token was read: the text (the slot of the macro whose text
// the scanner holds, 0 for a typed line), the position of the token's first
// character after the sigil or letter, the text's length and change count.
struct SiteKey {
  uint64_t epoch = 0;
  int slot = -1;
  int pos = -1;
  size_t size = 0;
  bool Matches(int s, int p, size_t n) const { return epoch == textEpoch && pos == p && slot == s && size == n; }
  void Set(int s, int p, size_t n) {
    epoch = textEpoch;
    slot = s;
    pos = p;
    size = n;
  }
};
// The entry of a direct-mapped table of 2^bits entries for a site.
inline size_t SiteHash(int slot, int pos, int bits) {
  uint32_t h = static_cast<uint32_t>(pos) * 0x9E3779B1u ^ static_cast<uint32_t>(slot) * 0x85EBCA77u;
  return h >> (32 - bits);
}

// Change count of each variable table: bumped by every creation, removal and
// recreation, so that a cached index is valid while the count is unchanged.
extern unsigned tableGeneration[kVarTypeCount];
