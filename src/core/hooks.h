// The calls up: what the core (and a room below the console) needs from a
// room above it. The composition root in app/ fills the table at start-up,
// as it fills the dispatch table, so no folder includes one above it.
#pragma once
#include <cstddef>
#include <string>

#include "core/context.h"
#include "core/flow.h"

struct Hooks {
  // The macro engine: the abort report (does not return), the end of the
  // text in the scanner (returns when another text goes on), the scanner
  // swap, and a path name after a drive letter or dots.
  void (*abortReport)() = nullptr;
  void (*endOfText)(bool ranPast) = nullptr;
  void (*switchScannerToMacro)(int slot) = nullptr;
  void (*handBackRunningText)() = nullptr;
  Flow (*pathNameFrom)(int first) = nullptr;
  // The option command whose '/' has just been taken.
  void (*runOption)() = nullptr;
  // The variable store, for the fused paths: a name looked up lately, a
  // name read at a site of the text, and what a numeric reference leaves.
  int (*knownVariable)(VarType type, const char* name, size_t n) = nullptr;
  // Notes a name as looked up lately, as a lookup that found it does.
  void (*noteLookup)(VarType type, const char* name, size_t n, int index) = nullptr;
  bool (*peekNameSite)(VarType type, int pos, int& end, int& index, const std::string*& name) = nullptr;
  void (*loadVariableValue)(VarType type, int index, const std::string& name) = nullptr;
  // A reference by a position known to be in the table.
  void (*resolveByPosition)(VarType type, int n) = nullptr;
  // After a trace line: the step menu or the timed step pause (the monitor).
  void (*afterTrace)() = nullptr;
};

extern Hooks hooks;
