#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/keys.h"
#include "platform/keyscript.h"

namespace {

struct Sequence {
  const char* bytes;
  int code;
};

// What terminals send, and the key code each must give.
const Sequence kSequences[] = {
    // xterm, tmux, screen
    {"\x1bOP", 187}, {"\x1bOQ", 188}, {"\x1bOR", 189}, {"\x1bOS", 190},
    {"\x1b[15~", 191}, {"\x1b[17~", 192}, {"\x1b[18~", 193}, {"\x1b[19~", 194},
    {"\x1b[20~", 195}, {"\x1b[21~", 196}, {"\x1b[23~", 137}, {"\x1b[24~", 138},
    {"\x1b[1;2P", 212}, {"\x1b[21;2~", 221}, {"\x1b[1;5P", 222}, {"\x1b[21;5~", 231},
    {"\x1b[1;3P", 232}, {"\x1b[21;3~", 241},
    {"\x1b[A", 200}, {"\x1b[B", 208}, {"\x1b[C", 205}, {"\x1b[D", 203},
    {"\x1bOA", 200}, {"\x1bOD", 203}, {"\x1b[H", 199}, {"\x1b[F", 207},
    {"\x1b[1;5D", 243}, {"\x1b[1;5C", 244}, {"\x1b[1;5F", 245}, {"\x1b[6;5~", 246},
    {"\x1b[1;5H", 247}, {"\x1b[1;2A", 200},
    {"\x1b[2~", 210}, {"\x1b[3~", 211}, {"\x1b[5~", 201}, {"\x1b[6~", 209},
    // Linux console, screen and tmux
    {"\x1b[1~", 199}, {"\x1b[4~", 207}, {"\x1b[[A", 187}, {"\x1b[[E", 191},
    {"\x1b[25~", 214}, {"\x1b[34~", 221},
    // rxvt
    {"\x1b[7~", 199}, {"\x1b[8~", 207}, {"\x1b[11~", 187}, {"\x1b[14~", 190},
    {"\x1bOd", 243}, {"\x1bOc", 244}, {"\x1b[7^", 247}, {"\x1b[8^", 245}, {"\x1b[6^", 246},
    {"\x1b[11^", 222}, {"\x1b[a", 200},
    // Alt and a letter, control keys, characters
    {"\x1b" "a", 158}, {"\x1bX", 173}, {"\x1b" "1", 248},
    {"\r", 13}, {"\x7f", 8}, {"\b", 8}, {"\t", 9}, {"\x03", 3}, {"\x1a", 26}, {"A", 65},
    // Characters outside printable ASCII carry the character flag: é is
    // 130, ► 16 (as Ctrl-P), ─ 196 (as F10), the no-break space 255.
    {"\xc3\xa9", 130 | kKeyCharacter}, {"\xe2\x96\xba", 16 | kKeyCharacter},
    {"\xe2\x94\x80", 196 | kKeyCharacter}, {"\xc2\xa0", 255 | kKeyCharacter},
    // Shift-Tab
    {"\x1b[Z", 143},
};

TEST(KeyDecoding, TableOfSequences) {
  for (const Sequence& s : kSequences) {
    size_t used = 0;
    std::string bytes = s.bytes;
    // The flag is false, so a complete sequence must be decided without waiting for a timeout.
    // substr(1) leaves the Esc out of the message, and for a one-byte key it is just empty.
    EXPECT_EQ(DecodeKey(bytes, false, used), s.code) << "sequence " << bytes.substr(1);
    // Using fewer bytes would leave the tail of a sequence to be read as typed characters.
    EXPECT_EQ(used, bytes.size()) << "sequence " << bytes.substr(1);
  }
}

// A character keeps being a character: it is never the key that shares its
// code, yet its code is the one the words return.
TEST(KeyDecoding, CharactersAreNeverTheKeysThatShareTheirCode) {
  struct Case {
    const char* utf8;
    int sharedKey;  // the key without a character that has the same code
    bool text;      // taken as text by lines and fields
  };
  const Case cases[] = {
      {"\xe2\x94\x80", kKeyF10, true},      // ─
      {"\xc3\xa8", kKeyF12, true},           // è
      {"\xc3\xab", kKeyF11, true},           // ë
      {"\xe2\x95\x9a", kKeyUp, true},       // ╚
      {"\xe2\x95\x90", kKeyRight, true},    // ═
      {"\xe2\x99\xaa", kKeyEnter, false},   // ♪
      {"\xe2\x86\x90", kKeyEsc, false},     // ←
      {"\xe2\x86\x93", KeyCtrl('Y'), false},  // ↓
  };
  for (const Case& c : cases) {
    size_t used = 0;
    const int key = DecodeKey(c.utf8, false, used);
    const int streamKey = DecodeStreamKey(c.utf8, false, used);
    EXPECT_EQ(key, streamKey) << c.utf8;
    EXPECT_NE(key, c.sharedKey) << c.utf8;
    EXPECT_EQ(KeyCode(key), KeyCode(c.sharedKey)) << c.utf8;
    EXPECT_TRUE(KeyIsCharacter(key)) << c.utf8;
    EXPECT_EQ(KeyIsText(key), c.text) << c.utf8;
    EXPECT_FALSE(KeyIsCharacter(c.sharedKey)) << c.utf8;
    EXPECT_FALSE(KeyIsText(c.sharedKey)) << c.utf8;
  }
  // Printable ASCII is a character and text as it is; -1 (no key) is neither.
  for (int c = 32; c <= 126; ++c) {
    EXPECT_TRUE(KeyIsText(c)) << c;
    EXPECT_EQ(KeyCode(c), c);
  }
  EXPECT_FALSE(KeyIsCharacter(-1));
  EXPECT_FALSE(KeyIsText(-1));
  EXPECT_EQ(KeyCode(-1), -1);
}

TEST(KeyDecoding, StreamBytesAreCharactersOrControlKeys) {
  size_t used = 0;
  // A byte that is not UTF-8 is the character of its code (CP437 text).
  EXPECT_EQ(DecodeStreamKey("\x8a", true, used), 138 | kKeyCharacter);
  EXPECT_EQ(DecodeStreamKey("\xc4x", false, used), 196 | kKeyCharacter);
  EXPECT_EQ(used, 1u);
  // Bytes below 0x80 are the keys of their codes.
  EXPECT_EQ(DecodeStreamKey("\x04", false, used), kKeyCtrlD);
  EXPECT_EQ(DecodeStreamKey("\x1b[A", false, used), kKeyEsc);
  EXPECT_EQ(used, 1u);
  EXPECT_EQ(DecodeStreamKey("\x7f", false, used), 127);
  EXPECT_FALSE(KeyIsText(127));
  EXPECT_TRUE(KeyIsText(127 | kKeyCharacter));  // the glyph typed as UTF-8
}

TEST(KeyDecoding, FunctionKeysWithoutCharacterFollowTheScanCodeRule) {
  // 59 + 128 = 187, but 133 + 128 = 261 would exceed the largest code, 255, so F11 and F12 have
  // codes of their own.
  EXPECT_EQ(KeyCodeFromScan(59), 187);   // F1
  EXPECT_EQ(KeyCodeFromScan(133), 137);  // F11
  EXPECT_EQ(KeyCodeFromScan(134), 138);  // F12
}

TEST(KeyDecoding, LoneEscNeedsTheTimeout) {
  size_t used = 0;
  EXPECT_EQ(DecodeKey("\x1b", false, used), kKeyIncomplete);
  // An undecided sequence uses nothing, so the bytes stay in the buffer until more arrive or the
  // time runs out.
  EXPECT_EQ(used, 0u);
  EXPECT_EQ(DecodeKey("\x1b", true, used), 27);
  EXPECT_EQ(used, 1u);
  // Half a sequence waits; once decided it is an Esc and the rest are keys.
  EXPECT_EQ(DecodeKey("\x1b[1;5", false, used), kKeyIncomplete);
  // With the flag true no more bytes are expected. Only the Esc is taken, and "[1;5" is left for
  // the following calls.
  EXPECT_EQ(DecodeKey("\x1b[1;5", true, used), 27);
  EXPECT_EQ(used, 1u);
  // Esc Esc is an Esc, then whatever follows.
  EXPECT_EQ(DecodeKey("\x1b\x1b[A", false, used), 27);
  EXPECT_EQ(used, 1u);
}

TEST(KeyDecoding, SequencesThatGiveNoKeyAreDropped) {
  size_t used = 0;
  // Unknown CSI (a mouse report), invalid UTF-8, a character CP437 lacks.
  EXPECT_EQ(DecodeKey("\x1b[<0;3;4M", false, used), kKeyIgnored);
  // The whole report is used, all 9 bytes, so none of its digits turn up as keys.
  EXPECT_EQ(used, 9u);
  EXPECT_EQ(DecodeKey("\xff", false, used), kKeyIgnored);
  EXPECT_EQ(used, 1u);
  EXPECT_EQ(DecodeKey("\xc3(", false, used), kKeyIgnored);
  // Only the bad lead byte goes; the "(" after it is a valid key and is kept for the next call.
  EXPECT_EQ(used, 1u);
  EXPECT_EQ(DecodeKey("\xe2\x82\xac", false, used), kKeyIgnored);  // the euro sign
  EXPECT_EQ(used, 3u);
  EXPECT_EQ(DecodeKey("\xed\xa0\x80", false, used), kKeyIgnored);  // a surrogate
  EXPECT_EQ(DecodeKey("\xe2\x96", false, used), kKeyIncomplete);
  // A sequence that never ends must not be waited for indefinitely, and using at least one byte
  // lets the caller's loop move on.
  std::string huge = "\x1b[" + std::string(100, '1');
  EXPECT_EQ(DecodeKey(huge, false, used), kKeyIgnored);
  EXPECT_GT(used, 0u);
}

TEST(KeyNames, NamedKeys) {
  const std::pair<const char*, int> names[] = {
      {"F1", 187}, {"F10", 196}, {"F11", 137}, {"F12", 138}, {"S-F1", 212}, {"C-F10", 231},
      {"A-F1", 232}, {"Up", 200}, {"PgDn", 209}, {"C-Left", 243}, {"C-PgDn", 246},
      {"Esc", 27}, {"Tab", 9}, {"Bksp", 8}, {"Enter", 13}, {"C-A", 1}, {"C-Z", 26},
      {"A-X", 173}, {"code 0", 0}, {"code 255", 255}};
  for (auto& [name, code] : names) EXPECT_EQ(KeyFromName(name), code) << name;
  // -1 marks an unknown name because 0 is a valid code, as "code 0" shows.
  for (const char* bad : {"F13", "S-F11", "Fred", "code 256", "code", "C-1", ""})
    EXPECT_EQ(KeyFromName(bad), -1) << bad;
}

TEST(KeyScript, CharactersNamesSnapsAndLineEnds) {
  std::vector<int> items;
  std::string error;
  ASSERT_TRUE(ParseKeyScript("a<F1><<\xc3\xa9<snap>\nb\r\nc>", items, error)) << error;
  std::vector<int> expected = {'a', 187, '<', 130 | kKeyCharacter, kScriptSnap, 13, 'b', 13, 'c', '>'};
  EXPECT_EQ(items, expected);
}

// In a script each character is a character key; only <NAME> and <code N>
// are other keys, so <code 196> is F10 and the character with that code is not.
TEST(KeyScript, CodeNamesAKeyAndCharactersStayCharacters) {
  std::vector<int> items;
  std::string error;
  ASSERT_TRUE(ParseKeyScript("\xe2\x94\x80<code 196><F10><code 65>A<code 13>\xe2\x99\xaa", items,
                             error))
      << error;
  std::vector<int> expected = {196 | kKeyCharacter, kKeyF10, kKeyF10, 'A', 'A', kKeyEnter,
                               13 | kKeyCharacter};
  EXPECT_EQ(items, expected);
}

TEST(KeyScript, ErrorsNameTheLine) {
  std::vector<int> items;
  std::string error;
  EXPECT_FALSE(ParseKeyScript("ok\n<Bogus>", items, error));
  EXPECT_NE(error.find("line 2"), std::string::npos) << error;
  EXPECT_NE(error.find("Bogus"), std::string::npos) << error;
  // A name without its closing ">" is an error, not text.
  EXPECT_FALSE(ParseKeyScript("a<F1", items, error));
  EXPECT_FALSE(ParseKeyScript("\xff", items, error));
  EXPECT_FALSE(ParseKeyScript("\xe2\x82\xac", items, error));  // no CP437 code
}

}  // namespace
