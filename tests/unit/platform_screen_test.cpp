#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/frontend.h"
#include "platform/keys.h"
#include "platform/keyscript.h"

namespace {

class Screen : public ::testing::Test {
 protected:
  void SetUp() override { FrontEndResetForTest(); }
  void TearDown() override { FrontEndResetForTest(); }
  static int Char(int row, int col) { return ConReadCell(row, col) & 0xFF; }
  static int Attr(int row, int col) { return ConReadCell(row, col) >> 8; }
};

TEST_F(Screen, BlanksAcrossTheLastRowNeverScroll) {
  ConSetCursor(1, 1);
  ConWriteText("top");
  ConSetCursor(25, 1);
  ConWriteText(std::string(80, ' '));
  EXPECT_EQ(Char(1, 1), 't');          // nothing scrolled
  EXPECT_EQ(ConCursorRow(), 25);
  EXPECT_EQ(ConCursorCol(), 80);       // the wrap is pending
  ConWriteChar('x');                   // the next character wraps and scrolls
  EXPECT_EQ(Char(1, 1), ' ');
  EXPECT_EQ(Char(25, 1), 'x');
  EXPECT_EQ(ConCursorCol(), 2);
}

TEST_F(Screen, LineEndOrCursorMoveCancelsThePendingWrap) {
  ConSetCursor(3, 1);
  ConWriteText(std::string(80, 'a'));
  ConWriteLineEnd();                   // one line end, not two
  EXPECT_EQ(ConCursorRow(), 4);
  EXPECT_EQ(ConCursorCol(), 1);
  ConSetCursor(5, 80);
  ConWriteChar('b');
  ConSetCursor(5, 80);
  ConWriteChar('c');                   // overwrites: the move dropped the wrap
  EXPECT_EQ(Char(5, 80), 'c');
  EXPECT_EQ(ConCursorRow(), 5);
  // Backspace after a pending wrap stays on the last character.
  ConWriteChar(8);
  EXPECT_EQ(ConCursorCol(), 80);
  ConWriteChar(8);
  EXPECT_EQ(ConCursorCol(), 79);
}

TEST_F(Screen, WritingStaysInsideTheTextWindow) {
  ConSetColors(14, 1);
  ConSetWindow(10, 11, 12, 20);
  ConClearWindow();
  EXPECT_EQ(ConCursorRow(), 10);
  EXPECT_EQ(ConCursorCol(), 11);
  ConSetCursor(1, 1);
  ConWriteChar('o');                   // outside the window: still written there
  ConSetCursor(12, 11);
  ConWriteText("0123456789W");         // wraps at column 20 and scrolls rows 10-12
  EXPECT_EQ(Char(11, 11), '0');
  EXPECT_EQ(Char(11, 20), '9');
  EXPECT_EQ(Char(12, 11), 'W');
  EXPECT_EQ(Char(1, 1), 'o');
  EXPECT_EQ(Attr(12, 12), 0x1E);       // fill: blue background, yellow blank
  EXPECT_EQ(Char(12, 21), ' ');
  EXPECT_EQ(Attr(12, 21), 0x07);       // outside the window untouched
}

TEST_F(Screen, ColoursAndTheBlinkBit) {
  ConSetColors(16 + 4, 7);             // blinking red on white
  EXPECT_EQ(ConAttribute(), 0x80 | 0x74);
  ConSetCursor(1, 1);
  ConWriteChar('r');
  EXPECT_EQ(ConReadCell(1, 1), 'r' | (0xF4 << 8));
  EXPECT_EQ(ConReadCell(0, 1), -1);
  EXPECT_EQ(ConReadCell(1, 81), -1);
}

TEST_F(Screen, ScrollUpDownAndBlankWithFillAttribute) {
  for (int r = 1; r <= 5; ++r) ConPutCell(r, 1, static_cast<unsigned char>('0' + r), 7);
  VideoScroll(1, 1, 5, 80, 6, 2, 0x1F);
  EXPECT_EQ(ConReadCell(1, 1) & 0xFF, '3');
  EXPECT_EQ(ConReadCell(5, 1), ' ' | (0x1F << 8));
  VideoScroll(1, 1, 5, 80, 7, 1, 0x20);
  EXPECT_EQ(ConReadCell(2, 1) & 0xFF, '3');
  EXPECT_EQ(ConReadCell(1, 1), ' ' | (0x20 << 8));
  VideoScroll(1, 1, 5, 80, 6, 0, 0x30);  // 0 lines blanks the window
  EXPECT_EQ(ConReadCell(3, 1), ' ' | (0x30 << 8));
  VideoScroll(-5, 0, 999, 999, 6, 99, 0x40);  // out of range: kept inside the screen
  EXPECT_EQ(ConReadCell(25, 80), ' ' | (0x40 << 8));
}

TEST_F(Screen, PagesHaveTheirOwnCellsAndCursors) {
  ConSetCursor(2, 3);
  ConWriteChar('p');
  ConSetActivePage(1);
  EXPECT_EQ(ConActivePage(), 1);
  EXPECT_EQ(VideoMode(), 3 | (1 << 8));
  EXPECT_EQ(ConCursorRow(), 1);
  EXPECT_EQ(ConReadCell(2, 3) & 0xFF, ' ');
  ConSetActivePage(9);                 // no such page: ignored
  EXPECT_EQ(ConActivePage(), 1);
  ConSetActivePage(0);
  EXPECT_EQ(ConCursorCol(), 4);
  ConSetCursor(2, 3);
  EXPECT_EQ(VideoReadCell(0) & 0xFF, 'p');
}

TEST_F(Screen, TranscriptRules) {
  ConWriteText("A\x10\xc4");           // glyphs for 16 and 196
  ConWriteChar(0);                     // code 0 is a blank
  ConWriteChar(13);
  ConWriteChar(10);                    // 13 10 is one line end
  ConWriteChar(10);                    // 10 alone is another
  ConWriteChar(7);                     // bell: not in the transcript
  ConWriteChar(8);                     // cursor moves: not either
  ConSetCursor(5, 5);
  ConPutCell(1, 1, 'M', 0x70);         // menus drawn by cells: never
  ConSetTranscript(false);
  ConWriteText("menu");                // menus drawn by writes with it off
  ConSetTranscript(true);
  ConWriteText("z~");
  EXPECT_EQ(FrontEndTakeTranscriptForTest(), "A\xe2\x96\xba\xe2\x94\x80 \n\nz~");
}

TEST_F(Screen, SnapshotFormat) {
  ConSetCursor(1, 1);
  ConWriteText("Hello   ");
  ConPutCell(2, 80, 0x10, 7);
  ConPutCell(3, 5, 0, 7);              // code 0 shows as a blank and is trimmed
  FrontEndSetKeysForTest({kScriptSnap, 'k', kScriptSnap});
  EXPECT_EQ(KeyRead(), 'k');
  std::string expected = "--- screen 1 ---\nHello\n" + std::string(79, ' ') + "\xe2\x96\xba\n" +
                         std::string(23, '\n');
  EXPECT_EQ(FrontEndTakeSnapshotsForTest(), expected);
}

TEST_F(Screen, KeyTypingModel) {
  FrontEndSetKeysForTest({'a', kScriptSnap, 'b', 'c'});
  EXPECT_EQ(KeyPollWaiting(), -1);     // a poll never pulls a key
  EXPECT_EQ(KeyPeek(), 'a');
  EXPECT_EQ(KeyPeek(), 'a');           // a peek leaves it waiting
  EXPECT_EQ(KeyPollWaiting(), 'a');
  KeyFlush();                          // removes only the waiting key
  EXPECT_EQ(KeyPollWaiting(), -1);     // and a poll takes no <snap>
  EXPECT_EQ(FrontEndTakeSnapshotsForTest(), "");
  EXPECT_EQ(KeyRead(), 'b');           // a look takes the <snap>, then b
  EXPECT_NE(FrontEndTakeSnapshotsForTest(), "");
  EXPECT_EQ(KeyWait(), 'c');
  KeyDiscardWaiting();
  EXPECT_EQ(KeyPeek(), -1);            // none left: a peek says so
}

// The end handler stands for the interpreter's top-level driver.
struct KeysEnded {
  int status;
};
void ThrowKeysEnded(int status) { throw KeysEnded{status}; }

TEST_F(Screen, RunningOutOfKeysCallsTheEndHandler) {
  SetKeysExhaustedHandler(ThrowKeysEnded);
  FrontEndSetKeysForTest({'x'});
  EXPECT_EQ(KeyRead(), 'x');
  try {
    KeyRead();
    ADD_FAILURE() << "KeyRead returned without keys";
  } catch (const KeysEnded& e) {
    EXPECT_EQ(e.status, 0);
  }
}

// A line being typed when the keys end is taken as if Enter followed; with
// nothing typed, the keys end there.
TEST_F(Screen, KeysEndingInsideLineInputTakeTheLine) {
  SetKeysExhaustedHandler(ThrowKeysEnded);
  FrontEndSetKeysForTest({'a', 'b'});
  EXPECT_EQ(ConLineInput(), "ab");
  EXPECT_EQ(FrontEndTakeTranscriptForTest(), "ab");
  try {
    ConLineInput();
    ADD_FAILURE() << "an empty line was taken after the keys ended";
  } catch (const KeysEnded&) {
  }
  EXPECT_TRUE(ConTranscriptOn());
}

// While a macro runs, keys that end are its failure: status 1 and a message
// that says whether a key or a line was awaited. A peek only sees no key.
TEST_F(Screen, KeysEndingWhileAMacroWaitsEndWithStatusOne) {
  struct Case {
    bool lineInput;
    const char* message;
  };
  const Case cases[] = {
      {false, "qz: the input ended while a macro waited for a key\n"},
      {true, "qz: the input ended while a macro waited for a line\n"},
  };
  for (const Case& c : cases) {
    FrontEndResetForTest();
    SetKeysExhaustedHandler(ThrowKeysEnded);
    FrontEndSetMacroRunning(true);
    FrontEndSetKeysForTest({});
    EXPECT_EQ(KeyPeek(), -1);
    testing::internal::CaptureStderr();
    int status = -1;
    try {
      if (c.lineInput) ConLineInput();
      else KeyRead();
    } catch (const KeysEnded& e) {
      status = e.status;
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message);
    EXPECT_EQ(status, 1) << c.message;
  }
}

TEST_F(Screen, LineInputEditsAndEchoesTheFinishedLine) {
  ConSetCursor(4, 1);
  ConWriteText("->");
  FrontEndTakeTranscriptForTest();
  FrontEndSetKeysForTest({'a', 'b', 'c', kKeyLeft, kKeyLeft, 'X', kKeyHome, 'Y', kKeyEnd,
                          kKeyBackspace, kKeyHome, kKeyDel, kKeyRight, kKeyF1, 'Z', kKeyUp,
                          kKeyEnter});
  EXPECT_EQ(ConLineInput(), "aZXb");
  EXPECT_EQ(ConReadCell(4, 3) & 0xFF, 'a');
  EXPECT_EQ(ConReadCell(4, 6) & 0xFF, 'b');
  EXPECT_EQ(ConReadCell(4, 7) & 0xFF, ' ');  // the erased characters are gone
  EXPECT_EQ(ConCursorRow(), 4);               // Enter wrote no line end
  EXPECT_EQ(ConCursorCol(), 7);
  EXPECT_EQ(FrontEndTakeTranscriptForTest(), "aZXb");
}

TEST_F(Screen, LineInputThatFillsTheLastRowLeavesTheWrapPending) {
  ConSetCursor(25, 1);
  ConWriteText("->");
  std::vector<int> keys(78, 'q');
  keys.push_back(kKeyEnter);
  FrontEndSetKeysForTest(keys);
  EXPECT_EQ(ConLineInput().size(), 78u);
  EXPECT_EQ(ConReadCell(25, 1) & 0xFF, '-');  // nothing scrolled
  EXPECT_EQ(ConCursorCol(), 80);
}

TEST_F(Screen, LineInputLongerThanTheRowWrapsAndScrolls) {
  ConSetCursor(25, 1);
  ConWriteText("->");
  std::vector<int> keys(100, 'w');
  keys.push_back(kKeyBackspace);
  keys.push_back(kKeyEnter);
  FrontEndSetKeysForTest(keys);
  EXPECT_EQ(ConLineInput(), std::string(99, 'w'));
  EXPECT_EQ(ConReadCell(24, 1) & 0xFF, '-');  // scrolled up once
  EXPECT_EQ(ConReadCell(25, 21) & 0xFF, 'w');
  EXPECT_EQ(ConReadCell(25, 22) & 0xFF, ' ');
  EXPECT_EQ(ConCursorRow(), 25);
  EXPECT_EQ(ConCursorCol(), 22);
}

}  // namespace
