// Streams in the language: references, buffer variables, the stream words
// and every message.
#include <string>

#include "streams/streams.h"
#include "streams_fixture.h"

namespace {
using StreamWords = InTempDir;

// Gives the beginning of an abort report only. The text after "Abort at" is left open, so the
// result has to be matched with StartsWith and not compared whole.
std::string Abort(const std::string& message) { return message + "\nAbort at"; }

TEST_F(StreamWords, AssignAndReadReferences) {
  // Stream number 0 asks for a free one, and FILE used as a value gives the number chosen: 1,
  // since no stream is defined yet.
  EXPECT_EQ(Run("SHOW FILE(\"t.txt\", 0, \"O\")"), " 1 \n");
  // The semicolon after the second :#1 holds back the line end, so "two" and the 3 that follows
  // share a line, giving "two 3 " with the number's own blanks. The last assignment reaches the
  // same stream by its name.
  Run(":#1 := \"one\" :#1; := \"two\" :#1 := 3 :T.TXT := (2+5)");
  // Closing the stream puts its buffered text into the file, which has to happen before Read looks
  // at it.
  Run("FORGET :#1");
  EXPECT_EQ(Read("T.TXT"), "one\r\ntwo 3 \r\n 7 \r\n");
  Run("FILE(\"t.txt\", 2, \"I\")");
  EXPECT_EQ(Run("SHOW :#2"), "one\n");
  EXPECT_EQ(Run("_n := :#2 SHOW _n"), " 3 \n") << "a numeric target takes the item (two 3) as a number";
  EXPECT_EQ(Run("$s := :T.TXT SHOW $s"), " 7 \n");
  // EOF gives -1 for true, here because the third and last line has just been read.
  EXPECT_EQ(Run("SHOW EOF 2"), "-1 \n");
}

TEST_F(StreamWords, AssignmentsUseTheNumberFormat) {
  Run("FILE(\"f.txt\", 1, \"O\")");
  // The format is set after the stream is defined and still applies: 3.14159 goes out in five
  // places as " 3.14".
  Run("FORM \"##.##\"");
  Run(":#1 := 3.14159");
  Run("FORGET :#1");
  EXPECT_EQ(Read("F.TXT"), " 3.14\r\n");
}

TEST_F(StreamWords, ReadFillsTypedTargets) {
  // One line for each target, in order. The short integer _n gets 12 from 12.5 because a half goes
  // to the even neighbour, while ..d keeps .25 as it is.
  Write("in.txt", "12.5\r\nhello\r\n7\r\n.25\r\n");
  Run("FILE(\"in.txt\", 3, \"I\")");
  Run("READ 3 _n, $s, @#(0, 2), ..d");
  EXPECT_EQ(Run("SHOW _n, $s, @#(0, 2), ..d"), " 12 \nhello\n 7 \n .25 \n");
  EXPECT_TRUE(StartsWith(Run("READ 3 5"), Abort("Argument error"))) << "5 is no target";
}

TEST_F(StreamWords, WriteSeparatesValuesByLineEnds) {
  // Stream 1 is plain text, where each value ends its own line. Stream 2 has the "D" form, which
  // puts strings in quotes and commas between values.
  Run("FILE(\"w.txt\", 1, \"O\") FILE(\"d.txt\", 2, \"O\", \"D\")");
  Run("WRITE 1 \"a\", 2, (3+4)");
  Run("WRITE(1, \"b\", 5)");
  // With the semicolon no line end follows the last value, so D.TXT stops right after "y" in
  // quotes.
  Run("WRITE; 2 \"x\", 1.5, \"y\"");
  Run("FORGET :#1 FORGET :#2");
  EXPECT_EQ(Read("W.TXT"), "a\r\n 2 \r\n 7 \r\nb\r\n 5 \r\n");
  EXPECT_EQ(Read("D.TXT"), "\"x\", 1.5 ,\"y\"");
  Run("FILE(\"d.txt\", 2, \"I\", \"D\")");
  Run("READ 2 $a, ..b, $c");
  EXPECT_EQ(Run("SHOW $a, ..b, $c"), "x\n 1.5 \ny\n");
}

TEST_F(StreamWords, BufferVariables) {
  // The third string lays out the record: a string field of 20 characters, a short integer and a
  // double. The fields are then reached by stream and name, as in :#1_AGE.
  Run("FILE(\"emp.dat\", 1, \"R\", \"$NAME,20 _AGE ..SALARY\")");
  // Values take the type of their field: "Smith" is filled with blanks to 20 characters, and 41.5
  // becomes 42, the even neighbour.
  Run(":#1$NAME := \"Smith\" :#1_AGE := 41.5 :#1..SALARY := 1234.5");
  EXPECT_EQ(Run("SHOW :#1_AGE, :#1..SALARY, :#1$NAME"), " 42 \n 1234.5 \nSmith               \n");
  EXPECT_EQ(Run("SHOW :EMP.DAT$NAME"), "Smith               \n");
  // Record 2 has not been filled, so its _AGE reads 0. LOF counts records here and gives 2 after
  // the move.
  EXPECT_EQ(Run("SEEK(1, 2) SHOW FPOS 1, :#1_AGE, LOF 1"), " 2 \n 0 \n 2 \n");
  // Going back must bring record 1's own values again, which shows that the move to record 2 did
  // not lose them.
  Run("SEEK(\"emp.dat\", 1)");
  EXPECT_EQ(Run("SHOW :#1_AGE"), " 42 \n");
  // A string assigned to the stream itself fills the record from its start, so $NAME, the first
  // field, holds "whole" and blanks.
  EXPECT_EQ(Run(":#1 := \"whole\" SHOW :#1$NAME"), "whole               \n");
  Write("in.txt", "9\r\nBrown\r\n");
  Run("FILE(\"in.txt\", 2, \"I\") READ 2 :#1_AGE, :#1$NAME");
  EXPECT_EQ(Run("SHOW :#1_AGE, :#1$NAME"), " 9 \nBrown               \n");
  EXPECT_TRUE(StartsWith(Run("SHOW :#1_NONE"), Abort("Un-defined buffer variable _NONE")));
}

TEST_F(StreamWords, ReferencesFindStreamsBeforeMacros) {
  Write("x.txt", "line\r\n");
  Run(":X.TXT := `SHOW 1`");  // a macro of that name
  Run("FILE(\"x.txt\", 4, \"I\")");
  EXPECT_EQ(Run("SHOW :x.txt"), "line\n");
  std::string path = dir_.string();
  // The language's paths use backslashes, so the host path is turned into that form before it goes
  // into the lines below.
  for (char& c : path)
    if (c == '/') c = '\\';
  // Three streams now read the same file under different spellings. Each has its own position, so
  // each gives "line" as its first read.
  Run("FILE(\".\\x.txt\", 5, \"I\") FILE(\"C:" + path + "\\x.txt\", 6, \"I\")");
  EXPECT_EQ(Run("SHOW .\\x.txt"), "line\n");
  EXPECT_EQ(Run("SHOW C:" + path + "\\x.txt"), "line\n");
  Run("FILE(\"x.txt\", 7, \"I\") _k := 7");
  EXPECT_EQ(Run("SHOW :_k"), "line\n") << "a number after ':' selects a stream";
  EXPECT_EQ(Run("SHOW :#\"x.txt\""), "\n") << "stream 4 is at its end";
  EXPECT_EQ(Run("SHOW EOF 4"), "-1 \n");
}

TEST_F(StreamWords, InformationWords) {
  Write("a.txt", "12345");
  // Number 0 takes stream 1 here, because 2 is already in use. The "L" form adds 1 to the append
  // mode, which is why FMODE 1 gives 11 below.
  Run("FILE(\"a.txt\", 2, \"I\") FILE(\"b.txt\", 0, \"A\", \"L\")");
  EXPECT_EQ(Run("SHOW FILEID 2, FILEID \"b.txt\", FILEID \"none\", FMODE 1, FMODE \"A.TXT\", FMODE 9"),
            "A.TXT\n 1 \n 0 \n 11 \n 4 \n 0 \n");
  // The values are worked out from left to right: FPOS sees position 1 before SEEK moves to byte
  // 4, and the read then gives the rest, "45".
  EXPECT_EQ(Run("SHOW LOF 2, LOF \"a.txt\", FPOS 2, SEEK(2, 4), :#2"), " 5 \n 5 \n 1 \n 4 \n45\n");
  EXPECT_EQ(Run("SHOW FILES, FREEFILES"), " 16 \n 14 \n");
  Run("FORGET :#2");
  EXPECT_EQ(Run("SHOW FREEFILES, FMODE 2"), " 15 \n 0 \n");
}

TEST_F(StreamWords, Messages) {
  struct Case {
    const char* line;
    const char* message;
  } cases[] = {
      {"FILE(\"a\", 1, \"X\")", "Illegal file mode"},
      {"FILE(\"a\", 1, \"\")", "Illegal file mode"},
      {"FILE(\"a\", 1, \"O\") FILE(\"b\", 1, \"O\")", "Stream # 1 already defined"},
      {"FILE(\"a\", 17, \"O\")", "Bad stream number"},
      {"FILE(\"a\", 1)", "Argument error"},
      {"FILE(\"missing.txt\", 1, \"I\") SHOW :#1", "Cannot open MISSING.TXT: file not found"},
      {"FILE(\"nodir\\x\", 1, \"O\")", "Cannot open NODIR\\X: file not found"},
      {"FILE(\"sub\", 1, \"I\") SHOW EOF 1", "Cannot open SUB: access denied"},
      {"FILE(\"sub\", 1, \"A\") :#1 := \"x\"", "Cannot open SUB: general failure"},
      {"FILE(\"a\", 1, \"O\") SHOW :#1", "File mode error"},
      {"FILE(\"a\", 1, \"O\") READ 1 $x", "File mode error"},
      {"SHOW EOF 3", "File mode error"},
      {"SHOW :#0", "Bad stream number"},
      {"SHOW :#\"nothing\"", "No such stream: NOTHING"},
      {"WRITE 1 5", "File mode error"},
      {"FILE(\"c:\\dev\\full\", 1, \"O\") :#1 := \"x\" FORGET :#1", "Cannot write C:\\DEV\\FULL: disk full"},
  };
  // A directory under the name of a file makes opening fail with something other than "file not
  // found": access denied for input, general failure for append.
  std::filesystem::create_directory(dir_ / "sub");
  for (const auto& c : cases) {
    // Many cases define stream 1, so without a fresh interpreter a later one would stop at
    // "already defined" and not reach its own message.
    Restart();
    std::string out = Run(c.line);
    EXPECT_TRUE(StartsWith(out, Abort(c.message))) << c.line << " gave " << out;
    EXPECT_EQ(in().last, TransferKind::Abort) << c.line;
  }
  // A file that cannot be opened at its first use leaves the stream defined
  // and creates nothing; an output stream whose file cannot be made at its
  // definition leaves no stream behind.
  Restart();
  Run("FILE(\"missing.txt\", 1, \"I\") SHOW :#1");
  EXPECT_EQ(Run("SHOW FREEFILES, FMODE 1"), " 15 \n 4 \n");
  EXPECT_FALSE(Exists("MISSING.TXT"));
  Restart();
  Run("FILE(\"nodir\\x\", 1, \"O\")");
  EXPECT_EQ(Run("SHOW FREEFILES, FMODE 1"), " 16 \n 0 \n");
}

}  // namespace
