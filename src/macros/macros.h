// The macro store and the macro engine: slots 0 to the macro count, each with
// a 60-byte name, a text and a resume position; the running macro's text
// lives in the scanner. Calls push 8-byte return records.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/context.h"
#include "core/flow.h"
#include "core/words.h"

void CreateMacroTable(int count);

// The name as a 60-byte key: upper case, blank padded or cut.
std::string MacroKey(std::string_view name);
// Names slot k (the key of `name`; "" frees the name). Every change of a
// slot's name goes through here or CreateMacroTable: lookups are remembered
// until then.
void SetMacroName(int k, std::string_view name);
// The slot of the macro of that name (from the lowest user slot), or 0.
int FindMacro(std::string_view name);
// A lookup remembered where it is made (a site of a text that always names
// the same macro): the slot found, valid while no name changed.
struct MacroHint {
  uint64_t epoch = 0;
  int lowest = 0;
  int count = 0;
  int slot = 0;
};
// FindMacro through the hint, which it fills when it is stale.
int FindMacroHinted(std::string_view name, MacroHint& hint);
constexpr const char kNoMacroMessage[] = "No macro available";
constexpr const char kForgetRunningMessage[] = "Attempt to FORGET currently executing MACRO ignored";
// The first free slot, or "No macro available".
int FindFreeMacro();
// The first free slot, or 0.
int FirstFreeMacro();
// Empties slot k; false (and nothing removed) when k is the running macro.
bool ForgetMacro(int k);
// Finds the macro or takes a free slot and names it.
int FindOrCreateMacro(std::string_view name);
// The stored name without trailing blanks ("" for a free slot).
std::string MacroName(int slot);
// A macro's text: the scanner's when it is the running macro.
const std::string& MacroText(int slot);
// Replaces a macro's text (a carriage return appended after a last
// character above the blank); the running macro's text is the scanner's.
void SetMacroTextByName(std::string_view name, std::string_view text);
// The same for the macro in slot k.
void SetMacroTextOfSlot(int k, std::string_view text);
// Replaces the text stored in slot k as it stands (the slot itself, also
// for the running macro, whose text is the scanner's meanwhile). Every
// change of a text goes through here, SetMacroTextByName or SetScannerText,
// so that caches of decoded text see it.
void SetSlotText(int k, std::string text);
// Loads the macro file `name` into `slot` (the one-blank text for a missing
// or too short file). Defined with the macro files.
void LoadMacroFile(std::string_view name, int slot);

// The scanner swap.
void HandBackRunningText();
void SwitchScannerToMacro(int k);

// The macro engine.
void PushReturnRecord();
// Pops a record (skipping removed macros) and takes its text into the
// scanner; with none left the run is over (does not return then).
void PopReturnRecord();
// Enters macro k at its top (an empty macro returns at once).
void EnterMacroTop(int k);
// Runs macro k from its top as a batch run; returns when the run is over.
void RunMacroFromTop(int k);

// A letter directly followed by ':' or a '.' or '..' followed by a
// backslash starts a path name (a stream or a macro).
Flow PathNameFrom(int first);

// The macro engine's parts of the core's hook table: the abort report and
// the end of the text in the scanner.
[[noreturn]] void MacroAbortReport();
void MacroEndOfText(bool ranPast);

// Writes a macro's text to the file, replacing it or appended (defined with
// the macro files).
void SaveMacro(int slot, std::string_view file, bool append);

void InstallMacroActions();
WordFamily MacroWords();
WordFamily MacroControlWords();
