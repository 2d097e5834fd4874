// Operators.
#pragma once
#include "core/flow.h"

void InstallOperatorActions();
// '$' followed by a blank or the end: the next term as a string only.
Flow StringPrefix();
// '/' that is not an option: the divide family.
Flow DivideOperator();
