/*
 * Gives the one interpreter state its storage, which `core`, `scan` and the like refer into.
 */
#include "core/context.h"

Interpreter interp;
