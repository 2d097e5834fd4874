// Random streams: layouts, records, fields and buffer variables.
#include <cstring>
#include <string>

#include "streams/streams.h"
#include "streams_fixture.h"

namespace {
using RandomStream = InTempDir;

// The record is 20 + 2 + 8 = 30 bytes long. The blank after 20 is needed to end the width, as a
// later test shows.
const char kLayout[] = "$NAME,20 _AGE ..SALARY";

// Builds the bytes expected on disk for one record: the name cut or padded to 20 characters, then
// both numbers copied straight from memory. The fields follow each other without padding, which a
// plain struct would not promise.
std::string Record(const std::string& name, int16_t age, double salary) {
  std::string r = name;
  r.resize(20, ' ');
  r.append(reinterpret_cast<const char*>(&age), 2);
  r.append(reinterpret_cast<const char*>(&salary), 8);
  return r;
}

TEST_F(RandomStream, LayoutDefinesTheFields) {
  ASSERT_EQ(DefineStream("emp.dat", 1, kModeRandom, kLayout), 1);
  EXPECT_EQ(RecordSize(1), 30);
  // Each row holds type code, position and width. Positions start at 1, so _AGE begins at 1 + 20 =
  // 21 and ..SALARY at 21 + 2 = 23.
  const int fields[3][3] = {{0x8F, 1, 20}, {0x83, 21, 2}, {0x8C, 23, 8}};
  for (int f = 1; f <= 3; f++) {
    EXPECT_EQ(FieldType(1, f), fields[f - 1][0]);
    EXPECT_EQ(FieldPosition(1, f), fields[f - 1][1]);
    EXPECT_EQ(FieldWidth(1, f), fields[f - 1][2]);
  }
  // Field 0 stands for the whole record: it has the type of a string field and the full 30 bytes
  // as its width.
  EXPECT_EQ(FieldType(1, 0), 0x8F);
  EXPECT_EQ(FieldWidth(1, 0), 30);
  EXPECT_EQ(FindBufferVariable(BufferVariableKey(1, "_AGE")), 2);
  EXPECT_EQ(BufferVariableName(1, 3), "..SALARY");
  EXPECT_EQ(BufferVariableName(1, 4), "");
  FlushStreams();
  EXPECT_EQ(Read("EMP.DAT"), std::string(30, '\0')) << "record 1 is created";
}

// The underscore after 20 is taken with the width, so no _AGE field comes about and the record
// shrinks to 20 + 8 = 28 bytes.
TEST_F(RandomStream, WithoutTheBlankTheWidthEatsTheUnderscore) {
  DefineStream("x.dat", 1, kModeRandom, "$NAME,20_AGE ..SALARY");
  EXPECT_EQ(FindBufferVariable(BufferVariableKey(1, "_AGE")), 0);
  EXPECT_EQ(RecordSize(1), 28);
}

TEST_F(RandomStream, ChangedRecordReachesTheFileWhenAnotherIsVisited) {
  DefineStream("emp.dat", 1, kModeRandom, kLayout);
  // Going to record 5 makes the file 5 * 30 = 150 bytes long, with zero bytes in the records not
  // yet written.
  RecordIO(1, 1, 5);
  FlushStreams();
  EXPECT_EQ(Read("EMP.DAT"), std::string(150, '\0')) << "extended to 5 records";
  PutStringField(1, 1, "Smith", false);
  PutNumberField(1, 2, 41);
  PutNumberField(1, 3, 1234.5);
  // Leaving record 5 writes its changed buffer back before record 2 is loaded. Record 5 starts at
  // offset (5 - 1) * 30 = 120, where the comparison below looks.
  StreamPosition(1, 2);
  FlushStreams();
  std::string file = Read("EMP.DAT");
  EXPECT_EQ(file.substr(120, 30), Record("Smith", 41, 1234.5));
  EXPECT_EQ(GetStringField(1, 1), std::string(20, '\0'));
  PutStringField(1, 1, "Jones", false);
  CloseStream(1, "");
  file = Read("EMP.DAT");
  EXPECT_EQ(file.substr(30, 30), Record("Jones", 0, 0)) << "closing writes the buffer back";
  EXPECT_EQ(file.size(), 150u);
  DefineStream("emp.dat", 1, kModeRandom, kLayout);
  StreamPosition(1, 5);
  EXPECT_EQ(GetNumberField(1, 2, -1), 41);
  EXPECT_EQ(GetNumberField(1, 3, -1), 1234.5);
  // Position 0 asks where the stream stands without moving it. For a random stream the position
  // and the length are counted in records.
  EXPECT_EQ(StreamPosition(1, 0), 5);
  EXPECT_EQ(StreamLength(1, ""), 5);
}

TEST_F(RandomStream, ChangesReachTheFileAtTheEnd) {
  DefineStream("end.dat", 1, kModeRandom, "$X,3");
  StreamPosition(1, 2);
  PutStringField(1, 1, "abc", false);
  FlushStreams();  // what the front end does at the end and before child programs
  EXPECT_EQ(Read("END.DAT"), std::string(3, '\0') + "abc");
  // This change comes after a flush, so the buffer must be marked as changed once more, or "xyz"
  // would be lost when the table is cleared.
  PutStringField(1, 1, "xyz", false);
  Run("/AF 16");  // clearing the table closes the file with the buffer written
  EXPECT_EQ(Read("END.DAT"), std::string(3, '\0') + "xyz");
}

// The last argument of PutStringField chooses right justification. A string that is too long is
// cut at the field's width, so field 0 shows both fields side by side with nothing spilled over.
TEST_F(RandomStream, StringFieldsJustifyAndCut) {
  DefineStream("s.dat", 1, kModeRandom, "$A,5 $B,5");
  PutStringField(1, 1, "AB", true);
  PutStringField(1, 2, "ABCDEFG", false);
  EXPECT_EQ(GetStringField(1, 1), "   AB");
  EXPECT_EQ(GetStringField(1, 2), "ABCDE");
  EXPECT_EQ(GetStringField(1, 0), "   ABABCDE");
}

TEST_F(RandomStream, NumberFieldsConvertByType) {
  DefineStream("n.dat", 1, kModeRandom, "_S __L .F ..D $T,3");
  // 2.5 and 70000.5 both lie halfway and go to the even neighbour, 2 and 70000. In the single
  // field 0.1 loses precision, so it is compared with 0.1f widened to double.
  PutNumberField(1, 1, 2.5);
  PutNumberField(1, 2, 70000.5);
  PutNumberField(1, 3, 0.1);
  PutNumberField(1, 4, 0.1);
  EXPECT_EQ(GetNumberField(1, 1, 0), 2);
  EXPECT_EQ(GetNumberField(1, 2, 0), 70000);
  EXPECT_EQ(GetNumberField(1, 3, 0), static_cast<double>(0.1f));
  EXPECT_EQ(GetNumberField(1, 4, 0), 0.1);
  in().out.clear();
  // Field 5 is a string, so the call prints the message and returns its third argument, 7, as the
  // fallback.
  EXPECT_EQ(GetNumberField(1, 5, 7), 7);
  EXPECT_EQ(in().out, "Data type error file# 1  field# 5 \n");
}

TEST_F(RandomStream, SuspendedStreamWritesBackToItsOwnRecord) {
  DefineStream("r.dat", 1, kModeRandom, "$X,4");
  StreamPosition(1, 3);
  PutStringField(1, 1, "three", false);
  for (int k = 2; k <= 16; k++) DefineStream("o" + std::to_string(k), k, kModeAppend, "");
  // Writing to 15 more streams needs more open files than the limit of 15 allows, which makes room
  // at the cost of a stream that is not in use. Record 3 is still changed in stream 1's buffer at
  // this point.
  for (int k = 2; k <= 16; k++) WriteString(k, "x", true);
  EXPECT_LE(OpenFileCount(), 15);
  StreamPosition(1, 1);  // used again: record 3 gets its buffer
  FlushStreams();
  std::string file = Read("R.DAT");
  ASSERT_EQ(file.size(), 12u);
  // Record 3 starts at offset (3 - 1) * 4 = 8, and "three" was cut to four characters. Record 1,
  // visited last, must not receive these bytes.
  EXPECT_EQ(file.substr(8, 4), "thre");
  EXPECT_EQ(file.substr(0, 4), std::string(4, '\0'));
}

TEST_F(RandomStream, NoLayoutAndTooManyBufferVariables) {
  // The missing layout is reported, but the stream stays defined with a record size of 0.
  EXPECT_EQ(Run("FILE(\"e.dat\", 1, \"R\")"), "Un-defined random buffer\n");
  EXPECT_EQ(RecordSize(1), 0);
  RecordIO(1, 1, 3);  // no records: nothing happens
  EXPECT_EQ(StreamPosition(1, 0), 0);
  // Allows 4 streams and 2 buffer variables, and clears the table so that number 1 is free again.
  // _C finds no room as a variable, yet its 2 bytes bring the record to 6.
  Run("/AF 4,2");
  EXPECT_EQ(Run("FILE(\"t.dat\", 1, \"R\", \"_A _B _C\")"), "TOO MANY BUFFER VARIABLES\n");
  EXPECT_EQ(RecordSize(1), 6) << "the field's bytes still count";
  EXPECT_EQ(FieldPosition(1, 2), 3);
  EXPECT_EQ(FieldType(1, 3), 0);
}

}  // namespace
