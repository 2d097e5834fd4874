// The program's command line from the launcher's items.
#pragma once
#include <string>
#include <vector>

// Joins the items with one blank. An item that does not begin with "/" is a
// name and its "/" become "\"; one that begins with "/" is an option unless
// it names an existing file or directory, which is then a path as well.
std::string JoinCommandLine(const std::vector<std::string>& items);
