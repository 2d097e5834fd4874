/*
 * Holds the single shared hook table, every entry null until start-up assigns it.
 */
#include "core/hooks.h"

Hooks hooks;
