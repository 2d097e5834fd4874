#include "core/fused.h"

#include <cstdint>
#include <cstring>

#include "core/caches.h"
#include "core/flow.h"
#include "core/numtext.h"
#include "core/scanner.h"
#include "core/state.h"
#include "core/words.h"
#include "macros/macros.h"
#include "platform/memory.h"
#include "variables/trace.h"

namespace {
// Stack the plain road may use below this frame before its own nesting check
// (a nested token loop and one handler): within it of the floor the plain road
// runs, so that "Expression too complex" comes exactly where it would.
constexpr uintptr_t kStackMargin = 16384;

int lcountIndex = -1;

enum OperandKind : uint8_t { kNoOperand, kNumber, kVariable, kLoopCount };

// The blank the plain road takes in one inline step: a plain space followed
// by a character above 32. Gives the position of the character that follows
// the blanks at `p`, or -1 when the blanks are of another kind or the text
// ends there.
inline int AfterBlank(const std::string& t, int p) {
  const int n = static_cast<int>(t.size());
  if (p >= n) return -1;
  if (static_cast<unsigned char>(t[p]) > 32) return p;
  if (t[p] != ' ' || p + 1 >= n || static_cast<unsigned char>(t[p + 1]) <= 32) return -1;
  return p + 1;
}

// What an operand at a site decodes to, from the position where its blanks
// start to where the value-produced step after it stops. kNoOperand marks a
// site whose text has no fusable operand, so that it is not looked at again.
struct OperandSite {
  SiteKey key;
  OperandKind kind = kNoOperand;
  unsigned char cur = 0;    // the character before `next`
  int first = 0;            // the operand's first character
  int end = 0;              // just after the operand
  int next = 0;             // the significant character after it
  double value = 0.0;       // a number's value
  VarType type = kDoubleVar;
  int index = 0;            // a variable's index while its table has
  unsigned generation = 0;  // this change count
  std::string name;         // and its full name
};
constexpr int kOperandSiteBits = 10;
OperandSite operandSites[1 << kOperandSiteBits];

// Reads the operand at the position from the text and the families' site
// caches. False when a cache the operand needs has no entry yet (the plain
// road will make it); the site then stays unfilled.
bool DecodeOperand(OperandSite& site) {
  const std::string& t = scan.text;
  const int n = static_cast<int>(t.size());
  site.key = SiteKey();
  site.kind = kNoOperand;
  auto structural = [&] {
    site.key.Set(macros.current, scan.pos, t.size());
    return true;
  };
  const int first = AfterBlank(t, scan.pos);
  if (first < 0) return structural();
  const int c = static_cast<unsigned char>(t[first]);
  OperandKind kind;
  int end = 0;
  if (c >= '0' && c <= '9') {
    if (!PeekNumberSite(first + 1, end, site.value)) return false;
    kind = kNumber;
  } else if (c == '.' || c == '_') {
    const int d = first + 1 < n ? static_cast<unsigned char>(t[first + 1]) : -1;
    int sigils = 1;
    if (c == '.') {
      if ((d >= '0' && d <= '9') || d == '\\') return structural();
      if (d == '.') {
        if (first + 2 < n && t[first + 2] == '\\') return structural();
        site.type = kDoubleVar;
        sigils = 2;
      } else {
        site.type = kSingleVar;
      }
    } else if (d == '_') {
      site.type = kLongVar;
      sigils = 2;
    } else {
      site.type = kShortVar;
    }
    if (first + sigils < n && (t[first + sigils] == '#' || t[first + sigils] == '(')) return structural();
    const std::string* name = nullptr;
    if (!PeekNameSite(site.type, first + sigils, end, site.index, name)) return false;
    site.generation = tableGeneration[site.type];
    site.name = *name;
    kind = kVariable;
  } else if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) {
    if (first + 1 < n && t[first + 1] == ':') return structural();
    if (!PeekWordSite(first + 1, end, site.index)) return false;
    if (site.index != lcountIndex) return structural();
    // No type suffix and no loop number in parentheses.
    const int after = end < n ? static_cast<unsigned char>(t[end]) : -1;
    if (after == '#' || after == '$' || after == '(') return structural();
    kind = kLoopCount;
  } else {
    return structural();
  }
  // The value-produced step after the operand must return at once: no '%'
  // hold and, for an assignable item, no ":=".
  const int next = AfterBlank(t, end);
  if (next < 0 || t[next] == '%') return structural();
  if (kind != kNumber && t[next] == ':' && next + 1 < n && t[next + 1] == '=') return structural();
  site.kind = kind;
  site.first = first;
  site.end = end;
  site.next = next;
  site.cur = static_cast<unsigned char>(t[next - 1]);
  return structural();
}
}  // namespace

void InstallFusedPaths() {
  const int saved = core.opcode;
  lcountIndex = LookupWord("LCOUNT");
  core.opcode = saved;
}

bool FusedOperand() {
  // What the nested token loop checks before its first token, and what would
  // make its handlers take another road (echo, FORGET's removal).
  if (!cachesEnabled || monitorActive || scan.echo || vars.deleteMode) return false;
  if (core.nesting >= kMaxNesting || ((tokenPollCounter + 1) & 63) == 0) return false;
  if (reinterpret_cast<uintptr_t>(__builtin_frame_address(0)) < nativeStackFloor + kStackMargin) return false;
  OperandSite& site = operandSites[SiteHash(macros.current, scan.pos, kOperandSiteBits)];
  if (!site.key.Matches(macros.current, scan.pos, scan.text.size()) && !DecodeOperand(site)) return false;
  switch (site.kind) {
    case kNoOperand:
      return false;
    case kVariable:
      if (site.generation != tableGeneration[site.type]) {
        // The table changed: decoded again once the plain road has read the
        // name afresh.
        site.key = SiteKey();
        return false;
      }
      if (TraceOn()) return false;
      break;
    default:
      break;
  }
  // Nothing can fail from here on. Every character from the position to
  // `next` is a plain space or above 32, so taking them one by one, as the
  // plain road does, moves the column by one each and leaves the line.
  ++tokenPollCounter;
  scan.col += site.next - scan.pos;
  scan.prevCol = scan.col - 1;
  scan.prevLine = scan.line;
  scan.cur = site.cur;
  scan.pos = site.next;
  switch (site.kind) {
    case kNumber:
      SetNumber(site.value);
      break;
    case kVariable:
      LoadVariableValue(site.type, site.index, site.name);
      break;
    case kLoopCount: {
      scan.tokStart = site.first + 1;
      scan.tokLen = site.end - site.first;
      scan.suffix = 0;
      core.opcode = lcountIndex;
      SetNumber(core.loops[core.loopTop].counter);
      std::string& rec = ArgRecord();
      rec.resize(3);
      const int16_t n16 = static_cast<int16_t>(core.loopTop);
      std::memcpy(rec.data(), &n16, 2);
      rec[2] = static_cast<char>(0x99);
      break;
    }
    default:
      break;
  }
  return true;
}

bool FusedApplyTargets() {
  if (!cachesEnabled || TraceOn()) return false;
  std::string& list = Targets();
  const size_t size = list.size();
  if (size < 3) return false;
  VarType type;
  switch (static_cast<unsigned char>(list[size - 1])) {
    case 0x83: type = kShortVar; break;
    case 0x86: type = kLongVar; break;
    case 0x89: type = kSingleVar; break;
    case 0x8C: type = kDoubleVar; break;
    default: return false;
  }
  uint16_t len;
  std::memcpy(&len, list.data() + size - 3, 2);
  if (static_cast<size_t>(len) + 3 != size) return false;
  const int index = KnownVariable(type, list.data(), len);
  if (index == 0) return false;
  double& slot = vars.tables[type].numbers[static_cast<size_t>(index)];
  const double v = core.num;
  switch (type) {
    case kShortVar: {
      int16_t x;
      if (!ToInt16(v, x)) return false;
      slot = x;
      break;
    }
    case kLongVar: {
      int32_t x;
      if (!ToInt32(v, x)) return false;
      slot = x;
      break;
    }
    case kSingleVar: slot = static_cast<float>(v); break;
    default: slot = v; break;
  }
  list.clear();
  return true;
}
