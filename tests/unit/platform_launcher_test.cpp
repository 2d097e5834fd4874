// The launcher as a user runs it: build/qz beside this test program.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/cmdline.h"

namespace fs = std::filesystem;

namespace {

// Starts the qz binary through the shell as a child process and checks its exit status and output
// files, then tests JoinCommandLine directly in this process. Each Launcher test gets its own
// scratch directory, which is the child's working directory and the place where Write and Read
// find their files. Every Run overwrites out.txt and err.txt, so a test must read them before its
// next Run.
fs::path Qz() { return fs::read_symlink("/proc/self/exe").parent_path() / "qz"; }

class Launcher : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* base = getenv("QZ_TEST_TMP");
    // An empty QZ_TEST_TMP counts as unset.
    fs::path root = base && *base ? fs::path(base) : fs::temp_directory_path();
    fs::create_directories(root);
    std::string tmpl = (root / "qzlaunch-XXXXXX").string();
    // mkdtemp fills in the X's within the buffer itself, so tmpl holds the real name only after
    // this call.
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { fs::remove_all(dir_); }
  // Runs build/qz with `args` (shell words) and standard input from /dev/null.
  int Run(const std::string& args, std::string* err = nullptr) {
    // The paths are quoted but args is not, so the shell splits it into words and strips its
    // quotes.
    std::string cmd = "cd '" + dir_.string() + "' && '" + Qz().string() + "' " + args +
                      " </dev/null >out.txt 2>err.txt";
    int status = system(cmd.c_str());
    if (err) *err = Read("err.txt");
    // -1 lies outside the exit statuses 0 to 255, so an abnormal end matches no expected status.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::string Read(const std::string& name) {
    // A file that cannot be opened reads as an empty string.
    std::ifstream f(dir_ / name, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
  }
  void Write(const std::string& name, const std::string& text) {
    std::ofstream(dir_ / name, std::ios::binary) << text;
  }
  fs::path dir_;
};

TEST_F(Launcher, FlagsAndUsageErrors) {
  std::string err;
  EXPECT_EQ(Run("--version"), 0);
  EXPECT_NE(Read("out.txt").find("0.4b"), std::string::npos);
  EXPECT_EQ(Run("--help"), 0);
  EXPECT_NE(Read("out.txt").find("--keys"), std::string::npos);
  EXPECT_EQ(Run("--frobnicate", &err), 2);
  EXPECT_NE(err.find("usage"), std::string::npos);
  EXPECT_EQ(Run("--keys", &err), 2);
  EXPECT_EQ(Run("--keys missing.keys", &err), 2);
  EXPECT_NE(err.find("missing.keys"), std::string::npos);
  EXPECT_EQ(Run("--screen /nonexistent/dir/s.txt", &err), 2);
}

TEST_F(Launcher, DashHIsHelpAndNoMacroName) {
  // A macro file called "-h" is there to be found if -h were taken as a name.
  Write("-h", "SHOW \"ran\"\n");
  ASSERT_EQ(Run("--help"), 0);
  // Copied now because the next Run replaces out.txt.
  const std::string help = Read("out.txt");
  std::string err;
  EXPECT_EQ(Run("-h", &err), 0);
  EXPECT_EQ(Read("out.txt"), help);
  EXPECT_EQ(err, "");
  EXPECT_NE(help.find("-h"), std::string::npos);
  // After -- it is a name again.
  EXPECT_EQ(Run("-- -h"), 0);
  EXPECT_EQ(Read("out.txt"), "ran\n");
}

TEST_F(Launcher, WordForTheMacroWithASlashIsQuoted) {
  Write("a.mac", "SHOW IARGS, IARG(1), IARG(2)\n");
  // The shell removes the single quotes, so the last argument reaches qz as one item with its
  // blank and double quotes intact.
  EXPECT_EQ(Run("a.mac //plain '// \"in/data.txt\"'"), 0);
  EXPECT_EQ(Read("out.txt"), " 2 \nplain\nin/data.txt\n");
}

TEST_F(Launcher, UnknownKeyNameIsAUsageError) {
  Write("bad.keys", "SHOW 1\n<F1><NoSuchKey>\n");
  std::string err;
  EXPECT_EQ(Run("--keys bad.keys", &err), 2);
  EXPECT_NE(err.find("NoSuchKey"), std::string::npos) << err;
  EXPECT_NE(err.find("line 2"), std::string::npos) << err;
}

TEST_F(Launcher, ScreenFileEndsWithOneSnapshotOf25Rows) {
  Write("k.keys", "");
  EXPECT_NE(Run("--keys k.keys --screen s.txt"), 2);
  std::string s = Read("s.txt");
  std::istringstream lines(s);
  std::string line;
  std::vector<std::string> all;
  while (std::getline(lines, line)) all.push_back(line);
  // One heading plus 25 rows; blank rows count as empty lines.
  ASSERT_EQ(all.size(), 26u) << s;
  EXPECT_EQ(all[0], "--- screen 1 ---");
  for (size_t i = 1; i < all.size(); ++i) {
    EXPECT_TRUE(all[i].empty() || all[i].back() != ' ') << "row " << i << " keeps blanks";
  }
  // getline also accepts an unterminated last line, so the final line end needs its own check.
  EXPECT_EQ(s.back(), '\n');
}

TEST(CommandLine, ItemsJoinWithBackslashes) {
  EXPECT_EQ(JoinCommandLine({}), "");
  // "/LM" names no existing file and keeps its slash, while the path's slash is turned.
  EXPECT_EQ(JoinCommandLine({"/LM", "lib/util.mac"}), "/LM lib\\util.mac");
  EXPECT_EQ(JoinCommandLine({"tests/demo.mac", "/I"}), "tests\\demo.mac /I");
  // An item starting with "/" that names something existing is a path.
  EXPECT_EQ(JoinCommandLine({"/tmp"}), "\\tmp");
  EXPECT_EQ(JoinCommandLine({"/NoSuchOption/x"}), "/NoSuchOption/x");
}

}  // namespace
