#include "macros/macros.h"

#include <utility>

#include "core/driver.h"
#include "core/scanner.h"

MacroStore macros;

void CreateMacroTable(int count) {
  macros.count = count;
  macros.slots.assign(static_cast<size_t>(count) + 1, MacroSlot{});
  for (auto& s : macros.slots) s.name.assign(kMacroNameWidth, ' ');
  macros.slots[0].name.assign(kMacroNameWidth, '\0');
  macros.current = 0;
  macros.lowestUserSlot = 1;
}

void HandBackRunningText() {
  std::swap(macros.slots[macros.current].text, scan.text);
  scan.text.clear();
}

void SwitchScannerToMacro(int k) {
  if (k < 0 || k > macros.count) k = 0;
  macros.slots[macros.current].resume = scan.pos;
  std::swap(macros.slots[macros.current].text, scan.text);
  macros.current = k;
  std::swap(macros.slots[k].text, scan.text);
}

Flow PathNameFrom(int first) {
  Fail("Not available yet: path names");
}
