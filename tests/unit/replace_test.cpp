// Whole-file replacement: where the new content goes, what is kept, and the
// files that are written in place instead.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/replace.h"
#include "streams_fixture.h"

namespace {
using ReplaceFiles = InTempDir;

unsigned ModeOf(const char* path) {
  struct stat st;
  return stat(path, &st) == 0 ? st.st_mode & 07777 : 0;
}

TEST_F(ReplaceFiles, NewOldAndAppended) {
  const mode_t mask = umask(022);
  EXPECT_EQ(ReplaceFile("new.txt", "one", false, 0666), 0);
  EXPECT_EQ(Read("new.txt"), "one");
  EXPECT_EQ(ModeOf("new.txt"), 0644u) << "a new file: the mode less the umask";
  EXPECT_EQ(ReplaceFile("secret", "s", false, 0600), 0);
  EXPECT_EQ(ModeOf("secret"), 0600u);
  chmod("new.txt", 0604);
  EXPECT_EQ(ReplaceFile("new.txt", "two", true, 0666), 0);
  EXPECT_EQ(Read("new.txt"), "onetwo");
  EXPECT_EQ(ModeOf("new.txt"), 0604u) << "the old file's mode is kept";
  umask(mask);
  // Nothing is left beside the files.
  int entries = 0;
  for (const auto& e : std::filesystem::directory_iterator(".")) entries += e.path().filename() != "printer.out";
  EXPECT_EQ(entries, 2);
}

TEST_F(ReplaceFiles, LinksLeadToTheirFile) {
  std::filesystem::create_directory("sub");
  Write("sub/target", "old");
  symlink("target", "sub/rel");    // relative to the link's own directory
  symlink("sub/rel", "chain");     // a link to a link
  symlink("sub/missing", "dangling");
  EXPECT_EQ(ReplaceFile("chain", "new", false, 0666), 0);
  EXPECT_TRUE(std::filesystem::is_symlink("chain"));
  EXPECT_TRUE(std::filesystem::is_symlink("sub/rel"));
  EXPECT_EQ(Read("sub/target"), "new");
  EXPECT_EQ(ReplaceFile("dangling", "made", false, 0666), 0);
  EXPECT_TRUE(std::filesystem::is_symlink("dangling"));
  EXPECT_EQ(Read("sub/missing"), "made");
  symlink("loop", "loop");
  EXPECT_EQ(ReplaceFile("loop", "x", false, 0666), ELOOP);
}

TEST_F(ReplaceFiles, InPlaceAndFailures) {
  // A FIFO nobody reads: an error at once, never a wait, and still a FIFO.
  ASSERT_EQ(mkfifo("fifo", 0644), 0);
  EXPECT_EQ(ReplaceFile("fifo", "x", false, 0666), ENXIO);
  EXPECT_TRUE(std::filesystem::is_fifo("fifo"));
  EXPECT_EQ(ReplaceFile("/dev/full", "x", false, 0666), ENOSPC) << "a device is written in place";
  EXPECT_EQ(ReplaceFile("nodir/x", "x", false, 0666), ENOENT);
  EXPECT_EQ(DosReplaceFile("nodir\\x", "x", false), -DosCreate("nodir\\x", 0)) << "the error DosCreate gives";
  std::filesystem::create_directory("dir");
  EXPECT_NE(ReplaceFile("dir", "x", false, 0666), 0);
  EXPECT_TRUE(std::filesystem::is_directory("dir"));
  if (geteuid() != 0) {  // root may write anything
    Write("ro.txt", "kept");
    chmod("ro.txt", 0444);
    EXPECT_EQ(ReplaceFile("ro.txt", "x", false, 0666), EACCES);
    EXPECT_EQ(Read("ro.txt"), "kept");
  }
}

}  // namespace
