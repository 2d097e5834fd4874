// The word table: 220 names in ascending byte order, searched by binary
// search; a word's index selects its handler. Each word family keeps its
// words in one table of names and handlers; start-up merges them.
#pragma once
#include <span>
#include <string>
#include <string_view>

#include "core/flow.h"

constexpr int kWordCount = 220;

using WordHandler = Flow (*)();

struct WordEntry {
  const char* name;
  WordHandler handler;
};
using WordFamily = std::span<const WordEntry>;

// Builds the word table from every family's table. The merged names must be
// kWordCount, none twice, each 1 to 10 capital letters: otherwise the program
// stops at start-up with a message naming the fault (a misspelt or lost name
// can never go unseen).
void InstallWordTable(std::span<const WordFamily> families);
// The fault of the merged tables, or "" when they are sound (for the check
// and its test).
std::string WordTableFault(std::span<const WordFamily> families);

// The word's index 1 to 220, or 0; also left in the operation code register.
int LookupWord(std::string_view word);
// The name without trailing blanks for 1 to 220, "" otherwise.
std::string WordName(int index);
// Runs the handler of word `index` with the operation code set to it.
Flow RunWord(int index);
void InstallWordActions();
