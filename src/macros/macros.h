// The macro store: slots 0 to the macro count, each with a 60-byte name, a
// text and a resume position; the running macro's text lives in the scanner.
#pragma once
#include <string>
#include <vector>

#include "core/flow.h"

constexpr int kMacroNameWidth = 60;

struct MacroSlot {
  std::string name;      // 60 bytes, blank padded; slot 0's is 60 zero bytes
  std::string text;
  int resume = 0;
};

struct MacroStore {
  int count = 64;
  int current = 0;
  int lowestUserSlot = 1;
  std::vector<MacroSlot> slots;
};

extern MacroStore macros;

void CreateMacroTable(int count);
inline int CurrentMacro() { return macros.current; }
// Hands the scanner's text back to the current macro's slot and takes the
// text of macro k into the scanner (position unchanged; the caller sets it).
void SwitchScannerToMacro(int k);
// Hands the running macro's text back to its slot (the scanner is left empty).
void HandBackRunningText();
// A letter directly followed by ':' starts a path name (stream or macro).
Flow PathNameFrom(int first);
