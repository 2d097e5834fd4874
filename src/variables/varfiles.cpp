#include "variables/varfiles.h"

#include <string>
#include <vector>

#include "core/driver.h"
#include "core/numtext.h"
#include "core/state.h"
#include "platform/disk.h"
#include "platform/dos.h"
#include "platform/outcome.h"
#include "platform/replace.h"
#include "streams/streams.h"

namespace {
constexpr const char* kLineEnd = "\r\n";
// Far beyond what the tables can hold; a file without end (a device) stops here.
constexpr size_t kMaxFileBytes = size_t{256} << 20;

// The file's name as the transfers take it; an empty one is refused.
std::string FileName(std::string_view raw) {
  std::string name = WholeFileName(raw);
  if (name.empty()) Fail("Missing file name");
  return name;
}

[[noreturn]] void FailFile(const char* what, const std::string& name, int dosError) {
  Fail(std::string("Cannot ") + what + " " + name + ": " + DosErrorText(dosError));
}

void SaveTable(std::string& out, VarType type) {
  VarTable& t = vars.tables[type];
  for (int i = 1; i <= t.count; i++) {
    out += VariableName(type, i);
    out += kLineEnd;
    if (type == kStringVar) out += t.strings[i];
    else out += FormatNumber(t.numbers[i]);
    out += kLineEnd;
  }
}

// The type a name line's first characters select.
bool TypeOfName(std::string_view name, VarType& type) {
  if (name.compare(0, 1, "$") == 0) type = kStringVar;
  else if (name.compare(0, 2, "__") == 0) type = kLongVar;
  else if (name.compare(0, 1, "_") == 0) type = kShortVar;
  else if (name.compare(0, 2, "..") == 0) type = kDoubleVar;
  else if (name.compare(0, 1, ".") == 0) type = kSingleVar;
  else return false;
  return true;
}

// The whole file, read as it stands (variable files are data: bytes).
std::string ReadFile(const std::string& name) {
  int h = DosOpen(name, 0);
  if (h < 0) FailFile("open", name, -h);
  // A line longer than any value, or a file without end (a device), is
  // told as soon as it is seen.
  std::string data;
  size_t open = 0;  // the bytes after the last line end
  const int r = DosReadAll(h, data, [&open](const std::string& d) {
    const size_t lastEnd = d.find_last_of("\r\n");
    open = lastEnd == std::string::npos ? d.size() : d.size() - lastEnd - 1;
    return open > kMaxString || d.size() > kMaxFileBytes;
  });
  DosClose(h);
  if (r < 0) FailFile("read", name, -r);
  if (open > kMaxString) Fail("Line too long in " + name);
  if (data.size() > kMaxFileBytes) Fail("File too long: " + name);
  return data;
}

// Lines end at a return, a line feed, or a return and a line feed. Tells
// whether the last line had its line end.
std::vector<std::string_view> SplitLines(std::string_view data, const std::string& name,
                                         bool& ended) {
  std::vector<std::string_view> lines;
  ended = true;
  size_t pos = 0;
  while (pos < data.size()) {
    size_t end = data.find_first_of("\r\n", pos);
    ended = end != std::string_view::npos;
    if (!ended) end = data.size();
    if (end - pos > kMaxString) Fail("Line too long in " + name);
    lines.push_back(data.substr(pos, end - pos));
    pos = end;
    if (pos < data.size()) pos += (data[pos] == '\r' && pos + 1 < data.size() && data[pos + 1] == '\n') ? 2 : 1;
  }
  return lines;
}
}  // namespace

void SaveVariables(VarType type, std::string_view file, bool append) {
  const std::string name = FileName(file);
  std::string out;
  if (type == kVarTypeCount) {
    for (VarType t : {kStringVar, kDoubleVar, kSingleVar, kLongVar, kShortVar}) SaveTable(out, t);
  } else {
    SaveTable(out, type);
  }
  FlushStreams();  // a stream's writes to the same file come first
  // A new file renamed over the old: a failed save leaves the old one whole.
  if (int err = DosReplaceFile(name, out, append)) {
    NoteDataLost();
    FailFile("write", name, err);
  }
}

bool LoadVariables(std::string_view file) {
  const std::string name = FileName(file);
  FlushStreams();
  const std::string data = ReadFile(name);
  bool ended;
  const std::vector<std::string_view> lines = SplitLines(data, name, ended);
  // A name line with no sigil stops the load there (what came before stays
  // loaded). A file that ends inside a line or after a name line was cut
  // short: nothing of it is loaded.
  size_t usable = lines.size() - lines.size() % 2;
  bool badName = false;
  VarType type;
  for (size_t i = 0; i < lines.size(); i += 2) {
    if (!TypeOfName(lines[i], type)) {
      usable = i;
      badName = true;
      break;
    }
  }
  if (!badName && (!ended || lines.size() % 2 != 0))
    Fail("Cannot load " + name + ": the file is cut short; nothing loaded");
  std::string value;
  for (size_t i = 0; i < usable; i += 2) {
    TypeOfName(lines[i], type);
    int index = LookupOrCreate(type, std::string(lines[i]));
    if (type == kStringVar) {
      vars.tables[type].strings[index] = lines[i + 1];
    } else {
      value.assign(lines[i + 1]);
      value.push_back(' ');
      size_t pos = 0;
      StoreNumber(type, index, ReadNumberLenient(value, pos));
    }
  }
  if (badName) return false;
  core.str.clear();
  return true;
}
