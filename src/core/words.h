// The word table: 220 names in ascending byte order, searched by binary
// search; a word's index selects its handler.
#pragma once
#include <string>
#include <string_view>

#include "core/flow.h"

constexpr int kWordCount = 220;

using WordHandler = Flow (*)();

// The word's index 1 to 220, or 0; also left in the operation code register.
int LookupWord(std::string_view word);
// The name without trailing blanks for 1 to 220, "" otherwise.
std::string WordName(int index);
// Installs the handler of the named word (the name must be in the table).
void SetWordHandler(const char* name, WordHandler handler);
// Runs the handler of word `index` with the operation code set to it.
Flow RunWord(int index);
void InstallWordActions();
