// Speed caches over the texts being run: the switch that turns them off
// (QZ_NOCACHE=1 in the environment, a debugging aid) and the change count of
// the texts on which every cache of decoded text hangs its validity.
#pragma once
#include <cstdint>

// False when QZ_NOCACHE is set to anything but "" or "0": every cache and
// fused path then stands aside and the plain road runs.
extern bool cachesEnabled;

// Bumped whenever any macro's text or the scanner's text changes in content
// (not when texts are only swapped between a slot and the scanner). A cache
// entry made at another count is stale.
extern uint64_t textEpoch;
inline void NoteTextChanged() { ++textEpoch; }
