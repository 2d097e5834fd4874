/*
 * Checks DOS-style services against real Linux files, processes and environment variables. The
 * fixture gives a test its own current directory, resets the DOS state and points the printer at a
 * file there; the test then prepares files through the host, calls a service with DOS names and
 * looks at the result from the host side. Calls that return a handle, count or position report an
 * error as a negative DOS code, while calls that return just a status give the same code as a
 * positive number. Error mapping, pattern matching and the clock need no directory and run without
 * the fixture.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/dos.h"
#include "platform/files.h"
#include "platform/frontend.h"
#include "platform/printer.h"
#include "platform/shell.h"

namespace fs = std::filesystem;

namespace {

// Every test runs in a fresh directory of its own, which is the current one.
class Dos : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* base = getenv("QZ_TEST_TMP");
    fs::path root = base && *base ? fs::path(base) : fs::temp_directory_path();
    fs::create_directories(root);
    // mkdtemp replaces the six X characters inside this string, so tmpl holds the real directory
    // name afterwards.
    std::string tmpl = (root / "qzdos-XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    // Links in the path are resolved here because later tests compare dir_ with paths that the
    // system reports for the current directory.
    dir_ = fs::canonical(tmpl);
    old_ = fs::current_path();
    fs::current_path(dir_);
    DosResetForTest();
    unsetenv("QZ_DRIVE_D");
    setenv("QZ_PRINTER", (dir_ / "printer.out").c_str(), 1);
    PrinterClose();
  }
  void TearDown() override {
    PrinterClose();
    DosResetForTest();
    unsetenv("QZ_PRINTER");
    unsetenv("QZ_DRIVE_D");
    // The test directory must be left before it is removed; otherwise the process would stand in a
    // deleted directory and the current_path call in the next SetUp would throw.
    fs::current_path(old_);
    std::error_code ec;
    // A test may have taken permissions away, so they are restored before the removal. The
    // error_code forms keep a failed clean-up from throwing out of TearDown.
    fs::permissions(dir_, fs::perms::owner_all, ec);
    fs::remove_all(dir_, ec);
  }
  void Write(const std::string& name, const std::string& text) {
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // next call opens it.
    std::ofstream(dir_ / name, std::ios::binary) << text;
  }
  std::string Read(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
  }
  // The directory as a DOS name on drive C: C:\TMP\QZDOS-...
  std::string DosDir() {
    // The whole path goes to upper case, so a test using it also depends on the lookup finding the
    // real directories without regard to case.
    std::string s = "C:" + dir_.string();
    for (char& c : s) c = (c == '/') ? '\\' : static_cast<char>(toupper(c));
    return s;
  }
  fs::path dir_, old_;
};

TEST(DosErrors, FromErrno) {
  // Several errno values share one DOS code: both "too many files" errors give 4, and EACCES,
  // EPERM and EROFS give 5. ENAMETOOLONG gives 31, which NameResolution meets again when it opens
  // a 300-character name.
  const std::pair<int, int> table[] = {
      {ENOENT, 2}, {ENOTDIR, 3}, {EMFILE, 4}, {ENFILE, 4}, {EACCES, 5}, {EPERM, 5},
      {EROFS, 5}, {EBADF, 6}, {ENOSPC, 39}, {EEXIST, 80}, {EIO, 31}, {ENAMETOOLONG, 31}};
  for (auto [err, code] : table) EXPECT_EQ(DosErrorFromErrno(err), code) << strerror(err);
}

TEST(DosPatterns, MatchWithoutRegardToCase) {
  // "*.*" also takes README, which has no dot. "?" needs exactly one character, so "D?MO.*"
  // refuses dmo.txt, and "A*B*C" must still end on its C, so axxbyy fails.
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  } cases[] = {
      {"*.*", "README", true}, {"*.*", ".hidden", true}, {"*.MAC", "demo.mac", true},
      {"*.MAC", "demo.mac.bak", false}, {"D?MO.*", "demo.txt", true}, {"D?MO.*", "dmo.txt", false},
      {"*", "anything at all", true}, {"A*B*C", "axxbyyc", true}, {"A*B*C", "axxbyy", false},
      {"", "", true}, {"?", "", false}, {"LONGNAME*", "longnamewithmorethan12.text", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(DosPatternMatch(c.pattern, c.name), c.match) << c.pattern << " vs " << c.name;
}

TEST_F(Dos, NameResolution) {
  fs::create_directories(dir_ / "Sub" / "deep");
  Write("Sub/deep/demo.mac", "x");
  Write("Sub/deep/DEMO.MAC", "y");     // the exact name wins over a case match
  Write("Sub/deep/Other.Txt", "z");
  std::string p;
  // Parts that exist take their spelling from the disk, and a relative name gives a relative path.
  EXPECT_EQ(ResolveDosName("SUB\\DEEP\\OTHER.TXT", p), 0);
  EXPECT_EQ(p, "Sub/deep/Other.Txt");
  EXPECT_EQ(ResolveDosName("sub/deep/DEMO.MAC", p), 0);
  EXPECT_EQ(p, "Sub/deep/DEMO.MAC");
  EXPECT_EQ(ResolveDosName("sub/deep/Demo.Mac", p), 0);
  EXPECT_EQ(p, "Sub/deep/DEMO.MAC");   // first in byte order: "DEMO.MAC" < "demo.mac"
  EXPECT_EQ(ResolveDosName("Sub\\New File.TXT", p), 0);
  EXPECT_EQ(p, "Sub/New File.TXT");    // a new name stays as passed
  // The closing backslash survives as a closing slash.
  EXPECT_EQ(ResolveDosName(DosDir() + "\\SUB\\DEEP\\", p), 0);
  EXPECT_EQ(p, (dir_ / "Sub" / "deep").string() + "/");
  EXPECT_EQ(ResolveDosName("c:\\TMP", p), 0);
  EXPECT_EQ(p, "/tmp");
  EXPECT_EQ(ResolveDosName("C:\\..\\..", p), 0);
  EXPECT_EQ(p, "/");                   // never above the root
  // The length of 8 keeps the zero byte and "junk" in the string; without it the constructor would
  // stop at SUB by itself.
  EXPECT_EQ(ResolveDosName(std::string("SUB\0junk", 8), p), 0);
  EXPECT_EQ(p, "Sub");                 // a name ends at its zero byte
  EXPECT_EQ(ResolveDosName("Q:\\X", p), 15);
  EXPECT_EQ(ResolveDosName("", p), 2);
  std::string longName(300, 'n');      // too long for Linux: resolves, fails on use
  EXPECT_EQ(ResolveDosName(longName, p), 0);
  EXPECT_EQ(DosOpen(longName, 0), -31);
  EXPECT_EQ(DosOpen("\xff\xfe\x01", 0), -2);  // bytes Linux holds, no such file
}

TEST_F(Dos, ExtraDrivesFromTheEnvironment) {
  fs::create_directories(dir_ / "dee" / "Inner");
  setenv("QZ_DRIVE_D", (dir_ / "dee").c_str(), 1);
  std::string p;
  EXPECT_EQ(ResolveDosName("d:\\INNER\\F.TXT", p), 0);
  EXPECT_EQ(p, (dir_ / "dee" / "Inner" / "F.TXT").string());
  // A drive keeps its own current directory: D:G.TXT, with no backslash after the colon, now lands
  // in Inner, while the current drive remains C.
  EXPECT_EQ(DosChangeDirectory("D:\\INNER"), 0);
  EXPECT_EQ(ResolveDosName("D:G.TXT", p), 0);
  EXPECT_EQ(p, (dir_ / "dee" / "Inner" / "G.TXT").string());
  std::string cur;
  // Here drives count from 1, with 4 for D and 0 for the current drive, but DosGetDrive counts
  // from 0 and gives 2 for C.
  EXPECT_EQ(DosGetDirectory(4, cur), 0);
  EXPECT_EQ(cur, "Inner");
  EXPECT_EQ(DosGetDirectory(5, cur), 15);
  EXPECT_EQ(DosGetDrive(), 2);
  int64_t spc, bps, clusters;
  DosFreeSpace(4, spc, bps, clusters);
  EXPECT_GT(spc * bps * clusters, 0);
  DosFreeSpace(17, spc, bps, clusters);
  // For a drive that doesn't exist the first value is set to 0xFFFF as the error mark.
  EXPECT_EQ(spc, 0xFFFF);
  DosChangeDirectory("D:\\");
}

TEST_F(Dos, CurrentDirectoryOfDriveC) {
  fs::create_directories(dir_ / "Work");
  EXPECT_EQ(DosChangeDirectory("WORK"), 0);
  std::string cur;
  EXPECT_EQ(DosGetDirectory(0, cur), 0);
  // The reported directory has no drive and no leading backslash, so /tmp/x/Work is expected as
  // tmp\x\Work. Its case comes from the disk, not from the WORK that was passed.
  std::string expected = (dir_ / "Work").string().substr(1);
  for (char& c : expected) c = c == '/' ? '\\' : c;
  EXPECT_EQ(cur, expected);
  EXPECT_EQ(DosChangeDirectory("NOWHERE"), 3);
  EXPECT_EQ(DosChangeDirectory(".."), 0);
}

TEST_F(Dos, HandlesAndSeek) {
  Write("hundred.dat", std::string(100, 'h'));
  int h = DosOpen("HUNDRED.DAT", 2);
  ASSERT_GE(h, 0);
  // The second argument is the starting point: 2 the end, 0 the start, 1 the current position. The
  // moves give 100, then 10, then 10 + 5 = 15; the refused method leaves 15, so the read below
  // gets 100 - 15 = 85 bytes.
  EXPECT_EQ(DosSeek(h, 2, 0), 100);
  EXPECT_EQ(DosSeek(h, 0, 10), 10);
  EXPECT_EQ(DosSeek(h, 1, 5), 15);
  EXPECT_EQ(DosSeek(h, 3, 0), -1);     // no such method
  std::string got;
  EXPECT_EQ(DosRead(h, got, 1 << 30), 85);  // a huge count reads what there is
  EXPECT_EQ(DosClose(h), 0);
  EXPECT_EQ(DosClose(h), 6);           // closed already
  // The standard handles 0 to 2 are refused like numbers that were never opened.
  for (int bad : {-1, 0, 1, 2, 12345, 1 << 30}) {
    char buf[4];
    EXPECT_EQ(DosClose(bad), 6);
    EXPECT_EQ(DosRead(bad, buf, 4), -6);
    EXPECT_EQ(DosWrite(bad, buf, 4), -6);
    EXPECT_EQ(DosSeek(bad, 0, 0), -6);
    EXPECT_EQ(DosFileTime(bad, 0, 0, 0), 6u);
  }
  EXPECT_EQ(DosOpen("MISSING.DAT", 0), -2);
  // 7 is no access mode, which gives code 12 even though the file exists.
  EXPECT_EQ(DosOpen("hundred.dat", 7), -12);
  EXPECT_EQ(DosOpen(".", 0), -5);      // a directory is no file
}

TEST_F(Dos, CreateWriteAndCopy) {
  int h = DosCreate("Out.Txt", 0);
  ASSERT_GE(h, 0);
  EXPECT_EQ(DosWrite(h, std::string_view("hello\r\n")), 7);
  EXPECT_EQ(DosClose(h), 0);
  EXPECT_EQ(Read(dir_ / "Out.Txt"), "hello\r\n");
  // Creating under another case must find Out.Txt and empty it. A second file beside it would make
  // later lookups ambiguous.
  h = DosCreate("OUT.TXT", 0);         // the existing file, emptied
  DosClose(h);
  EXPECT_FALSE(fs::exists(dir_ / "OUT.TXT"));
  EXPECT_EQ(fs::file_size(dir_ / "Out.Txt"), 0u);

  // 10000 bytes don't fit the 4096-byte buffer, so the copy takes rounds of 4096, 4096 and 1808.
  Write("src.bin", std::string(10000, 's'));
  int src = DosOpen("SRC.BIN", 0), dst = DosCreate("DST.BIN", 0);
  char buffer[4096];
  EXPECT_EQ(DosCopyHandle(buffer, sizeof buffer, src, dst), 0);
  // A buffer of zero bytes could never move the data, so it is refused with code 8 instead of
  // looping.
  EXPECT_EQ(DosCopyHandle(buffer, 0, src, dst), 8);
  EXPECT_EQ(DosCopyHandle(buffer, 10, src, 999), 6);
  DosClose(src);
  DosClose(dst);
  EXPECT_EQ(Read(dir_ / "DST.BIN"), std::string(10000, 's'));
}

TEST_F(Dos, ShortWriteIsDiskFull) {
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  // Linux fails a write to this device with ENOSPC, which gives a full disk without filling one.
  // DosWrite returns it as -39, the copy as 39.
  int h = DosOpen("C:\\DEV\\FULL", 1);
  ASSERT_GE(h, 0);
  EXPECT_EQ(DosWrite(h, std::string_view("x")), -39);
  Write("one.txt", "1");
  int src = DosOpen("one.txt", 0);
  char buffer[16];
  EXPECT_EQ(DosCopyHandle(buffer, sizeof buffer, src, h), 39);
}

TEST_F(Dos, AttributesAndTimes) {
  // 512 stands apart from the attribute bits and marks a failure; a missing file and a missing
  // directory give the same value.
  EXPECT_EQ(DosAttributes("NOFILE.TXT", 0, 0), 512);
  EXPECT_EQ(DosAttributes("NODIR\\NOFILE.TXT", 0, 0), 512);
  Write("plain.txt", "p");
  Write(".secret", "s");
  fs::create_directory(dir_ / "folder");
  EXPECT_EQ(DosAttributes("PLAIN.TXT", 0, 0), 32);
  // A leading dot makes a file hidden, so bit 2 joins the 32 of an ordinary file.
  EXPECT_EQ(DosAttributes(".SECRET", 0, 0), 32 | 2);
  EXPECT_EQ(DosAttributes("FOLDER", 0, 0), 16);
  // The set call returns the attributes passed, 1 + 2 + 4 = 7, yet reading them back gives 33, the
  // ordinary 32 plus read-only.
  EXPECT_EQ(DosAttributes("PLAIN.TXT", 1, 1 | 2 | 4), 7);  // only read-only takes effect
  EXPECT_EQ(DosAttributes("PLAIN.TXT", 0, 0), 32 | 1);
  EXPECT_EQ(fs::status(dir_ / "plain.txt").permissions() & fs::perms::owner_write, fs::perms::none);
  EXPECT_EQ(DosAttributes("PLAIN.TXT", 1, 0), 0);
  EXPECT_EQ(DosAttributes("PLAIN.TXT", 0, 0), 32);

  int h = DosOpen("plain.txt", 0);
  // 1999-12-31 23:58:30 in the DOS forms.
  int date = ((1999 - 1980) << 9) | (12 << 5) | 31, time = (23 << 11) | (58 << 5) | 15;
  // The date goes in the high 16 bits and the time in the low ones. Seconds are kept in steps of
  // two, so 30 is stored as 15; the halves are 10143 and 48975. The next call reads them back from
  // the file.
  EXPECT_EQ(DosFileTime(h, 1, time, date), (uint32_t(date) << 16) | time);
  EXPECT_EQ(DosFileTime(h, 0, 0, 0), (uint32_t(date) << 16) | time);
  DosClose(h);
}

TEST_F(Dos, FindFirstAndNext) {
  Write("b.mac", "12345");
  Write("A.MAC", "");
  Write("a-very-long-file-name.mac", "");
  Write(".hidden.mac", "");
  Write("c.txt", "");
  fs::create_directory(dir_ / "dir.mac");
  uint8_t dta[kDtaSize];
  // Searches write their results into this record, so it must be set before DosFindFirst. It is
  // local, hence the reset to null at the end of the test.
  DosSetDta(dta);
  EXPECT_EQ(DosGetDta(), dta);
  std::vector<std::string> names;
  // Attribute 0 leaves out .hidden.mac and the directory dir.mac, though both match the pattern.
  for (int r = DosFindFirst("*.MAC", 0); r == 0; r = DosFindNext()) names.push_back(DosFoundName(dta));
  EXPECT_EQ(names, (std::vector<std::string>{"A.MAC", "a-very-long-file-name.mac", "b.mac"}));
  EXPECT_EQ(DosFindNext(), 18);
  // The record keeps the DOS layout; a long name is cut there, whole beside it.
  ASSERT_EQ(DosFindFirst("B.MAC", 0), 0);
  EXPECT_EQ(dta[kDtaAttribute], 32);
  // The size is stored low byte first; two bytes are enough for a file of 5.
  EXPECT_EQ(dta[kDtaSize32] | (dta[kDtaSize32 + 1] << 8), 5);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(dta + kDtaName)), "b.mac");
  int dosDate = dta[kDtaDate] | (dta[kDtaDate + 1] << 8);
  EXPECT_GE(dosDate >> 9, 2020 - 1980);
  ASSERT_EQ(DosFindFirst("A-VERY*", 0), 0);
  // The name field has room for 12 characters, as in an 8.3 name.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(dta + kDtaName)), "a-very-long-");
  EXPECT_EQ(DosFoundName(dta), "a-very-long-file-name.mac");
  // Hidden and directory entries only when asked for.
  names.clear();
  for (int r = DosFindFirst(DosDir() + "\\*.*", 2 | 16); r == 0; r = DosFindNext())
    names.push_back(DosFoundName(dta));
  // Five files and dir.mac; the entries "." and ".." are not reported.
  EXPECT_EQ(names.size(), 6u);
  EXPECT_EQ(DosFindFirst("*.XYZ", 0), 18);
  EXPECT_EQ(DosFindNext(), 18);
  EXPECT_EQ(DosFindFirst("NODIR\\*.*", 0), 3);
  EXPECT_EQ(DosFindFirst("Z:*.*", 0), 15);
  DosSetDta(nullptr);
}

TEST_F(Dos, DeleteRenameAndDirectories) {
  Write("old.txt", "o");
  Write("taken.txt", "t");
  // Renaming onto another file gives 80, but in the next line the target found is the source
  // itself, so a change of case goes through.
  EXPECT_EQ(DosRename("OLD.TXT", "TAKEN.TXT"), 80);   // never replaces
  EXPECT_EQ(DosRename("OLD.TXT", "Old.Txt"), 0);      // a new case of its own name
  EXPECT_TRUE(fs::exists(dir_ / "Old.Txt"));
  EXPECT_EQ(DosMakeDirectory("NEWDIR"), 0);
  EXPECT_EQ(DosMakeDirectory("newdir"), 80);
  EXPECT_EQ(DosRename("old.txt", "newdir\\moved.txt"), 0);
  EXPECT_TRUE(fs::exists(dir_ / "NEWDIR" / "moved.txt"));
  // A directory with files in it gives 31, and deleting a directory as a file gives 5; neither
  // call removes anything.
  EXPECT_EQ(DosRemoveDirectory("NEWDIR"), 31);        // not empty
  EXPECT_EQ(DosDelete("NEWDIR\\MOVED.TXT"), 0);
  EXPECT_EQ(DosDelete("NEWDIR\\MOVED.TXT"), 2);
  EXPECT_EQ(DosDelete("NEWDIR"), 5);
  EXPECT_EQ(DosRemoveDirectory("NEWDIR"), 0);
  // The 13 zero bytes are room for the name. DosCreateTemp writes into the string and cuts it to
  // fit, leaving the directory, a backslash and 8 characters.
  std::string path = DosDir() + std::string("\\") + std::string(13, '\0');
  int h = DosCreateTemp(path, 0);
  ASSERT_GE(h, 0);
  EXPECT_EQ(path.size(), DosDir().size() + 1 + 8);
  std::string linux;
  ResolveDosName(path, linux);
  EXPECT_TRUE(fs::exists(linux));
  DosClose(h);
  std::string noSlash = "";
  h = DosCreateTemp(noSlash, 0);       // empty: the current directory
  EXPECT_GE(h, 0);
  DosClose(h);
  std::string bad = "Q:\\";
  EXPECT_EQ(DosCreateTemp(bad, 0), -15);
}

TEST_F(Dos, SpoolerQueueAndPrinting) {
  // The first argument picks the function: 1 adds a file, 2 removes by pattern, 3 empties the
  // queue, 4 looks a name up, 5 releases the hold that 6 sets. A name that isn't queued gives 256
  // from function 4.
  EXPECT_EQ(DosSpooler(0, ""), 255);
  EXPECT_EQ(DosSpooler(4, "NOT.QUEUED"), 256);
  EXPECT_FALSE(SpoolerHeld());
  Write("page.txt", "first\r\nsecond\n");
  EXPECT_EQ(DosSpooler(1, "PAGE.TXT"), 0);
  EXPECT_EQ(DosSpooler(1, "MISSING.TXT"), 2);
  EXPECT_EQ(DosSpooler(4, "PAGE.TXT"), 0);
  EXPECT_EQ(DosSpooler(4, "page.txt"), 256);  // exact comparison
  EXPECT_FALSE(SpoolerHeld());
  EXPECT_EQ(DosSpooler(6, ""), 0);     // the status call holds the queue
  EXPECT_TRUE(SpoolerHeld());
  // The queue is printed from FrontEndFlush, so the hold is tested by calling it before and after
  // the release.
  FrontEndFlush();
  EXPECT_EQ(SpoolerQueueLength(), 1);  // nothing printed while held
  EXPECT_EQ(DosSpooler(5, ""), 0);
  FrontEndFlush();
  EXPECT_EQ(SpoolerQueueLength(), 0);
  EXPECT_EQ(Read(dir_ / "printer.out"), "first\nsecond\n");
  // The same file may be queued repeatedly. No flush runs in between, so the ten entries stay and
  // the eleventh gets code 8.
  for (int i = 0; i < 10; ++i) EXPECT_EQ(DosSpooler(1, "page.txt"), 0);
  EXPECT_EQ(DosSpooler(1, "page.txt"), 8);  // the queue holds 10
  EXPECT_EQ(DosSpooler(2, "PAGE.*"), 0);  // names match as DOS names do
  EXPECT_EQ(DosSpooler(2, "page.*"), 2);
  EXPECT_EQ(SpoolerQueueLength(), 0);
  EXPECT_EQ(DosSpooler(1, "page.txt"), 0);
  EXPECT_EQ(DosSpooler(3, ""), 0);
  EXPECT_EQ(SpoolerQueueLength(), 0);
}

TEST_F(Dos, PrinterColumnAndLineWidth) {
  PrinterSetLineWidth(10);
  EXPECT_EQ(PrinterColumn(), 1);
  PrinterWrite("abc");
  EXPECT_EQ(PrinterColumn(), 4);
  // The seven letters d to j fill the line of 10 and the rest wraps: K, L and the control byte
  // take three columns, leaving the next at 4.
  PrinterWrite("defghijKL\x10");
  EXPECT_EQ(PrinterColumn(), 4);
  PrinterWrite("\r\n");                // CR LF is one line end
  PrinterWriteLineEnd();
  EXPECT_EQ(PrinterColumn(), 1);
  PrinterSetLineWidth(80);
  PrinterClose();
  EXPECT_EQ(Read(dir_ / "printer.out"), "abcdefghij\nKL\x10\n\n");
}

TEST_F(Dos, PrinterCommandAndDefaultFile) {
  // A leading bar makes the rest a shell command that gets the print data as its input. The lone
  // return written below reaches it as a newline.
  setenv("QZ_PRINTER", ("|cat > " + (dir_ / "piped.out").string()).c_str(), 1);
  PrinterWrite("to a command\r");
  PrinterClose();
  EXPECT_EQ(Read(dir_ / "piped.out"), "to a command\n");
  unsetenv("QZ_PRINTER");
  // Removing the setting creates nothing yet; the default file appears in the current directory
  // once something is printed.
  EXPECT_FALSE(fs::exists(dir_ / "QZPRINT.TXT"));
  PrinterWrite("x");
  PrinterClose();
  EXPECT_EQ(Read(dir_ / "QZPRINT.TXT"), "x");
}

TEST_F(Dos, PrintScreenPrintsTheVisiblePage) {
  FrontEndResetForTest();
  ConWriteText("screen text");
  EXPECT_EQ(PrintScreenStatus(), 0);
  PrintScreen();
  EXPECT_EQ(PrintScreenStatus(), 0);
  PrinterClose();
  // The text row ends in a newline without its trailing blanks, and the other 24 of the 25 rows
  // come out as empty lines.
  EXPECT_EQ(Read(dir_ / "printer.out"), "screen text\n" + std::string(24, '\n'));
  FrontEndResetForTest();
}

TEST_F(Dos, SystemSwitchesAndExitStatus) {
  // The first argument chooses between reading (0) and setting (1); on a read the second is
  // ignored, so the third call still gives 0.
  EXPECT_EQ(DosBreakState(0, 0), 1);
  EXPECT_EQ(DosBreakState(1, 0), 0);
  EXPECT_EQ(DosBreakState(0, 1), 0);
  EXPECT_EQ(DosBreakState(1, 1), 1);
  EXPECT_EQ(DosGetVerify(), 0);
  DosSetVerify(0x101);
  EXPECT_EQ(DosGetVerify(), 1);
  DosSetVerify(0x100);                 // only the low byte counts
  EXPECT_EQ(DosGetVerify(), 0);
  EXPECT_EQ(ShellRun("exit 3"), 3);
  EXPECT_EQ(DosExitStatus(), 3);
  // The high byte tells how the command ended: 1 for an interrupt, 2 for another signal. The low
  // byte is the shell's 128 + 2, so the whole value is 256 + 130 = 386.
  EXPECT_EQ(ShellRun("kill -INT $$"), (1 << 8) | (128 + 2));
  EXPECT_EQ(ShellRun("kill -TERM $$") >> 8, 2);
  // The command ends at the zero byte, so just the echo runs.
  EXPECT_EQ(ShellRun(std::string("echo hi > shell.out\0rm -rf x", 26)), 0);
  EXPECT_EQ(Read(dir_ / "shell.out"), "hi\n");
}

TEST_F(Dos, EditorGetsTheFileNameAsItsOneArgument) {
  Write("args.sh", "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$1\" > editor.out\n");
  fs::permissions(dir_ / "args.sh", fs::perms::owner_all);
  setenv("VISUAL", (dir_ / "args.sh").c_str(), 1);
  Write("a;b $(x).mac", "");
  // The name is matched to the file on disk first. A shell would split it at the semicolon and the
  // blank and run the $(x); the count of 1 shows that it arrives whole.
  EXPECT_EQ(EditorRun("A;B $(X).MAC"), 0);
  EXPECT_EQ(Read(dir_ / "editor.out"), "1\na;b $(x).mac\n");
  unsetenv("VISUAL");
}

TEST_F(Dos, Environment) {
  std::string v;
  EXPECT_TRUE(EnvSet("QZ_TEST_VAR", "value 1"));
  EXPECT_TRUE(EnvGet("QZ_TEST_VAR", v));
  EXPECT_EQ(v, "value 1");
  EXPECT_EQ(ShellRun("test \"$QZ_TEST_VAR\" = 'value 1'"), 0);  // children see it
  // Setting an empty value removes the variable, so the read afterwards fails.
  EXPECT_TRUE(EnvSet("QZ_TEST_VAR", ""));
  EXPECT_FALSE(EnvGet("QZ_TEST_VAR", v));
  EXPECT_FALSE(EnvSet("A=B", "x"));
  EXPECT_FALSE(EnvSet("", "x"));
  // A name with a zero byte inside is refused, not cut to PATH; file names, by contrast, are cut
  // there.
  EXPECT_FALSE(EnvGet(std::string("PATH\0X", 6), v));
}

TEST(Clock, SettingMovesOnlyTheProgramsClock) {
  // The expected texts are in UTC, so the zone is fixed to keep the machine's own setting out of
  // them.
  setenv("TZ", "UTC", 1);
  tzset();
  ClockResetOffset();
  ClockFixSystemTimeForTest(1700000000);   // 11-14-2023 22:13:20 UTC
  EXPECT_EQ(ClockDateText(), "11-14-2023");
  EXPECT_EQ(ClockTimeText(), "22:13:20");
  EXPECT_DOUBLE_EQ(ClockSecondsSinceMidnight(), 22 * 3600 + 13 * 60 + 20);
  // Setting the date keeps the time of day, and setting the time keeps the date. The system clock
  // is not touched: when it moves on by 60 seconds below, 09:05:00 becomes 09:06:00.
  EXPECT_TRUE(ClockSetDate(1996, 7, 4));
  EXPECT_EQ(ClockDateText(), "07-04-1996");
  EXPECT_EQ(ClockTimeText(), "22:13:20");
  EXPECT_TRUE(ClockSetTime(9, 5, 0));
  EXPECT_EQ(ClockTimeText(), "09:05:00");
  EXPECT_EQ(ClockDateText(), "07-04-1996");
  ClockFixSystemTimeForTest(1700000000 + 60);  // the system clock runs on
  EXPECT_EQ(ClockTimeText(), "09:06:00");
  ClockReading r = ClockNow();
  EXPECT_EQ(r.weekday, 4);                 // a Thursday
  ClockFixSystemTimeForTest(-1);
  ClockResetOffset();
  unsetenv("TZ");
  tzset();
}

}  // namespace
