/*
 * Declares the call that enters the end-of-text and '/' actions in the dispatch table.
 */
#pragma once
#include "core/flow.h"

void InstallReferenceActions();
