// The word families install their handlers into the word table.
#pragma once
#include <string>
#include <vector>

#include "core/words.h"

// The word tables of the families.
WordFamily ArithWords();
WordFamily OutputWords();
WordFamily SystemWords();
WordFamily DateTimeWords();
WordFamily StackWords();
WordFamily ScreenWords();
WordFamily StringWords();
WordFamily DosWords();
WordFamily EditingWords();
WordFamily FileWords();
// The target actions and other handlers some families install.
void InstallOutputWords();
void InstallSystemWords();
void InstallDateTimeWords();
void InstallDosWords();
void ResetRandom();
void ResetScreenWords();
// The browse page of BPAGE (the browser shows on it when it differs from VPAGE).
int BrowsePage();
void SetBrowsePage(int page);
void ResetOutputWords();

// After Argument(): for a list, the last value of the list becomes the
// current value (a number item as a number, a string item as a string).
void LastValueOfArgument(bool wasList);

// The items of the current argument record, first to last.
struct ArgumentItem {
  int tag;
  double number;
  std::string text;
};
std::vector<ArgumentItem> ArgumentItems();

// A word's one string argument (the last value of a list), used exactly as
// evaluated; "Argument error" when it has no string part.
std::string TextArgument();

// The character of a code 0 to 255 (rounded); any other stops the line with
// "Character code out of range".
char CharacterOfCode(double code);

// The current number format of FORM.
const std::string& CurrentNumberFormat();
