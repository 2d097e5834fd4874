// The browser seen from inside: which entry is drawn in reverse colours
// (screen snapshots show only the characters), the live current cell, what
// it gives back, and the editor's private file.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "console/browser.h"
#include "console/monitor.h"
#include "console/options.h"
#include "interp_harness.h"
#include "platform/editfile.h"
#include "platform/frontend.h"
#include "platform/keys.h"
#include "variables/variables.h"

// Drives the browser with scripted keys and checks the characters and colours it leaves on the
// screen, then runs the private-file editor with small shell scripts standing in for the editor.
// The browser tests go through BrowserRun, whose Keys method ends Browse by an exception once the
// keys run out, so the last drawn page can be read. Console, variables and environment are shared
// by the whole process, so tests put back what they change.
void ResetScreenWords();

namespace {
// Thrown when the keys run out, to unwind out of Browse while its page is still on the screen.
struct KeysOut {};
void ThrowKeysOut(int) { throw KeysOut{}; }

// Background in the high four bits, foreground in the low: 0x07 is colour 7 on 0, 0x70 is 0 on 7.
constexpr int kNormal = 0x07, kReverse = 0x70;

// Browses with the given keys until they run out: the screen is then left as
// the browser drew it.
struct BrowserRun {
  Interp in;
  BrowserRun() {
    FrontEndResetForTest();
    ResetScreenWords();
  }
  ~BrowserRun() { FrontEndResetForTest(); }
  void Keys(const std::vector<int>& keys) {
    FrontEndResetForTest();
    SetKeysExhaustedHandler(ThrowKeysOut);
    FrontEndSetKeysForTest(keys);
    // Browse must still be waiting for a key when the list ends. Keys that leave the browser would
    // fail here, so tests of a normal exit call Browse themselves.
    EXPECT_THROW(Browse(), KeysOut);
  }
};

// A cell holds the character in its low byte and the attribute in the next: 0x7041 gives 0x70.
int Attr(int row, int col) { return (ConReadCell(row, col) >> 8) & 0xFF; }
std::string Row(int row) {
  std::string s;
  for (int c = 1; c <= kScreenCols; c++) s.push_back(static_cast<char>(ConReadCell(row, c) & 0xFF));
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

TEST(Browser, TheCurrentEntryIsReversedAcrossTheRow) {
  BrowserRun b;
  b.in.Run("_b := 1 _a := 2 _C := 3");
  b.Keys({kKeyF1 + 3});
  // Both ends and the middle of the row show that the reversal spans its full width, past the
  // text.
  for (int c : {1, 40, 80}) {
    EXPECT_EQ(Attr(22, c), kReverse) << c;
    EXPECT_EQ(Attr(21, c), kNormal) << c;
  }
  EXPECT_EQ(Row(22), "_C                                  3");
  // Entries stand in the order they were created, the last on row 22, so two steps up from _C
  // reach _b on row 20.
  b.Keys({kKeyF1 + 3, kKeyUp, kKeyUp});
  EXPECT_EQ(Attr(20, 1), kReverse);
  EXPECT_EQ(Attr(22, 1), kNormal);
  EXPECT_EQ(Row(20), "_b                                  1");
}

TEST(Browser, UpAndDownScrollAtTheEdgesOfAFullPage) {
  BrowserRun b;
  std::vector<int> keys = {kKeyF1};
  // The first 21 steps climb from row 22 to row 1 and the 22nd scrolls by one. With 17 columns to
  // a row of cells, 22 cells on from (0, 0) is (1, 5).
  for (int i = 0; i < 22; i++) keys.push_back(kKeyUp);
  b.Keys(keys);
  EXPECT_EQ(Row(1), "@#(  1,   5)                        0");
  EXPECT_EQ(Attr(1, 1), kReverse);
  EXPECT_EQ(Row(22), "@#(  0,   1)                        0");
  EXPECT_EQ(Attr(2, 1), kNormal);
  b.Keys({kKeyF1, kKeyDown});
  EXPECT_EQ(Row(22), "@#( -1,  16)                        0");
  EXPECT_EQ(Attr(22, 1), kReverse);
  EXPECT_EQ(Row(21), "@#(  0,   0)                        0");
  EXPECT_EQ(Attr(21, 1), kNormal);
  EXPECT_EQ(Row(1), "@#(  1,   3)                        0");
}

TEST(Browser, TheCurrentCellIsReadFromTheLiveRegisters) {
  BrowserRun b;
  core.accStr = "live";
  // The stored copy of the current cell is made to differ from core, so showing "stale" would mean
  // the browser read the wrong one.
  CellAt(core.cell).accStr = "stale";
  core.acc = 2.5;
  b.Keys({kKeyF1 + 1});
  EXPECT_EQ(Row(21), "@$(  0,   0)");
  EXPECT_EQ(Row(22), "    live");
  b.Keys({kKeyF1});
  EXPECT_EQ(Row(22), "@#(  0,   0)                        2.5");
}

TEST(Browser, RightRedrawsTheTextRowReversed) {
  BrowserRun b;
  b.in.Run("$s := \"" + std::string(100, 'x') + "\"");
  b.Keys({kKeyF1 + 7, kKeyRight});
  // Of 100 characters 26 are left, so one Right moved the text on by 74. They end in column 30,
  // and the check at column 79 shows the blank rest is reversed too.
  EXPECT_EQ(Row(22), "    " + std::string(26, 'x'));
  EXPECT_EQ(Attr(22, 5), kReverse);
  EXPECT_EQ(Attr(22, 79), kReverse);
}

TEST(Browser, AStringLongerThanTheEditorsFieldIsNotCutByEdit) {
  BrowserRun b;
  const std::string text(2000, 'q');
  StoreString(LookupOrCreate(kStringVar, "$long"), text);
  b.Keys({kKeyF1 + 7, kKeyF1});
  // The refusal must leave all 2000 characters in place; the variable is the first string created
  // here and sits at index 1.
  EXPECT_EQ(vars.tables[kStringVar].strings[1], text);
  EXPECT_EQ(Row(24), "Longer than 1920 characters: not edited");
}

TEST(Browser, GivesBackRegistersWindowColoursAndTranscript) {
  BrowserRun b;
  core.num = 4.25;
  core.str = "kept";
  core.vtype = kTypeBoth;
  ConSetWindow(1, 1, 19, 80);
  ConSetColors(14, 1);
  // One key opens the list, and the two after it go back out, so Browse returns normally and its
  // restoring can be checked.
  FrontEndSetKeysForTest({kKeyF1 + 3, kKeyF1 + 9, kKeyF1 + 9});
  Browse();
  EXPECT_EQ(core.num, 4.25);
  EXPECT_EQ(core.str, "kept");
  EXPECT_EQ(core.vtype, kTypeBoth);
  int top, left, bottom, right;
  ConGetWindow(top, left, bottom, right);
  EXPECT_EQ(bottom, 19);
  EXPECT_EQ(ConForeground(), 14);
  EXPECT_EQ(ConBackground(), 1);
  EXPECT_TRUE(ConTranscriptOn());
  EXPECT_EQ(Row(25), "");  // cleared at the end
  // Window and colours outlive this test, so the full screen is set again for the next one.
  ConSetWindow(1, 1, kScreenRows, kScreenCols);
  ConSetColors(7, 0);
}

TEST(Browser, TheMonitorWindowGivesWayAndIsSplitAgainAfter) {
  BrowserRun b;
  b.in.Run("_b := 1 _a := 2 _C := 3");
  monitorOutput = 1;
  SplitMonitorScreen();
  b.Keys({kKeyF1 + 3});
  // Row 20 lies below the 19-row monitor window, so finding an entry there shows the list used the
  // full screen. The second Browse returns normally, and only then must the split be back.
  EXPECT_EQ(Row(20), "_b                                  1");
  FrontEndSetKeysForTest({kKeyF1 + 9});
  Browse();
  int top, left, bottom, right;
  ConGetWindow(top, left, bottom, right);
  EXPECT_EQ(bottom, 19);
  monitorOutput = 0;
  ConSetWindow(1, 1, kScreenRows, kScreenCols);
}

// ---- the editor's private file ----------------------------------------------------
struct EditorScript {
  TempDir dir;
  std::string saved;
  bool hadVisual = false;
  explicit EditorScript(const std::string& body) {
    // The temporary stream closes at the end of this statement, so the script is complete before
    // it is run.
    std::ofstream(dir.path + "/ed.sh") << body;
    const char* v = std::getenv("VISUAL");
    if (v) {
      hadVisual = true;
      // Copied because the setenv below may invalidate the pointer from getenv. hadVisual keeps an
      // empty VISUAL apart from an unset one.
      saved = v;
    }
    setenv("VISUAL", ("sh " + dir.path + "/ed.sh").c_str(), 1);
  }
  ~EditorScript() {
    if (hadVisual) setenv("VISUAL", saved.c_str(), 1); else unsetenv("VISUAL");
  }
  std::string Read(const std::string& name) {
    std::ifstream f(dir.path + "/" + name);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
  }
};

bool Exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

TEST(EditFile, TheFileLivesInAPrivateDirectoryThatIsRemovedWithLeftovers) {
  // $1 is the file to edit and $0 the script, so the notes go to the test's own directory and
  // outlive the private one. The "~" copy plays an editor's backup, which must be removed as well.
  EditorScript ed("d=$(dirname \"$1\"); echo \"$d\" > " "\"$(dirname \"$0\")/where\"\n"
                  "stat -c %a \"$d\" > \"$(dirname \"$0\")/mode\"\n"
                  "cp \"$1\" \"$1~\"; printf 'new text' > \"$1\"\n");
  std::string text = "old text";
  EXPECT_EQ(EditInPrivateFile("DEMO.MAC", text, 100), "");
  EXPECT_EQ(text, "new text");
  EXPECT_EQ(ed.Read("mode"), "700\n");
  std::string where = ed.Read("where");
  where.pop_back();
  EXPECT_NE(where.find("qz-edit-"), std::string::npos);
  EXPECT_FALSE(Exists(where));
}

TEST(EditFile, ATextGrownTooLongIsRefusedAndItsFileKept) {
  EditorScript ed("printf '0123456789ABC' > \"$1\"\n");
  std::string text = "short";
  // The script writes 13 characters against a limit of 10.
  const std::string msg = EditInPrivateFile("LONG.MAC", text, 10);
  EXPECT_EQ(text, "short");
  const std::string prefix = "Text too long, the edited file is kept: ";
  ASSERT_EQ(msg.substr(0, prefix.size()), prefix);
  const std::string path = msg.substr(prefix.size());
  EXPECT_TRUE(Exists(path));
  std::remove(path.c_str());
  // The directory can be removed only once the file in it is gone.
  std::remove(path.substr(0, path.rfind('/')).c_str());
}

TEST(EditFile, AFileTheEditorRemovedLeavesTheTextAsItWas) {
  EditorScript ed("echo \"$(dirname \"$1\")\" > \"$(dirname \"$0\")/where\"; rm \"$1\"\n");
  std::string text = "kept";
  EXPECT_EQ(EditInPrivateFile("GONE.MAC", text, 100), "The editor left no file; the text is as it was");
  EXPECT_EQ(text, "kept");
  std::string where = ed.Read("where");
  where.pop_back();
  EXPECT_FALSE(Exists(where));
}

TEST(EditFile, AFileThatCannotBeReadIsKept) {
  // A directory under the file's name exists but cannot be read as text, unlike the missing file
  // above.
  EditorScript ed("rm \"$1\"; mkdir \"$1\"\n");
  std::string text = "kept";
  const std::string msg = EditInPrivateFile("DIR.MAC", text, 100);
  const std::string prefix = "Cannot read the edited file ";
  ASSERT_EQ(msg.substr(0, prefix.size()), prefix);
  EXPECT_EQ(text, "kept");
  // The path ends before the colon that follows ".MAC"; adding 4 keeps the extension and drops the
  // colon.
  const std::string path = msg.substr(prefix.size(), msg.find(".MAC:") + 4 - prefix.size());
  EXPECT_TRUE(Exists(path));
  rmdir(path.c_str());
  rmdir(path.substr(0, path.rfind('/')).c_str());
}

TEST(EditFile, NoPlaceForTheFileIsToldAndNothingRuns) {
  EditorScript ed("touch \"$(dirname \"$0\")/ran\"\n");
  const char* old = std::getenv("TMPDIR");
  const std::string saved = old ? old : "";
  setenv("TMPDIR", "/proc", 1);  // a directory where nothing can be made
  std::string text = "kept";
  const std::string msg = EditInPrivateFile("X.MAC", text, 100);
  // Restored before the checks, so a failure cannot leave TMPDIR pointing at /proc.
  if (old) setenv("TMPDIR", saved.c_str(), 1); else unsetenv("TMPDIR");
  EXPECT_EQ(msg.substr(0, 37), "Cannot make the file for the editor: ");
  EXPECT_EQ(text, "kept");
  // The script would have created this file, so its absence shows the editor was not started.
  EXPECT_FALSE(Exists(ed.dir.path + "/ran"));
}

}  // namespace
