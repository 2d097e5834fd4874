#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "interp_harness.h"
#include "platform/frontend.h"
#include "platform/keys.h"

void ResetScreenWords();

namespace {
struct Case {
  const char* line;
  const char* out;
};

// A clean interpreter on a clean screen, with the screen words at their
// start-up values and the given keys to type.
struct Screen {
  Interp* in;
  explicit Screen(const std::vector<int>& keys = {}) {
    FrontEndResetForTest();
    in = new Interp;
    ResetScreenWords();
    FrontEndSetKeysForTest(keys);
  }
  ~Screen() {
    delete in;
    FrontEndResetForTest();
  }
  std::string Run(const std::string& line) { return in->Run(line); }
};

// The first line of an output, after the line end a message starts with
// when the cursor is not in column 1.
std::string MessageLine(std::string out) {
  if (!out.empty() && out[0] == '\n') out.erase(0, 1);
  return FirstLine(out);
}

int Attr(int row, int col) { return (ConReadCell(row, col) >> 8) & 0xFF; }
int Char(int row, int col) { return ConReadCell(row, col) & 0xFF; }

void PutText(int row, int col, const std::string& s) {
  for (char c : s) ConPutCell(row, col++, static_cast<unsigned char>(c), 0x07);
}

// The attribute of text written after the colour words; the screen starts
// white on black.
TEST(ScreenWords, ColoursOfWrittenText) {
  const struct {
    const char* words;
    int attr;
  } cases[] = {
      {"RED", 0x04},          {"LWHITE", 0x0F},       {"BLACK BCOLOR 7", 0x70},
      {"BLUEB", 0x81},        {"LYELLOWB", 0x8E},     {"FCOLOR 100", 0x04},
      {"BCOLOR 9", 0x17},     {"RVID", 0x70},         {"RVID RVID", 0x07},
      {"GREEN BCOLOR 4 RVID", 0x24},
  };
  for (const auto& c : cases) {
    Screen s;
    s.Run(std::string("CLS ") + c.words + " SHOW$ \"x\"");
    EXPECT_EQ(Char(1, 1), 'x') << c.words;
    EXPECT_EQ(Attr(1, 1), c.attr) << c.words;
  }
}

// The getters give the numbers the words were given, not the display colours.
TEST(ScreenWords, ColourGetters) {
  const Case cases[] = {
      {"FCOLOR 100 SHOW FCOLOR#", " 100 \n"},
      {"BCOLOR 9 SHOW BCOLOR#", " 9 \n"},
      {"LREDB SHOW FCOLOR#", " 28 \n"},
      {"FCOLOR 3 BCOLOR 5 RVID SHOW FCOLOR#, BCOLOR#", " 5 \n 3 \n"},
      {"SHOW FCOLOR#, BCOLOR#", " 7 \n 0 \n"},
  };
  for (const auto& c : cases) {
    Screen s;
    EXPECT_EQ(s.Run(c.line), c.out) << c.line;
  }
}

// The colours of the screen (as start-up sets them) are the words' colours.
TEST(ScreenWords, ColoursTakenFromTheScreen) {
  Screen s;
  ConSetColors(2, 1);
  EXPECT_EQ(s.Run("SHOW FCOLOR#, BCOLOR#"), " 2 \n 1 \n");
  s.Run("SCROLL 0");
  EXPECT_EQ(Attr(12, 40), 0x12);
}

// Scrolling fills with the fill attribute, which never carries the blink bit
// of a blinking foreground.
TEST(ScreenWords, ScrollFillAttribute) {
  Screen s;
  s.Run("BCOLOR 1 BLACKB SCROLL 0");
  EXPECT_EQ(Attr(1, 1), 0x10);
  EXPECT_EQ(Attr(25, 80), 0x10);
  EXPECT_EQ(s.Run("SHOW BCOLOR#"), " 1 \n");
}

TEST(ScreenWords, ScrollWindowUpAndDown) {
  Screen s;
  for (int r = 1; r <= 5; r++) PutText(r, 1, std::string(1, static_cast<char>('0' + r)));
  s.Run("SCROLL(2, 1, 4, 80, 1)");
  EXPECT_EQ(Char(1, 1), '1');
  EXPECT_EQ(Char(2, 1), '3');
  EXPECT_EQ(Char(3, 1), '4');
  EXPECT_EQ(Char(4, 1), ' ');
  EXPECT_EQ(Char(5, 1), '5');
  // The window is remembered: -2 scrolls it down by two.
  s.Run("SCROLL -2");
  EXPECT_EQ(Char(2, 1), ' ');
  EXPECT_EQ(Char(3, 1), ' ');
  EXPECT_EQ(Char(4, 1), '3');
  EXPECT_EQ(Char(5, 1), '5');
  // A list of one value is the count alone.
  s.Run("SCROLL(1)");
  EXPECT_EQ(Char(3, 1), '3');
  // Columns outside the window stay.
  PutText(10, 1, "abc");
  s.Run("SCROLL(10, 2, 10, 80, 0)");
  EXPECT_EQ(Char(10, 1), 'a');
  EXPECT_EQ(Char(10, 2), ' ');
}

TEST(ScreenWords, CursorWords) {
  Screen s;
  const struct {
    const char* line;
    int row, col;
  } steps[] = {
      {"AT(5, 10)", 5, 10}, {"AT(0, 20)", 5, 20}, {"AT(7, 0)", 7, 20},
      {"VLINE 2", 2, 20},   {"VCOL 33", 2, 33},   {"AT", 7, 20},
      {"AT(-1, 3)", 7, 3},  {"CLS", 1, 1},        {"AT", 7, 3},
  };
  for (const auto& st : steps) {
    s.Run(st.line);
    EXPECT_EQ(ConCursorRow(), st.row) << st.line;
    EXPECT_EQ(ConCursorCol(), st.col) << st.line;
  }
  EXPECT_EQ(s.Run("AT(4, 9) SHOW VLINE#"), " 4 \n");
  EXPECT_EQ(s.Run("AT(4, 9) SHOW VCOL#"), " 9 \n");
}

TEST(ScreenWords, ClearingKeepsTheCursor) {
  Screen s;
  PutText(3, 1, "abcdefgh");
  EXPECT_EQ(s.Run("AT(3, 2) CLS(3)"), "   \n");
  EXPECT_EQ(ConCursorRow(), 3);
  EXPECT_EQ(ConCursorCol(), 2);
  EXPECT_EQ(Char(3, 1), 'a');
  EXPECT_EQ(Char(3, 4), ' ');
  EXPECT_EQ(Char(3, 5), 'e');
  EXPECT_EQ(s.Run("CLS(0) CLS(-4)"), "");
  EXPECT_EQ(Char(3, 5), 'e');
  EXPECT_EQ(s.Run("AT(3, 7) CLSEOL"), std::string(74, ' '));
  EXPECT_EQ(ConCursorCol(), 7);
  EXPECT_EQ(Char(3, 6), 'f');
  EXPECT_EQ(Char(3, 7), ' ');
  // On the last row neither clears by scrolling the screen away.
  PutText(24, 1, "keep");
  PutText(25, 1, "gone");
  s.Run("AT(25, 1) CLS(2)");
  EXPECT_EQ(Char(24, 1), 'k');
  EXPECT_EQ(Char(25, 2), ' ');
  EXPECT_EQ(Char(25, 3), 'n');
  s.Run("AT(25, 1) CLSEOL");
  EXPECT_EQ(Char(24, 1), 'k');
  EXPECT_EQ(Char(25, 3), ' ');
  EXPECT_EQ(ConCursorRow(), 25);
  EXPECT_EQ(ConCursorCol(), 1);
  // CLS alone clears the window in the current colours.
  s.Run("BCOLOR 2 CLS");
  EXPECT_EQ(Char(24, 1), ' ');
  EXPECT_EQ(Attr(24, 1), 0x27);
}

TEST(ScreenWords, ReadingCells) {
  Screen s;
  const Case cases[] = {
      {"SHOW VCHAR(20, 3), VATTR(20, 3)", " 81 \n 30 \n"},
      {"AT(20, 3) SHOW VCHAR", " 81 \n"},
      {"AT(20, 3) SHOW VATTR", " 30 \n"},
      {"SHOW VCHAR(9, 20, 3)", " 81 \n"},
  };
  for (const auto& c : cases) {
    ConPutCell(20, 3, 'Q', 0x1E);
    EXPECT_EQ(s.Run(std::string("AT(1, 1) ") + c.line), c.out) << c.line;
  }
}

TEST(ScreenWords, ReadingCellsOutsideTheScreen) {
  Screen s;
  for (const char* line : {"SHOW VCHAR(0, 5)", "SHOW VCHAR(26, 1)", "SHOW VATTR(20, 81)", "SHOW VATTR(1, 0)"}) {
    EXPECT_EQ(s.Run(line).rfind("Argument error\n", 0), 0u) << line;
  }
  EXPECT_EQ(s.Run("SHOW VCHAR(25, 80), VATTR(1, 1)"), s.Run("SHOW VCHAR(25.4, 79.6), VATTR(0.6, 1.4)"));
}

TEST(ScreenWords, Pages) {
  Screen s;
  EXPECT_EQ(s.Run("SHOW VPAGE#, BPAGE#"), " 0 \n 0 \n");
  EXPECT_EQ(s.Run("VPAGE 2 BPAGE 5 SHOW VPAGE#, BPAGE#"), " 2 \n 5 \n");
  EXPECT_EQ(ConActivePage(), 2);
  s.Run("VPAGE 0");
}

TEST(ScreenWords, FunctionKeyMenu) {
  Screen s;
  EXPECT_EQ(s.Run("AT(10, 1) FKMENU \"Help    Load\""), "");
  EXPECT_EQ(Char(10, 1), '1');
  EXPECT_EQ(Char(10, 2), 'H');
  EXPECT_EQ(Char(10, 9), '2');
  EXPECT_EQ(MessageLine(s.Run("FKMENU 5")), "Argument error");
}

TEST(ScreenWords, BadArguments) {
  const char* const lines[] = {
      "AT(26, 1)", "AT(1, 81)", "AT(5)",       "VLINE 0",          "VLINE 26",
      "VCOL 81",   "VCOL 0",    "VCHAR(3)",    "VATTR(\"a\", 2)",  "VPAGE 8",
      "BPAGE -1",  "SCROLL(1, 2, 3)",          "SCROLL(5, 1, 4, 80, 1)",
      "SCROLL(1, 1, 25, 81, 1)", "FCOLOR \"a\"", "CLS(\"a\")",
  };
  for (const char* line : lines) {
    Screen s;
    EXPECT_EQ(MessageLine(s.Run(line)), "Argument error") << line;
  }
  Screen s;
  EXPECT_EQ(MessageLine(s.Run("FCOLOR 40000")), "Overflow");
}

TEST(ScreenWords, KeyCodes) {
  const struct {
    std::vector<int> keys;
    const char* line;
    const char* out;
  } cases[] = {
      {{KeyCodeFromScan(59)}, "SHOW KEYIN", " 187 \n"},
      {{KeyCodeFromScan(133)}, "SHOW KEYIN", " 137 \n"},
      {{'a', 'b'}, "SHOW KEYCHK, KEYIN, KEYIN", " 97 \n 97 \n 98 \n"},
      {{'z'}, "SHOW$ KEYIN$", "z\n"},
      {{'a', 'b'}, "SHOW KEYCHK KEYCLR SHOW KEYIN", " 97 \n 98 \n"},
      // Only a waiting key is cleared: the keys still to come stay.
      {{'a', 'b'}, "KEYCLR(5) SHOW KEYIN", " 97 \n"},
      {{'a', 'b', 'c'}, "SHOW KEYCHK KEYCLR(5) SHOW KEYIN", " 97 \n 98 \n"},
      {{'a'}, "SHOW KEYCHK KEYCLR(0) SHOW KEYIN", " 97 \n 97 \n"},
      {{}, "SHOW KEYCHK", "-1 \n"},
      {{}, "SHOW KEYFLAGS", " 0 \n"},
  };
  for (const auto& c : cases) {
    Screen s(c.keys);
    EXPECT_EQ(s.Run(c.line), c.out) << c.line;
  }
}

// Print-screen goes to the printer output of a real run.
TEST(ScreenWords, PrintScreenStatus) {
  const char* qz = std::getenv("QZ_BINARY");
  if (!qz) GTEST_SKIP() << "QZ_BINARY is not set";
  TempDir dir;
  ASSERT_FALSE(dir.path.empty());
  const std::string out = RunProgram(
      "cd '" + dir.path + "' && printf 'SHOW SCRNPRINT\\nPRINTSCRN SHOW SCRNPRINT\\n' | QZ_PRINTER=p.txt '" +
      qz + "' --stream");
  EXPECT_NE(out.find("SHOW SCRNPRINT\n-1 \n"), std::string::npos) << out;
  EXPECT_NE(out.find("PRINTSCRN SHOW SCRNPRINT\n-1 \n"), std::string::npos) << out;
  std::ifstream f(dir.path + "/p.txt");
  std::stringstream printed;
  printed << f.rdbuf();
  EXPECT_NE(printed.str().find("->SHOW SCRNPRINT"), std::string::npos) << printed.str();
  // A printer that cannot be opened: the print-screen failed.
  const std::string failed = RunProgram(
      "cd '" + dir.path + "' && printf 'PRINTSCRN SHOW SCRNPRINT\\n' | QZ_PRINTER=none/p.txt '" +
      qz + "' --stream");
  EXPECT_NE(failed.find("PRINTSCRN SHOW SCRNPRINT\n 0 \n"), std::string::npos) << failed;
}
}  // namespace
