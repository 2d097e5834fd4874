/*
 * Builds one command line from the items, asking the file system whether a leading "/" means a
 * path.
 */
#include "platform/cmdline.h"

#include <sys/stat.h>

std::string JoinCommandLine(const std::vector<std::string>& items) {
  std::string line;
  for (const std::string& item : items) {
    // Empty leading items add no blank.
    if (!line.empty()) line.push_back(' ');
    struct stat st;
    bool option = !item.empty() && item[0] == '/' && stat(item.c_str(), &st) != 0;
    if (option) {
      line += item;
      continue;
    }
    for (char c : item) line.push_back(c == '/' ? '\\' : c);
  }
  return line;
}
