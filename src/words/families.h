// The word families install their handlers into the word table.
#pragma once
#include <string>
#include <vector>

#include "core/flow.h"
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
void ResetScreenWords();
// The values of the words that the fused word conditions may take.
void InstallFileWordValues();
void InstallArithWordValues();

