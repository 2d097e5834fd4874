#include "core/assign.h"

#include <cstring>

#include "core/driver.h"
#include "core/fused.h"
#include "core/scanner.h"
#include "core/state.h"

namespace {
TargetAction actions[128];
}

void SetTargetAction(int code, TargetAction action) { actions[code & 0x7F] = action; }

int TargetField16(const std::string& list, int& pos) {
  if (pos < 2) Fail("Assignment error");
  int16_t v;
  std::memcpy(&v, list.data() + pos - 2, 2);
  pos -= 2;
  return v;
}

void ApplyTargets() {
  if (FusedApplyTargets()) return;
  // The list is taken out of the cell first: an action may run code that
  // looks at the cell's targets.
  std::string list;
  std::swap(list, Targets());
  int pos = static_cast<int>(list.size());
  while (pos > 0) {
    int code = static_cast<unsigned char>(list[pos - 1]);
    TargetAction action = code >= 0x80 ? actions[code & 0x7F] : nullptr;
    if (!action) {
      Fail("Assignment error");
    }
    pos--;
    action(list, pos);
  }
  // The emptied buffer goes back to the cell for its next list.
  list.clear();
  if (Targets().empty()) std::swap(list, Targets());
}

void MakePendingTarget() {
  if (Targets().size() + ArgRecord().size() > kMaxString) Fail("String too long");
  Targets() += ArgRecord();
  if (CellExists(core.receivingCell)) {
    Cell& receiving = CellAt(core.receivingCell);
    if (receiving.typedCount > 0) {
      receiving.typedCount--;
      if (receiving.typedCount > 0 && core.receivingCell != core.cell) {
        std::string& rec = ArgRecordOf(core.receivingCell);
        rec += ArgRecord();
        rec.push_back(static_cast<char>(kTagGroupEnd));
      }
    }
  }
}

bool TakeAssignmentMark() {
  SkipBlanks();
  if (!AssignmentMark()) return false;
  MakePendingTarget();
  return true;
}
