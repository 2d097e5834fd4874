// The target of a string assignment "$name := ..." read in one step, and the
// assignment of a pending list made that way without a name lookup.
#pragma once
#include <cstddef>

#include "core/caches.h"
#include "core/context.h"
#include "core/flow.h"

// A reference to a STRING variable by a plain name, whose '$' has just been
// taken, that the name sites know and that ":=" follows: leaves what the plain
// reference leaves (resolved name, value registers, origin record, scanner
// after the mark, the pending target) and sets `flow`. A '(' after the mark
// is left to the string append (FusedAssignment). False when it does not
// apply; nothing has changed then.
bool FusedStringTarget(Flow& flow);

// The last target FusedStringTarget made: the STRING table's change count
// then, its slot and its name.
struct KnownStringTargetNote {
  unsigned generation = 0;
  int index = 0;
  size_t len = 0;
  char name[40];
};
extern KnownStringTargetNote knownStringTarget;

// The slot of the STRING variable a pending target made by FusedStringTarget
// names, while the table has not changed; 0 when the name is not that one.
inline int KnownStringTarget(const char* name, size_t n) {
  const KnownStringTargetNote& k = knownStringTarget;
  if (k.index == 0 || k.generation != tableGeneration[kStringVar] || k.len != n) return 0;
  for (size_t i = 0; i < n; i++) {
    if (k.name[i] != name[i]) return 0;  // names are short: no call
  }
  return k.index;
}
