#include "core/assign.h"

#include <cstring>

#include "core/caches.h"
#include "core/driver.h"
#include "core/fused.h"
#include "core/fused_strings.h"
#include "core/hooks.h"
#include "core/scanner.h"
#include "core/state.h"
#include "core/target_codes.h"

namespace {
TargetAction actions[128];
WholeListAction wholeListActions[128];

// A list of one STRING variable whose slot is known: the value is shared
// into it, as its action does without a trace.
bool AssignKnownString(std::string& list) {
  const size_t size = list.size();
  if (size < 3 || TraceOn()) return false;
  uint16_t len;
  std::memcpy(&len, list.data() + size - 3, 2);
  if (static_cast<size_t>(len) + 3 != size) return false;
  // A target made in one step: its lookup would find the slot and note it.
  int index = KnownStringTarget(list.data(), len);
  if (index != 0) {
    hooks.noteLookup(kStringVar, list.data(), len, index);
  } else {
    index = hooks.knownVariable(kStringVar, list.data(), len);
    if (index == 0) return false;
  }
  vars.tables[kStringVar].strings[static_cast<size_t>(index)] = core.str;
  list.clear();
  return true;
}
}  // namespace

void SetTargetAction(int code, TargetAction action) { actions[code & 0x7F] = action; }
void SetWholeListAction(int code, WholeListAction action) { wholeListActions[code & 0x7F] = action; }

int TargetField16(const std::string& list, int& pos) {
  if (pos < 2) Fail("Assignment error");
  int16_t v;
  std::memcpy(&v, list.data() + pos - 2, 2);
  pos -= 2;
  return v;
}

void ApplyTargets() {
  if (cachesEnabled) {
    std::string& pending = Targets();
    const int last = pending.empty() ? 0 : static_cast<unsigned char>(pending.back());
    if (last == kTargetString) {
      if (AssignKnownString(pending)) return;
    } else if (last >= 0x80) {
      if (WholeListAction whole = wholeListActions[last & 0x7F]; whole && whole(pending)) return;
    }
  }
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
  const size_t p = static_cast<size_t>(scan.pos);
  if (!scan.echo && p + 1 < scan.text.size() && scan.text[p] == ':' && scan.text[p + 1] == '=') {
    // The two characters have no control effect: one run.
    TakeRunWithoutControls(scan.pos + 2);
  } else if (!AssignmentMark()) {
    return false;
  }
  MakePendingTarget();
  return true;
}
