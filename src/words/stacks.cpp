// Stack and queue words: item lists kept in string variables (PUSH, SLIDE,
// POP, POPTYPE, SLIP, SLIPTYPE), and NULL and NOP.
#include <cstring>

#include "core/driver.h"
#include "core/flow.h"
#include "core/scanner.h"
#include "core/state.h"
#include "core/words.h"
#include "variables/variables.h"
#include "words/families.h"

namespace {

// Keeps lists of items in string variables and adds or removes items at either end. Each item
// carries its tag at both ends, and a string also its length on both sides, so POP can work from
// the back and SLIP from the front. A number takes 10 bytes (tag, 8 bytes, tag) and a string its
// text plus 6. PUSH and SLIDE create the variable they name, while the other list words look it up
// here and get null if there is none. The pointer refers into the variable table, so use it before
// anything can change that table.
SharedText* FindList(const std::string& name) {
  const int index = FindVariable(kStringVar, name);
  return index ? &vars.tables[kStringVar].strings[static_cast<size_t>(index)] : nullptr;
}

// The items of the current value: a number item, a string item, or both.
void AppendItems(std::string& out) {
  // A value of both types becomes two items, number first, so POP returns the string before the
  // number and SLIP the number before the string.
  if (core.vtype & kTypeNumber) {
    out.push_back(static_cast<char>(kTagNumber));
    PushDouble(out, core.num);
    out.push_back(static_cast<char>(kTagNumber));
  }
  if (core.vtype & kTypeString) {
    out.push_back(static_cast<char>(kTagString));
    Push16(out, static_cast<int>(core.str.size()));
    out.append(core.str);
    Push16(out, static_cast<int>(core.str.size()));
    out.push_back(static_cast<char>(kTagString));
  }
}

Flow PushOrSlide(bool atEnd) {
  const std::string name = TextArgument();
  LookupOrCreate(kStringVar, name);
  for (;;) {
    NextTerm();
    std::string items;
    AppendItems(items);
    // Looked up again: the value's evaluation may have changed the table.
    const int index = LookupOrCreate(kStringVar, name);
    SharedText& list = vars.tables[kStringVar].strings[static_cast<size_t>(index)];
    // Checked before the list is touched, so an item that does not fit leaves it unchanged; items
    // added earlier by the same word stay.
    if (list.size() + items.size() > kMaxString) Fail("String too long");
    // SLIDE puts each value in front of the one before it: sliding 1, 2 onto an empty list leaves
    // 2 first.
    if (atEnd) list += items; else list.Edit()->insert(0, items);
    SkipBlanks();
    if (PeekChar() != ',') break;
    TakeChar();
  }
  return ValueProduced();
}

Flow PUSH() { return PushOrSlide(true); }
Flow SLIDE() { return PushOrSlide(false); }

Flow POP() {
  SharedText* list = FindList(TextArgument());
  // A name without a variable is no error here, unlike in SLIP: the current value stays as it was.
  if (!list) return Flow::Next;
  SharedText& l = *list;
  const int tag = l.empty() ? -1 : static_cast<unsigned char>(l.back());
  if (tag == kTagNumber && l.size() >= 10) {
    std::memcpy(&core.num, l.data() + l.size() - 9, 8);
    l.resize(l.size() - 10);
    core.str.clear();
    core.vtype = kTypeNumber;
    return ValueProduced();
  }
  if (tag == kTagString && l.size() >= 6) {
    uint16_t len;
    std::memcpy(&len, l.data() + l.size() - 3, 2);
    if (l.size() >= static_cast<size_t>(len) + 6) {
      // For "AB" alone the list is 8 bytes: the length is read at 5, the text starts at 8 - 3 - 2
      // = 3, and 8 - 6 - 2 = 0 bytes remain. The text is copied out before the list is shortened.
      core.str.assign(l.view().substr(l.size() - 3 - len, len));
      l.resize(l.size() - 6 - len);
      core.vtype = kTypeString;
      return ValueProduced();
    }
  }
  // An empty list or one that does not end with an item: as SLIP reports it.
  Fail("Dequeue error");
}

Flow SLIP() {
  SharedText* list = FindList(TextArgument());
  if (!list || list->empty()) Fail("Dequeue error");
  auto edit = list->Edit();
  std::string& l = *edit;
  const int tag = static_cast<unsigned char>(l[0]);
  l.erase(0, 1);  // the opening tag goes, whatever follows
  if (tag == kTagNumber) {
    // With the opening tag gone, 9 bytes must remain: the number and its closing tag.
    if (l.size() <= 8) Fail("Dequeue error");
    std::memcpy(&core.num, l.data(), 8);
    l.erase(0, 9);
    core.str.clear();
    core.vtype = kTypeNumber;
    return ValueProduced();
  }
  if (tag == kTagString) {
    if (l.size() <= 4) Fail("Dequeue error");
    int16_t len;
    std::memcpy(&len, l.data(), 2);
    if (len >= 0 && static_cast<size_t>(len) + 4 < l.size()) {
      core.str.assign(std::string_view(l).substr(2, static_cast<size_t>(len)));
      l.erase(0, static_cast<size_t>(len) + 5);
    } else {
      core.str.clear();
    }
    core.vtype = kTypeString;
    return ValueProduced();
  }
  Fail("Dequeue error");
}

Flow ItemType(bool last) {
  SharedText* list = FindList(TextArgument());
  int type = 0;
  if (list && !list->empty()) {
    const int byte = static_cast<unsigned char>(last ? list->back() : list->front());
    // Tells the type from the outer tag without removing the item; a missing or empty list gives 0
    // instead of an error.
    type = byte == kTagNumber ? 5 : (byte == kTagString ? 6 : 0);
  }
  SetNumber(type);
  return ValueProduced();
}

Flow POPTYPE() { return ItemType(true); }
Flow SLIPTYPE() { return ItemType(false); }

// The underscore avoids the NULL macro; the table below supplies the word's real name.
Flow NULL_() {
  core.num = 0.0;
  core.str.clear();
  core.vtype = scan.suffix == 1 ? kTypeNumber : (scan.suffix == 2 ? kTypeString : kTypeBoth);
  return ValueProduced();
}

Flow NOP() {
  // The term is evaluated for its effects and its value is then dropped.
  NextTerm();
  core.vtype = kTypeNone;
  core.str.clear();
  return Flow::Next;
}
}  // namespace

constexpr WordEntry kStackWords[] = {
    {"PUSH", PUSH}, {"SLIDE", SLIDE}, {"POP", POP}, {"POPTYPE", POPTYPE}, {"SLIP", SLIP},
    {"SLIPTYPE", SLIPTYPE}, {"NULL", NULL_}, {"NOP", NOP},
};

WordFamily StackWords() { return kStackWords; }
