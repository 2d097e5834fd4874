// Macro files: one macro's text per file, raw bytes.
#include <cstdio>

#include "core/driver.h"
#include "core/state.h"
#include "macros/macros.h"
#include "platform/files.h"

void LoadMacroFile(std::string_view name, int slot) {
  std::string text;
  std::string error;
  // A missing or too short file gives the one-blank text; nothing is created.
  if (!ReadWholeFile(std::string(name), text, error) || text.size() < 2) text = " ";
  if (text.size() > kMaxString) Fail("Macro file too long: " + std::string(name));
  MacroSlot& s = macros.slots[slot];
  s.text = std::move(text);
  s.name = MacroKey(name);
  if (static_cast<unsigned char>(s.text.back()) > 32) s.text.push_back(' ');
}
