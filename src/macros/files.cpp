// Macro files: one macro's text per file, raw bytes, transferred whole.
#include "core/driver.h"
#include "core/state.h"
#include "macros/macros.h"
#include "streams/streams.h"

void LoadMacroFile(std::string_view name, int slot) {
  // A missing or too short file gives the one-blank text; nothing is created.
  std::string text = ReadWholeFile(name);
  if (static_cast<unsigned char>(text.back()) > 32) {
    if (text.size() >= kMaxString) Fail("Macro file too long: " + std::string(name));
    text.push_back(' ');
  }
  SetSlotText(slot, std::move(text));
  SetMacroName(slot, name);
}

void SaveMacro(int slot, std::string_view file, bool append) {
  // The running macro's text is the scanner's: it is saved whole.
  WriteWholeFile(file, MacroText(slot), append ? 10 : 0);
}
