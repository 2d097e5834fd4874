// The target of a string assignment "$name := ..." read in one step, and the
// assignment of a pending list made that way without a name lookup.
#pragma once
#include <cstddef>

#include "core/flow.h"

// A reference to a STRING variable by a plain name, whose '$' has just been
// taken, that the name sites know and that ":=" follows: leaves what the plain
// reference leaves (resolved name, value registers, origin record, scanner
// after the mark, the pending target) and sets `flow`. False when it does
// not apply; nothing has changed then.
bool FusedStringTarget(Flow& flow);

// The slot of the STRING variable a pending target made by FusedStringTarget
// names, while the table has not changed; 0 when the name is not that one.
int KnownStringTarget(const char* name, size_t n);
