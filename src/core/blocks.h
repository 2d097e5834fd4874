// Condition blocks, loops and plane selection.
#pragma once
#include "core/flow.h"

void InstallBlockActions();
// A comparison in a cell in condition mode decides whether the block runs.
Flow ConditionRule();
// Skips to the matching '}' (or to the loop's ']' or '~'), taking strings and
// comments whole and going on in the next text at the end of one.
void SkipBlock(bool loop);
