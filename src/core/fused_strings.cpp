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

KnownStringTargetNote knownStringTarget;

namespace {
// A reference "$name :=" at a place of a text: where its mark ends, and the
// slot and name the name site there gave, while the table has not changed.
// A place that is no such reference keeps markEnd 0.
struct TargetSite {
  SiteKey key;
  int markEnd = 0;
  int index = 0;
  unsigned generation = 0;
  std::string name;
};
constexpr int kTargetSiteBits = 6;
TargetSite targetSites[1 << kTargetSiteBits];


// Decodes the place at scan.pos (just after the '$'); false when the name
// site there is not filled yet (the site stays empty then).
bool DecodeTarget(TargetSite& site) {
  const int pos = scan.pos;
  int end = 0, index = 0;
  const std::string* name = nullptr;
  if (!hooks.peekNameSite(kStringVar, pos, end, index, name)) return false;
  site.key.Set(macros.current, pos, scan.text.size());
  site.markEnd = 0;
  if (end == pos || name->size() > sizeof knownStringTarget.name) return true;
  // The name, at most one plain space, then ":=": blanks and the mark are
  // taken as the plain road takes them, with no control effect.
  const std::string& t = scan.text;
  const size_t n = t.size();
  size_t mark = static_cast<size_t>(end);
  if (mark < n && t[mark] == ' ') mark++;
  if (mark + 1 >= n || t[mark] != ':' || t[mark + 1] != '=') return true;
  // A '(' after the mark and its blank may start a string append, which has
  // its own fused path: left to it.
  size_t open = mark + 2;
  if (open + 1 < n && t[open] == ' ' && static_cast<unsigned char>(t[open + 1]) > 32) open++;
  if (open < n && t[open] == '(') return true;
  site.markEnd = static_cast<int>(mark) + 2;
  site.index = index;
  site.generation = tableGeneration[kStringVar];
  site.name = *name;
  return true;
}
}  // namespace

bool FusedStringTarget(Flow& flow) {
  if (!cachesEnabled || scan.echo || vars.deleteMode || TraceOn()) return false;
  TargetSite& site = targetSites[SiteHash(macros.current, scan.pos, kTargetSiteBits)];
  if (!site.key.Matches(macros.current, scan.pos, scan.text.size()) ||
      (site.markEnd != 0 && site.generation != tableGeneration[kStringVar])) {
    site.key = SiteKey();
    if (!DecodeTarget(site)) return false;
  }
  if (site.markEnd == 0 || site.generation != tableGeneration[kStringVar]) return false;
  // The pending target is made as the mark makes it; its own checks may fail
  // ("String too long") with the scanner after the mark, as on the plain road.
  TakeRunWithoutControls(site.markEnd);
  NoteResolvedVariable(site.index, site.name);
  core.str = vars.tables[kStringVar].strings[static_cast<size_t>(site.index)];
  core.vtype = kTypeString;
  WriteVariableOrigin(ArgRecord(), site.name, kTargetString);
  KnownStringTargetNote& k = knownStringTarget;
  k.generation = site.generation;
  k.index = site.index;
  k.len = site.name.size();
  for (size_t i = 0; i < k.len; i++) k.name[i] = site.name[i];  // names are short: no call
  MakePendingTarget();
  flow = Flow::Next;
  return true;
}
