// The interactive editors: the line editor for strings and the calculator
// field for numbers. Both edit in place at the cursor (the caller positions
// it first), read keys as the console does, and return the code of the key
// that ended the editing, 0 when the user cancelled.
#pragma once
#include <string>

#include "core/shared_text.h"

// The calculator field's sizes when none are given.
constexpr int kDefaultIntegerPositions = 15;
constexpr int kDefaultFractionPositions = 16;
// The widest field of the line editor: the longest string.
constexpr int kMaxFieldWidth = static_cast<int>(kMaxString);

// Edits `text` in a field of `width` characters (1 and up) that starts at
// the cursor and wraps onto the following rows. Ends accepted on Enter
// (returns 13) or when a character is typed into the last position (returns
// that character's code); `text` then holds the edited text. Esc returns 0
// and leaves `text` as it was.
int LineEdit(std::string& text, int width);
// As LineEdit, except that a printable character or a tab as the first key
// clears the text before it is typed, so typing replaces the old text.
int LineEnter(std::string& text, int width);

// Edits the numeric register in a field of one sign position,
// `integerPositions` integer positions and, when `fractionPositions` is above
// 0, a point and that many fraction positions; F1 to F10 and shifted F1 to
// F10 apply the calculator's operations. Returns 13 when the user accepted
// with Enter (the numeric register then holds the new value), 0 when the user
// cancelled with Esc (the register is unchanged and the old value is shown).
int CalcEdit(int integerPositions, int fractionPositions);
// As CalcEdit, except that a digit, sign or point as the first key sets the
// field to 0 first, so typing replaces the old value.
int CalcEnter(int integerPositions, int fractionPositions);
