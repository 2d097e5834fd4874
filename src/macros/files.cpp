// Macro files: one macro's text per file, raw bytes.
#include "core/driver.h"
#include "core/state.h"
#include "macros/macros.h"
#include "platform/dos.h"

namespace {
// Reads a whole file; false when it cannot be opened.
bool ReadMacroFile(const std::string& name, std::string& text) {
  int handle = DosOpen(name, 0);
  if (handle < 0) return false;
  text.clear();
  std::string chunk;
  for (;;) {
    int n = DosRead(handle, chunk, 4096);
    if (n <= 0) break;
    text += chunk;
    if (text.size() > kMaxString) break;
  }
  DosClose(handle);
  return true;
}
}  // namespace

void LoadMacroFile(std::string_view name, int slot) {
  std::string text;
  // A missing or too short file gives the one-blank text; nothing is created.
  if (!ReadMacroFile(std::string(name), text) || text.size() < 2) text = " ";
  if (text.size() > kMaxString) Fail("Macro file too long: " + std::string(name));
  MacroSlot& s = macros.slots[slot];
  s.text = std::move(text);
  s.name = MacroKey(name);
  if (static_cast<unsigned char>(s.text.back()) > 32) s.text.push_back(' ');
}
