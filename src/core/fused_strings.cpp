#include "core/fused_strings.h"

#include <cstdint>
#include <cstring>
#include <string>

#include "core/assign.h"
#include "core/caches.h"
#include "core/context.h"
#include "core/hooks.h"
#include "core/scanner.h"
#include "core/state.h"
#include "core/target_codes.h"

namespace {
// The last target made here: the table's generation, its slot and its name.
struct KnownTarget {
  unsigned generation = 0;
  int index = 0;
  uint8_t len = 0;
  char name[40];
};
KnownTarget known;
}  // namespace

bool FusedStringTarget(Flow& flow) {
  if (!cachesEnabled || scan.echo || vars.deleteMode || TraceOn()) return false;
  const int pos = scan.pos;
  int end = 0, index = 0;
  const std::string* name = nullptr;
  if (!hooks.peekNameSite(kStringVar, pos, end, index, name) || end == pos) return false;
  // The name, at most one plain space, then ":=": blanks and the mark are
  // taken as the plain road takes them, with no control effect.
  const std::string& t = scan.text;
  const size_t n = t.size();
  size_t mark = static_cast<size_t>(end);
  if (mark < n && t[mark] == ' ') mark++;
  if (mark + 1 >= n || t[mark] != ':' || t[mark + 1] != '=') return false;
  // The pending target is made as the mark makes it; its own checks may fail
  // ("String too long") with the scanner after the mark, as on the plain road.
  TakeRunWithoutControls(static_cast<int>(mark) + 2);
  NoteResolvedVariable(index, *name);
  core.str = vars.tables[kStringVar].strings[static_cast<size_t>(index)];
  core.vtype = kTypeString;
  WriteVariableOrigin(ArgRecord(), *name, kTargetString);
  if (name->size() <= sizeof known.name) {
    known.generation = tableGeneration[kStringVar];
    known.index = index;
    known.len = static_cast<uint8_t>(name->size());
    std::memcpy(known.name, name->data(), name->size());
  }
  MakePendingTarget();
  flow = Flow::Next;
  return true;
}

int KnownStringTarget(const char* name, size_t n) {
  if (known.index == 0 || known.generation != tableGeneration[kStringVar] || known.len != n) return 0;
  for (size_t i = 0; i < n; i++) {
    if (known.name[i] != name[i]) return 0;  // names are short: no call
  }
  return known.index;
}
