// Literals and comments.
#pragma once
#include "core/flow.h"

void InstallLiteralActions();
// A number whose first character (a digit or the point) has been taken.
Flow DecimalNumberFrom(int first);
// After a '*' was taken: takes a '**' comment when the next is '*'.
bool TakeCommentAfterStar();
// After the opening quote was taken: takes the text and its closing quote.
void TakeQuotedText(int quote);
