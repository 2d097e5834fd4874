// The stream table and text streams through their operations.
#include <cstdio>
#include <string>
#include <vector>

#include "streams/sorted_table.h"
#include "streams/streams.h"
#include "streams_fixture.h"

namespace {

// Builds a full table of each size from 1 to 80, looks up what was put in, tries keys that are
// absent and empties the table by prefix.
TEST(SortedTable, FindsEveryEntryAtEverySize) {
  for (int count = 1; count <= 80; count++) {
    SortedTable t;
    CreateTable(t, count);
    // Inserted out of order, with pairs of equal keys told apart by value.
    for (int i = count; i >= 1; i--) {
      // Halving i gives neighbours the same key: 2 and 3 both make "k101", with the values "1002"
      // and "1003" to tell them apart.
      std::string key = "k" + std::to_string(100 + i / 2);
      ASSERT_GT(TableInsert(t, key, std::to_string(1000 + i)), 0);
    }
    EXPECT_EQ(TableInsert(t, "extra", "x"), 0) << "full table";
    // Entries count from 1 and are ordered by key, then by value where the keys are equal.
    for (int i = 1; i < count; i++) {
      ASSERT_TRUE(t.keys[i] < t.keys[i + 1] || (t.keys[i] == t.keys[i + 1] && t.values[i] < t.values[i + 1]));
    }
    for (int i = 1; i <= count; i++) {
      std::string key = "k" + std::to_string(100 + i / 2);
      int found = TableFind(t, key, std::to_string(1000 + i), FindMode::Exact);
      ASSERT_GT(found, 0) << count << " " << i;
      EXPECT_EQ(t.values[found], std::to_string(1000 + i));
      // With an empty value, whichever of two equal keys is found will do, so the test looks at
      // the key alone.
      EXPECT_EQ(t.keys[TableFind(t, key, "", FindMode::Exact)], key);
    }
    // The three misses are a key before the first entry, a key after the last one, and an existing
    // key with a value it does not have.
    EXPECT_EQ(TableFind(t, "k0", "", FindMode::Exact), 0);
    EXPECT_EQ(TableFind(t, "k999", "", FindMode::Exact), 0);
    EXPECT_EQ(TableFind(t, "k100", "999", FindMode::Exact), 0);
    EXPECT_GT(TableFind(t, "k", "", FindMode::Prefix), 0);
    // The keys run from "k100" to at most "k140", so the prefix "k1" takes in the whole table.
    TableRemoveAll(t, "k1", "", FindMode::Prefix);
    EXPECT_EQ(t.count, 0);
  }
}

TEST(SortedTable, RemoveAtKeepsOrderAndSortRestoresIt) {
  SortedTable t;
  CreateTable(t, 4);
  TableInsert(t, "b", "");
  TableInsert(t, "a", "");
  TableInsert(t, "c", "");
  // Entry 2 is "b" once the three are in order. "c" has to move down into its place and leave
  // entry 3 blank.
  TableRemoveAt(t, 2);
  EXPECT_EQ(t.count, 2);
  EXPECT_EQ(t.keys[1], "a");
  EXPECT_EQ(t.keys[2], "c");
  EXPECT_EQ(t.keys[3], "");
  // Swapping the keys directly breaks the order behind the table's back, which gives TableSort
  // something to put right.
  std::swap(t.keys[1], t.keys[2]);
  TableSort(t);
  EXPECT_EQ(t.keys[1], "a");
}

using StreamTable = InTempDir;

TEST_F(StreamTable, SixteenStreamsThenTooManyFiles) {
  // With number 0 the streams are handed out in order, so the k-th definition must return k until
  // all 16 are taken.
  for (int k = 1; k <= 16; k++) ASSERT_EQ(DefineStream("f" + std::to_string(k), 0, kModeOutput, ""), k);
  EXPECT_EQ(FreeStreamCount(), 0);
  // Running out of streams prints a message and gives 0, and the line goes on to show that 0
  // instead of aborting.
  EXPECT_EQ(Run("SHOW FILE(\"more\", 0, \"O\")"), "Too many files\n 0 \n");
  EXPECT_EQ(Run("SHOW FREEFILES, FILES"), " 0 \n 16 \n");
  // An output stream makes its file when it is defined, so the refusal has to come before that
  // step.
  EXPECT_FALSE(Exists("MORE"));
}

// Sixteen streams are read with at most 15 files open, so at least one must be suspended and later
// carry on where it stopped. The file number within the text shows whether a stream got its own
// data back.
TEST_F(StreamTable, OpenFileLimitSuspendsAndResumesAtThePosition) {
  for (int k = 1; k <= 16; k++) Write("in" + std::to_string(k), "a" + std::to_string(k) + "\r\nb\r\nc" + std::to_string(k) + "\r\n");
  for (int k = 1; k <= 16; k++) ASSERT_EQ(DefineStream("in" + std::to_string(k), k, kModeInput, ""), k);
  for (int k = 1; k <= 16; k++) EXPECT_EQ(ReadString(k), "a" + std::to_string(k));
  EXPECT_LE(OpenFileCount(), 15);
  for (int k = 1; k <= 16; k++) EXPECT_EQ(ReadString(k), "b");
  // The last round goes backwards, so the streams are needed in a different order than they were
  // opened in.
  for (int k = 16; k >= 1; k--) {
    EXPECT_EQ(ReadString(k), "c" + std::to_string(k));
    EXPECT_LE(OpenFileCount(), 15);
  }
  for (int k = 1; k <= 16; k++) EXPECT_TRUE(AtEnd(k, ""));
}

TEST_F(StreamTable, OutputEmptiesAtDefinitionAppendKeeps) {
  Write("OUT.TXT", "old\r\n");
  Write("APP.TXT", "old\r\n");
  DefineStream("out.txt", 1, kModeOutput, "");
  EXPECT_EQ(Read("OUT.TXT"), "") << "emptied before anything is written";
  DefineStream("app.txt", 2, kModeAppend, "");
  WriteString(2, "new", true);
  // Stream number 0 means that the name tells which stream to close. Closing also puts the
  // buffered "new" into the file.
  CloseStream(0, "APP.TXT");
  EXPECT_EQ(Read("APP.TXT"), "old\r\nnew\r\n");
}

TEST_F(StreamTable, DefinitionOpensNothingUntilFirstUse) {
  Write("APP.TXT", "old\r\n");
  ASSERT_EQ(DefineStream("in.txt", 1, kModeInput, ""), 1);
  ASSERT_EQ(DefineStream("app.txt", 2, kModeAppend, ""), 2);
  ASSERT_EQ(DefineStream("out.txt", 3, kModeOutput, ""), 3);
  // The output file was created by its definition but is not held open, so it does not count
  // towards the open file limit.
  EXPECT_EQ(OpenFileCount(), 0);
  EXPECT_FALSE(Exists("IN.TXT")) << "an input stream creates nothing";
  EXPECT_TRUE(Exists("OUT.TXT"));
  // Position 0 marks a stream that has not been opened yet. Positions in an open file start at 1.
  EXPECT_EQ(StreamPosition(1, 0), 0);
  EXPECT_EQ(StreamPosition(2, 0), 0);
  EXPECT_EQ(StreamPosition(3, 0), 1) << "an output stream stands at its first byte";
  // Another program appends before the first write, and again while the
  // stream is suspended: each opening starts at the end the file has then.
  Write("APP.TXT", "old\r\next\r\n");
  WriteString(2, "one", true);
  EXPECT_EQ(OpenFileCount(), 1);
  // Suspending has to put "one" into the file first, or "more" would land before it.
  SuspendStream(2, "");
  std::ofstream(dir_ / "APP.TXT", std::ios::binary | std::ios::app) << "more\r\n";
  WriteString(2, "two", true);
  CloseStream(2, "");
  EXPECT_EQ(Read("APP.TXT"), "old\r\next\r\none\r\nmore\r\ntwo\r\n");
}

TEST_F(StreamTable, WriteFormsByMode) {
  struct Case {
    int mode;
    // Has an effect in plain output and in output with quotes (mode + 2). The counted form (mode +
    // 1) writes the length on a line of its own and ends the text with a line end even when this
    // is false.
    bool lineEnd;
    const char* file;
  } cases[] = {
      {kModeOutput, false, "AB"},
      {kModeOutput, true, "AB\r\n"},
      {kModeOutput + 1, false, " 2 \r\nAB\r\n"},
      {kModeOutput + 2, false, "\"AB\""},
      {kModeOutput + 2, true, "\"AB\"\r\n"},
      {kModeAppend + 1, false, " 2 \r\nAB\r\n"},
      {kModeAppend + 2, false, "\"AB\"\r\n"},
  };
  for (const auto& c : cases) {
    // The append cases would otherwise add to the file left by the case before.
    std::remove("W.TXT");
    DefineStream("w.txt", 1, c.mode, "");
    WriteString(1, "AB", c.lineEnd);
    CloseStream(1, "");
    EXPECT_EQ(Read("W.TXT"), c.file) << c.mode << " " << c.lineEnd;
  }
}

TEST_F(StreamTable, CountedStringsRoundTrip) {
  DefineStream("c.txt", 1, kModeOutput, "L");
  EXPECT_EQ(StreamMode(1), kModeOutput + 1);
  WriteString(1, "AB", true);
  WriteString(1, "x\r\ny", true);  // line ends inside a counted string survive
  // An empty string is still written as an item with a length, so it reads back as "" before the
  // end of the stream is reached.
  WriteString(1, "", true);
  CloseStream(1, "");
  DefineStream("c.txt", 1, kModeInput, "l");
  EXPECT_EQ(StreamMode(1), kModeInput + 1);
  EXPECT_EQ(ReadString(1), "AB");
  EXPECT_EQ(ReadString(1), "x\r\ny");
  EXPECT_EQ(ReadString(1), "");
  EXPECT_TRUE(AtEnd(1, ""));
}

TEST_F(StreamTable, LinesAndNumbersRead) {
  // Reading a number passes over the letters and the comma between digits, giving -1234.5. A line
  // without digits gives 0 and is used up, so the next read starts at "last", which has no line
  // end.
  Write("n.txt", " x-1,234.5y\r\nno digits\nlast");
  DefineStream("n.txt", 1, kModeInput, "");
  EXPECT_DOUBLE_EQ(ReadNumber(1), -1234.5);
  EXPECT_EQ(ReadNumber(1), 0);  // a bare line feed ends a line too
  EXPECT_FALSE(AtEnd(1, ""));
  EXPECT_EQ(ReadString(1), "last");
  EXPECT_TRUE(AtEnd(1, ""));
  EXPECT_EQ(ReadString(1), "");  // past the end: nothing
}

TEST_F(StreamTable, DataItems) {
  // Commas and line ends both separate items. The comma inside quotes belongs to its item, and
  // blanks around an item are dropped while those within "x y" stay.
  Write("d.txt", "\"a, b\" , 12 ,  x y  \r\n3.5\n\"q\"\r\n");
  DefineStream("d.txt", 1, kModeInput, "D");
  EXPECT_EQ(ReadString(1), "a, b");
  EXPECT_EQ(ReadNumber(1), 12);
  EXPECT_EQ(ReadString(1), "x y");
  EXPECT_EQ(ReadNumber(1), 3.5);
  EXPECT_EQ(ReadString(1), "q");
  EXPECT_TRUE(AtEnd(1, ""));
}

TEST_F(StreamTable, NamesLengthPositionAndClosingByName) {
  Write("data.txt", "0123456789");
  // The colon stays part of the stream's name, yet the file opened is data.txt, as the length of
  // 10 shows.
  EXPECT_EQ(DefineStream(":data.txt", 0, kModeInput, ""), 1);
  EXPECT_EQ(StreamName(1), ":DATA.TXT");
  EXPECT_EQ(StreamLength(1, ""), 10);
  EXPECT_EQ(StreamLength(0, "data.txt"), 10) << "not a stream: the file's size";
  EXPECT_EQ(StreamPosition(1, 0), 1);
  // Moves to byte 8 and returns the position held before, 1. Counting from 1, byte 8 is '7', so
  // the next read gives "789" and leaves the position at 11, one past the end.
  EXPECT_EQ(StreamPosition(1, 8), 1);
  EXPECT_EQ(ReadString(1), "789");
  EXPECT_EQ(StreamPosition(1, 0), 11);
  DefineStream("same", 2, kModeOutput, "");
  DefineStream("same", 3, kModeOutput, "");
  // Two streams have this name and either may be found. Closing by name must close both, which
  // leaves only stream 1 in use.
  EXPECT_NE(FindStream("SAME"), 0);
  CloseStream(0, "same");
  EXPECT_EQ(FindStream("SAME"), 0);
  EXPECT_EQ(StreamMode(2) + StreamMode(3), 0);
  EXPECT_EQ(FreeStreamCount(), 15);
}

TEST_F(StreamTable, BuffersGoOutWhenFlushed) {
  DefineStream("b.txt", 1, kModeOutput, "");
  WriteString(1, "line", true);
  EXPECT_EQ(Read("B.TXT"), "") << "still buffered";
  FlushStreams();
  EXPECT_EQ(Read("B.TXT"), "line\r\n");
}

TEST_F(StreamTable, WholeFiles) {
  // A file that is not there reads as a single blank, and so does the file of one character below.
  EXPECT_EQ(ReadWholeFile("missing.mac"), " ");
  EXPECT_FALSE(Exists("missing.mac"));
  EXPECT_FALSE(Exists("MISSING.MAC"));
  Write("one", "x");
  EXPECT_EQ(ReadWholeFile("one"), " ");
  // With 0 as the last argument a write replaces the file, so "ab" is lost. With 10 it adds to the
  // end, giving "cdef".
  WriteWholeFile("w.mac", "ab", 0);
  WriteWholeFile("w.mac", "cd", 0);
  WriteWholeFile("w.mac", "ef", 10);
  EXPECT_EQ(Read("W.MAC"), "cdef");
  EXPECT_EQ(ReadWholeFile("W.MAC"), "cdef");
  Write("big", std::string(40000, 'x'));
  EXPECT_TRUE(StartsWith(Run("/LM big"), "File too long: BIG\n"));
}

}  // namespace
