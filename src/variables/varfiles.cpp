/*
 * Writes variable tables to a stream as alternating name and value lines, and reads such pairs
 * back into the tables. No type is written, because the sigil at the front of a name tells the
 * loader which table it belongs to. Both directions hold their stream in a StreamCloser until they
 * are done.
 */
#include "variables/varfiles.h"

#include "core/driver.h"
#include "core/numtext.h"
#include "core/state.h"
#include "streams/streams.h"

namespace {
// Closes the stream also when the operation ends through the abort report.
struct StreamCloser {
  int number;
  ~StreamCloser() {
    if (number) DiscardStream(number);
  }
  void Close() {
    // Zeroed before the call, so that an exception out of CloseStream does not make the destructor
    // discard the same stream.
    int n = number;
    number = 0;
    CloseStream(n, "");
  }
};

void SaveTable(int stream, VarType type) {
  VarTable& t = vars.tables[type];
  for (int i = 1; i <= t.count; i++) {
    WriteString(stream, VariableName(type, i), true);
    if (type == kStringVar) {
      WriteString(stream, t.strings[i], true);
    } else {
      WriteNumber(stream, t.numbers[i], "", true);
    }
  }
}

// The type a name line's first characters select.
bool TypeOfName(const std::string& name, VarType& type) {
  // The two-character sigils are tested before their one-character beginnings; the other way
  // round, __A would load as a SHORT.
  if (name.compare(0, 1, "$") == 0) type = kStringVar;
  else if (name.compare(0, 2, "__") == 0) type = kLongVar;
  else if (name.compare(0, 1, "_") == 0) type = kShortVar;
  else if (name.compare(0, 2, "..") == 0) type = kDoubleVar;
  else if (name.compare(0, 1, ".") == 0) type = kSingleVar;
  else return false;
  return true;
}
}  // namespace

void SaveVariables(VarType type, std::string_view file, bool append) {
  int n = DefineStream(file, 0, append ? kModeAppend : kModeOutput, "");
  if (n == 0) AbortReport();  // "Too many files" has been printed
  StreamCloser closer{n};
  if (type == kVarTypeCount) {
    for (VarType t : {kStringVar, kDoubleVar, kSingleVar, kLongVar, kShortVar}) SaveTable(n, t);
  } else {
    SaveTable(n, type);
  }
  closer.Close();
}

bool LoadVariables(std::string_view file) {
  int n = DefineStream(file, 0, kModeInput, "");
  if (n == 0) AbortReport();
  StreamCloser closer{n};
  while (!AtEnd(n, "")) {
    std::string name = ReadString(n);
    std::string value = ReadString(n);
    VarType type;
    if (!TypeOfName(name, type)) {
      closer.Close();
      return false;
    }
    // A known name gets the new value, and a name repeated in the file ends with its last one.
    // Variables that the file does not mention keep their values.
    int index = LookupOrCreate(type, name);
    if (type == kStringVar) {
      vars.tables[type].strings[index] = value;
    } else {
      value.push_back(' ');
      size_t pos = 0;
      StoreNumber(type, index, ReadNumberLenient(value, pos));
    }
  }
  closer.Close();
  core.str.clear();
  return true;
}
