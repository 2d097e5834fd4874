// The file and DOS words from inside: what the case runner cannot set up
// (hard and symbolic links, a clock outside the DOS years) and the DOS-layer
// helpers they stand on.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/clock.h"
#include "platform/disk.h"
#include "platform/dos.h"
#include "streams_fixture.h"

namespace fs = std::filesystem;

namespace {

// Clears the drive setting before and after each test, so that neither the caller's environment
// nor an earlier test decides where D: leads. The clock is shared by the whole program too, so a
// time fixed by one test is undone before the next.
class DosWords : public InTempDir {
 protected:
  void SetUp() override {
    InTempDir::SetUp();
    unsetenv("QZ_DRIVE_D");
  }
  void TearDown() override {
    ClockFixSystemTimeForTest(-1);
    ClockResetOffset();
    unsetenv("QZ_DRIVE_D");
    InTempDir::TearDown();
  }
};

TEST_F(DosWords, CopyAndAppendRefuseEveryNameOfTheSourceItself) {
  Write("self.txt", "the only copy\r\n");
  ASSERT_EQ(link("self.txt", "hard.txt"), 0);
  ASSERT_EQ(symlink("self.txt", "soft.txt"), 0);
  fs::create_directory("sub");
  // One file under three other names: a hard link, a symbolic link in another letter case, and a
  // path that goes down and up again. Comparing names as text would miss them all.
  for (const char* to : {"hard.txt", "SOFT.TXT", "sub\\..\\SELF.txt"}) {
    SCOPED_TRACE(to);
    EXPECT_EQ(Run(std::string("SHOW COPY(\"self.txt\", \"") + to + "\")"), " 5 \n");
    EXPECT_EQ(Run(std::string("SHOW APPEND(\"self.txt\", \"") + to + "\")"), " 5 \n");
  }
  EXPECT_EQ(Run("SHOW COPY(\"C:" + dir_.string() + "/self.txt\", \"soft.txt\")"), " 5 \n");
  // Opening the target for writing would have emptied the source, so the content is checked as
  // well as the result 5.
  EXPECT_EQ(Read("self.txt"), "the only copy\r\n");
  // Another file is no obstacle.
  EXPECT_EQ(Run("SHOW COPY(\"self.txt\", \"other.txt\")"), " 0 \n");
  EXPECT_EQ(Read("other.txt"), "the only copy\r\n");
}

TEST_F(DosWords, TouchRefusesAClockOutsideTheDosYears) {
  Write("a.txt", "a");
  ClockResetOffset();
  ClockFixSystemTimeForTest(100000000);  // 1973
  EXPECT_EQ(FirstLine(Run("TOUCH \"a.txt\"")),
            "Cannot touch a.txt: the clock is outside 1980 to 2107");
  EXPECT_EQ(in().last, TransferKind::Abort);
}

TEST_F(DosWords, TempFileNamesAreNewEachTime) {
  // Both names are made within one line, with no time between them, and joined by '|' to be split
  // again below.
  Run("$a := TEMPFILE \"\"  $b := TEMPFILE \".\"  SHOW$ ($a + \"|\" + $b)");
  const std::string both = in().out.substr(0, in().out.find('\n'));
  const std::string a = both.substr(0, both.find('|')), b = both.substr(both.find('|') + 1);
  const std::string prefix = "C:" + dir_.string() + "/";
  std::string dosPrefix = prefix;
  for (char& c : dosPrefix)
    if (c == '/') c = '\\';
  ASSERT_EQ(a.compare(0, dosPrefix.size(), dosPrefix), 0) << a;
  ASSERT_EQ(b.compare(0, dosPrefix.size(), dosPrefix), 0) << b;
  EXPECT_NE(a, b);
  // Without the prefix a bare file name is left; it must exist on the host, so TEMPFILE creates
  // the file and does not just name it.
  EXPECT_TRUE(fs::exists(dir_ / a.substr(dosPrefix.size())));
  EXPECT_TRUE(fs::exists(dir_ / b.substr(dosPrefix.size())));
}

TEST_F(DosWords, FullNamesOfDrivesAndPaths) {
  fs::create_directories("d/x");
  setenv("QZ_DRIVE_D", (dir_ / "d").c_str(), 1);
  std::string full;
  // D: leads to the directory d, x\..\x folds to x, and new.txt need not exist for its full name
  // to be given.
  EXPECT_EQ(DosFullName("d:x\\..\\x\\new.txt", full), 0);
  EXPECT_EQ(full, "D:\\x\\new.txt");
  EXPECT_EQ(DosFullName("D:", full), 0);
  EXPECT_EQ(full, "D:\\");
  EXPECT_EQ(DosFullName("C:\\", full), 0);
  EXPECT_EQ(full, "C:\\");
  // A missing directory gives 3, but a letter with no drive behind it gives 15.
  EXPECT_EQ(DosFullName("nodir\\x.txt", full), 3);
  EXPECT_EQ(DosFullName("Q:\\x", full), 15);
  EXPECT_EQ(DosErrorText(2), "file not found");
  EXPECT_EQ(DosErrorText(99), "DOS error 99");
}

}  // namespace
