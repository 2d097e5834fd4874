/*
 * Turns a run of letters and digits in the scanned text into a word number and runs that word's
 * handler. InstallWordTable merges the families' entries, checks them and fills three parallel
 * tables; InstallWordActions makes WordToken the action for letters. WordToken finds the number
 * through LookupWord, a search over sorted names, and leaves it in core.opcode for the handler.
 * Two caches shorten this: one by place in the text, one by the word's key. Number 0 means that no
 * word was found.
 */
#include "core/words.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/caches.h"
#include "core/driver.h"
#include "core/fused.h"
#include "core/hooks.h"
#include "core/scanner.h"
#include "core/state.h"

namespace {
// The merged tables, sorted by name: entry i - 1 is word i.
WordEntry words[kWordCount];

// Entry 0 is the search slot; entries 1 to 220 the names, blank padded.
char table[kWordCount + 1][10];
// Indexed by word number. Entry 0 has no handler, so a result of 0 must be dealt with before any
// call through this array.
WordHandler handlers[kWordCount + 1];
// Also set by InstallWordTable, so that a later BuildTable cannot blank the installed names.
bool tableBuilt = false;

Flow UnknownWord() { Fail("Unknown word >" + WordName(core.opcode)); }

// Before the families' tables are installed no name is found.
void BuildTable() {
  for (int i = 1; i <= kWordCount; i++) {
    std::memset(table[i], ' ', 10);
    if (!handlers[i]) handlers[i] = UnknownWord;
  }
  tableBuilt = true;
}

// The families' entries in one array sorted by name.
std::vector<WordEntry> MergeFamilies(std::span<const WordFamily> families) {
  std::vector<WordEntry> merged;
  for (WordFamily family : families) merged.insert(merged.end(), family.begin(), family.end());
  // Must agree with CompareEntry's order. It does for capital letters: the blank that pads a short
  // name sorts below 'A', just as the terminator does here.
  std::sort(merged.begin(), merged.end(),
            [](const WordEntry& a, const WordEntry& b) { return std::strcmp(a.name, b.name) < 0; });
  return merged;
}

// The fault of the merged entries, or "" when they are sound.
std::string MergedFault(const std::vector<WordEntry>& merged) {
  for (size_t i = 0; i < merged.size(); i++) {
    const std::string_view name = merged[i].name;
    // InstallWordTable copies a name by its full length into a 10-byte slot, so a longer one has
    // to be refused here.
    if (name.empty() || name.size() > 10) return "a word name of " + std::to_string(name.size()) + " letters: " + std::string(name);
    for (char c : name)
      if (c < 'A' || c > 'Z') return "a word name that is not all capital letters: " + std::string(name);
    if (!merged[i].handler) return "a word without a handler: " + std::string(name);
    // Sorting has put equal names side by side, so one look back finds a duplicate.
    if (i > 0 && name == merged[i - 1].name) return "a word named twice: " + std::string(name);
  }
  if (merged.size() != kWordCount)
    return std::to_string(merged.size()) + " words where " + std::to_string(kWordCount) + " are due";
  return "";
}

// The 10-byte entries compared as unsigned bytes: the first eight as one
// big-endian number, then the last two.
int CompareEntry(int probe) {
  uint64_t x, y;
  std::memcpy(&x, table[0], 8);
  std::memcpy(&y, table[probe], 8);
  // The swap makes the first letter weigh most on a little-endian machine. ABS against AND is then
  // decided by B before N, giving -1.
  if (x != y) return __builtin_bswap64(x) < __builtin_bswap64(y) ? -1 : 1;
  unsigned a = static_cast<unsigned char>(table[0][8]) << 8 | static_cast<unsigned char>(table[0][9]);
  unsigned b = static_cast<unsigned char>(table[probe][8]) << 8 | static_cast<unsigned char>(table[probe][9]);
  return a < b ? -1 : (a > b ? 1 : 0);
}

std::string wordText;

// Digits belong to the word although installed names are letters only: AB2 is looked up whole and
// is not found, rather than read as AB and 2.
inline bool IsWordChar(int c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// Results of the search, remembered by key: the table never changes, so a
// key found once gives the same index again.
struct LookupMemo {
  uint64_t head = 0;
  uint16_t tail = 0;
  // -1 marks an unused entry; 0 is a real result, a key known to name no word.
  int16_t index = -1;
};
LookupMemo memo[512];

// A '#' or '$' right after a word is its type suffix.
void ReadWordSuffix() {
  int c = PeekChar();
  scan.suffix = c == '#' ? 1 : (c == '$' ? 2 : 0);
  if (scan.suffix) TakeChar();
}

// The words read at each site of a text: where the word ends and its index.
struct WordSite {
  SiteKey key;
  // Position in scan.text of the first character after the word, before any suffix.
  int end = 0;
  int index = 0;
};
// 1024 entries; sites with the same hash replace each other, which costs only a new lookup.
constexpr int kWordSiteBits = 10;
WordSite wordSites[1 << kWordSiteBits];

Flow WordToken(int first) {
  if (PeekChar() == ':') return hooks.pathNameFrom(first);
  // The first letter is already taken, so tokStart is its position counted from 1. For a
  // three-letter word at the start of the text, scan.pos is 1, end becomes 3, and tokLen is 1 + 2
  // = 3.
  scan.tokStart = scan.pos;
  scan.tokLen = 1;
  const int n = static_cast<int>(scan.text.size());
  // With echo on, the characters go through TakeChar one at a time further down, so neither the
  // site cache nor the single step is used.
  if (cachesEnabled && !scan.echo) {
    const int start = scan.pos;
    WordSite& site = wordSites[SiteHash(macros.current, start, kWordSiteBits)];
    int index;
    if (site.key.Matches(macros.current, start, scan.text.size())) {
      index = site.index;
      core.opcode = index;
    } else {
      int end = start;
      while (end < n && IsWordChar(static_cast<unsigned char>(scan.text[end]))) end++;
      index = LookupWord(std::string_view(scan.text.data() + start - 1, static_cast<size_t>(end - start + 1)));
      site.key.Set(macros.current, start, scan.text.size());
      site.end = end;
      // An unknown word is remembered too, as 0, and fails again without a search.
      site.index = index;
    }
    scan.tokLen += site.end - start;
    TakeRunWithoutControls(site.end);
    ReadWordSuffix();
    if (index == 0) {
      // tokLen leaves out the suffix, so the message names the bare word.
      wordText.assign(scan.text, static_cast<size_t>(scan.tokStart - 1), static_cast<size_t>(scan.tokLen));
      Fail("Unknown word >" + wordText);
    }
    core.opcode = index;
    return handlers[index]();
  }
  if (scan.echo) {
    while (scan.pos < n && IsWordChar(static_cast<unsigned char>(scan.text[scan.pos]))) {
      TakeChar();
      scan.tokLen++;
    }
  } else {
    // Letters and digits are no control characters: taken in one step.
    int end = scan.pos;
    while (end < n && IsWordChar(static_cast<unsigned char>(scan.text[end]))) end++;
    scan.tokLen += end - scan.pos;
    TakeRunWithoutControls(end);
  }
  std::string_view word(scan.text.data() + scan.tokStart - 1, static_cast<size_t>(scan.tokLen));
  int index = LookupWord(word);
  ReadWordSuffix();
  if (index == 0) {
    wordText.assign(word);
    Fail("Unknown word >" + wordText);
  }
  core.opcode = index;
  return handlers[index]();
}
}  // namespace

// Case is ignored and only the first 10 characters count, so longer words that agree in those are
// the same word. The result is returned and also put in core.opcode, 0 included.
int LookupWord(std::string_view word) {
  if (!tableBuilt) BuildTable();
  // The key: upper case, cut or blank padded to 10 bytes.
  char key[10];
  std::memset(key, ' ', 10);
  const size_t n = word.size() < 10 ? word.size() : 10;
  for (size_t i = 0; i < n; i++) {
    char c = word[i];
    key[i] = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
  }
  uint64_t head;
  uint16_t tail;
  std::memcpy(&head, key, 8);
  std::memcpy(&tail, key + 8, 2);
  // The top 9 bits of the 64-bit product (64 - 55) choose one of the 512 entries; head and tail
  // are then compared in full, as different keys can share an entry.
  LookupMemo& m = memo[(head * 0x9E3779B97F4A7C15ULL + tail) >> 55];
  if (m.index >= 0 && m.head == head && m.tail == tail) {
    core.opcode = m.index;
    return m.index;
  }
  // CompareEntry reads the key from slot 0, so it must be there before the first probe.
  std::memcpy(table[0], key, 10);
  // The step goes 56, 28, 14, 7, 4, 2, 1, 0, so at most eight entries are compared.
  int probe = 112, step = 112, result = 0;
  for (;;) {
    step = step == 1 ? 0 : (step + 1) / 2;
    int cmp = CompareEntry(probe);
    if (cmp == 0) {
      result = probe;
      break;
    }
    if (step == 0) {
      result = 0;
      break;
    }
    if (cmp < 0) {
      // A key below all names walks down through 7, 3 and 1 to probe 0. That slot is the key
      // itself, so it compares equal and yields 0, the answer for not found.
      probe = probe - step < 0 ? 1 : probe - step;
    } else {
      // Upwards the steps can overshoot: 217 + 4 is held at the last entry.
      probe = probe + step > kWordCount ? kWordCount : probe + step;
    }
  }
  m.head = head;
  m.tail = tail;
  m.index = static_cast<int16_t>(result);
  core.opcode = result;
  return result;
}

std::string WordName(int index) {
  if (index < 1 || index > kWordCount || !words[index - 1].name) return "";
  return words[index - 1].name;
}

// Applies the same check as InstallWordTable but changes no table and does not abort.
std::string WordTableFault(std::span<const WordFamily> families) { return MergedFault(MergeFamilies(families)); }

void InstallWordTable(std::span<const WordFamily> families) {
  const std::vector<WordEntry> merged = MergeFamilies(families);
  const std::string fault = MergedFault(merged);
  // Stops before anything is copied, since the loop below relies on the count and name lengths
  // checked here.
  if (!fault.empty()) {
    std::fprintf(stderr, "qz: the word table is broken: %s\n", fault.c_str());
    std::abort();
  }
  for (int i = 1; i <= kWordCount; i++) {
    words[i - 1] = merged[static_cast<size_t>(i - 1)];
    std::memset(table[i], ' ', 10);
    std::memcpy(table[i], words[i - 1].name, std::strlen(words[i - 1].name));
    handlers[i] = words[i - 1].handler;
  }
  // Lookups made against the blank table were remembered as 0 and would go on hiding words that
  // now exist.
  for (LookupMemo& m : memo) m = LookupMemo{};
  tableBuilt = true;
}

// For a caller that already knows the number and has read past the word itself. The index must lie
// from 1 to kWordCount; it is not checked.
Flow RunWord(int index) {
  if (!tableBuilt) BuildTable();
  ReadWordSuffix();
  core.opcode = index;
  return handlers[index]();
}

// `pos` is the position after the word's first letter, as in WordToken. Nothing is scanned or
// stored, the outputs stay untouched on false, and a hit may carry index 0.
bool PeekWordSite(int pos, int& end, int& index) {
  const WordSite& site = wordSites[SiteHash(macros.current, pos, kWordSiteBits)];
  if (!site.key.Matches(macros.current, pos, scan.text.size())) return false;
  end = site.end;
  index = site.index;
  return true;
}

void InstallWordActions() {
  if (!tableBuilt) BuildTable();
  for (int c = 'A'; c <= 'Z'; c++) SetAction(c, WordToken);
  for (int c = 'a'; c <= 'z'; c++) SetAction(c, WordToken);
}
