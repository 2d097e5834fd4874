// The macro store and the macro engine: slots 0 to the macro count, each with
// a 60-byte name, a text and a resume position; the running macro's text
// lives in the scanner. Calls push 8-byte return records.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/flow.h"

constexpr int kMacroNameWidth = 60;

struct MacroSlot {
  std::string name;      // 60 bytes, blank padded; slot 0's is 60 zero bytes
  std::string text;
  int resume = 0;
  // The change count of the text: the text epoch taken at its last change,
  // so that no two contents of any slot ever share one. A cache of what was
  // read in this text is valid while it is unchanged.
  uint64_t changes = 0;
};

struct MacroStore {
  int count = 64;
  int current = 0;
  int lowestUserSlot = 1;
  std::vector<MacroSlot> slots;
  std::string returnStack;   // records of line, column, position, macro (16-bit each)
  bool chaining = false;
};

extern MacroStore macros;

void CreateMacroTable(int count);
inline int CurrentMacro() { return macros.current; }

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
// The change count of slot k's text (wherever the text is held).
inline uint64_t TextChanges(int k) { return macros.slots[static_cast<size_t>(k)].changes; }
// Notes a change of slot k's text (and of the texts as a whole).
void NoteSlotTextChanged(int k);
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

// The origin record of LCOUNT (code 0x99) or LTRUTH (0x9A) of a loop: the
// loop number as 16 bits and the code.
void WriteLoopOrigin(std::string& record, int loop, int code);

// A letter directly followed by ':' or a '.' or '..' followed by a
// backslash starts a path name (a stream or a macro).
Flow PathNameFrom(int first);

void InstallMacroActions();
void InstallMacroWords();
void InstallMacroControlWords();
