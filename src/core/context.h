// The interpreter's state in one context: every subsystem keeps its state in
// one struct, a member of `interp`, so that ResetInterpreter can put all of it
// back by value-initialisation and no piece can be forgotten. The functions
// over each piece live with their subsystem; the names the code uses
// (`core`, `scan`, `macros`, `vars`, ...) are references bound to the members,
// which the compiler folds into direct accesses.
//
// Not in the context: the platform's state (terminal, virtual screen, clock,
// printer); the stream table, which owns open files (the reset closes them);
// the handler tables filled once at start-up; the speed caches with their
// change counters, which must never go back (a count that went back could
// make a stale entry look valid; the caches hold nothing that can be seen);
// scratch buffers that only keep their capacity; and the session of an
// editor or of the browser, which each entry sets up anew.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/shared_text.h"
#include "core/target_codes.h"
#include "platform/console.h"
#include "platform/dos.h"

// ---- core: value registers, cells, loops (functions in core/state.h) -------
// A cell's own slots. While a cell is current its accumulators live in the
// registers of Core and these two fields are stale; the argument record,
// the target list and the counters are always used in place.
struct Cell {
  double acc = 0.0;
  SharedText accStr;
  std::string argRecord;
  std::string targets;
  int16_t argDepth = 0;
  int16_t typedCount = 0;
  int16_t condMode = 0;
  int16_t targetHold = 0;
  int16_t hold = 0;
  int16_t percentHold = 0;
  int16_t operandWaits = 0;
  int16_t targetWaits = 0;
  int16_t outputMode = 0;
  int16_t writeStream = 0;
};

struct LoopEntry {
  int32_t counter = 0;
  int16_t cont = 0;
  int16_t startCell = 0;
  int16_t macro = 0;
  int32_t position = 0;
  int32_t line = 0;
  int32_t column = 0;
};

struct Core {
  // value registers
  double num = 0.0;
  SharedText str;
  int vtype = 0;                      // kTypeNone
  // the current cell's registers
  double acc = 0.0;
  SharedText accStr;
  Cell* current = nullptr;            // the current cell's slots
  int opcode = 0;

  // grid
  int highPlane = 1;
  int highLevel = 16;
  int plane = 0;
  int level = 0;
  int cell = 0;
  std::vector<Cell> cells;            // indexed by cell index - lowest index
  std::vector<int16_t> planeLevel;    // indexed by plane - lowest plane

  // stacks of saved state
  std::string planeStack;
  std::string accStack;
  std::string heldStack;
  std::string argNestStack;
  int receivingCell = 0;
  int argReadPos = 0;
  bool valueAppended = false;
  // number part of the last value appended to an argument record
  bool lastAppendedHasNumber = false;
  double lastAppendedNumber = 0.0;

  // loops
  int loopDepth = 16;
  int loopTop = 0;
  int loopCell = 0;                   // start cell of the loop at the top
  std::vector<LoopEntry> loops;

  // nesting of the token loop (every recursion counts)
  int nesting = 0;
};

// Reference mode: while it is on for a receiving cell, every value appended
// to that cell's argument record keeps where its items end and the origin
// record its evaluation left in the evaluating cell (a variable, a cell, a
// macro, a buffer field, or a position word's own record), so that a word
// can cut a variable's text and still be assigned through. The origin is
// taken over by swapping buffers and the evaluating cell's record is left
// empty, so the next value cannot pick up a stale record.
struct ListValue {
  size_t end = 0;        // offset in the record just after the value's items
  std::string origin;    // "" when nothing was left
  SharedText text;       // the text of a view item
};
struct ReferenceMode {
  int cell = INT32_MIN;  // the receiving cell whose values are kept
  size_t used = 0;       // entries in use; nested lists stack above
  size_t uncopied = 0;   // what the list's view items leave out of the record's size
  std::vector<ListValue> values;
};

// ---- the scanner (functions in core/scanner.h) -----------------------------
struct Scanner {
  std::string text;
  int pos = 0;            // offset of the next character
  int cur = -1;           // character last peeked or taken, -1 at the end
  int echo = 0;           // 0 off, 1 screen, 2 printer
  int col = 0;
  int line = 0;
  int suffix = 0;         // 0 none, 1 '#', 2 '$'
  int braceDepth = 0;
  int bracketDepth = 0;
  int tokStart = 0;       // 1-based
  int tokLen = 0;
  bool skipEcho = false;   // while a block is skipped, echo dots
  int prevLine = 0;        // the counters before the last character taken,
  int prevCol = 0;         // so that stepping back over it restores them
};

// ---- the macro store (functions in macros/macros.h) ------------------------
constexpr int kMacroNameWidth = 60;

struct MacroSlot {
  std::string name;      // 60 bytes, blank padded; slot 0's is 60 zero bytes
  std::string text;
  int resume = 0;
  // The change count of the text: the text epoch (which never goes back)
  // taken at its last change, so that no two contents of any slot ever
  // share one. A cache of what was read in this text is valid while it is
  // unchanged.
  uint64_t changes = 0;
};

struct MacroStore {
  int count = 64;
  int current = 0;
  int lowestUserSlot = 1;
  std::vector<MacroSlot> slots;
  std::string returnStack;   // records of line, column, position, macro (16-bit each)
  bool chaining = false;
};

// ---- the variable store (functions in variables/variables.h) --------------
enum VarType { kShortVar = 0, kLongVar, kSingleVar, kDoubleVar, kStringVar, kVarTypeCount };

constexpr int kVarNameWidth = 32;

// One column of a table, indexed as the entries are numbered (entry 0 to
// the capacity). The entries lie inside a store with room before and after
// them, so that making or removing an entry moves only the entries on its
// shorter side: a name made before all others moves none.
template <typename T>
class TableColumn {
 public:
  TableColumn() = default;
  TableColumn(TableColumn&&) noexcept = default;
  TableColumn& operator=(TableColumn&&) noexcept = default;
  TableColumn(const TableColumn&) = delete;
  TableColumn& operator=(const TableColumn&) = delete;
  T& operator[](size_t i) { return at_[i]; }
  const T& operator[](size_t i) const { return at_[i]; }
  T* data() { return at_; }
  // A store of `size` entries, entry 0 at `first`.
  void Make(size_t size, size_t first, const T& fill) {
    store_.assign(size, fill);
    at_ = store_.data() + first;
  }
  void Rebase(ptrdiff_t by) { at_ += by; }

 private:
  std::vector<T> store_;
  T* at_ = nullptr;
};

struct VarName {
  char bytes[kVarNameWidth];
};

struct VarTable {
  int capacity = 128;
  int count = 0;
  int room = 0;                     // the columns' entries besides the table's capacity + 1
  int first = 0;                    // where entry 0 lies among them
  TableColumn<VarName> names;       // sorted; entry 0 is the search key
  TableColumn<double> numbers;      // numeric types, already converted to the type's range
  TableColumn<SharedText> strings;  // STRING
};

struct VariableStore {
  VarTable tables[kVarTypeCount];
  int index = 0;                    // variable index of the last reference
  std::string resolvedName;         // its full name
  bool deleteMode = false;
};

// ---- option settings (functions in console/options.h) ---------------------
// The names of "//" on the command line (read back by IARG and IARGS):
// entries 0 to size, 64 characters each; names are stored from entry 1 on.
constexpr int kStartupNameWidth = 64;
struct StartupNames {
  int size = 10;
  int count = 0;
  std::vector<std::string> names;
};

// The monitor settings of the option commands (the monitor itself comes with
// the console).
struct MonitorSettings {
  int output = 0;          // 0 none, 1 monitor window, 2 printer
  bool singleStep = false;
  double stepDelay = 0;    // seconds; 0 means 1
  bool breakKey = false;
};

// ---- the operation engines (core/engines.cpp) ---------------------------------
enum class EngineFault : uint8_t {
  kNone,
  kStringTooLong,  // the result would be longer than kMaxString
  kOverflow,       // a count, code or digit count is not a number or out of range
};
struct EngineState {
  EngineFault fault = EngineFault::kNone;
  std::string scratch;  // results are built here and swapped in, so both buffers keep capacity
};

// ---- the console (console/) ----------------------------------------------------
struct ConsoleState {
  std::string cursorStack;
  std::string savedRegisters;
  int exitCode = 0;
  int exitMode = 0;
};
struct CaptureState {
  bool on = false;
  std::string name;
};
struct MonitorState {
  bool commandFromStep = false;  // a line typed at the step menu runs
  bool stayInStepMenu = false;   // the step menu is shown again after the action
  // Set by Quit in a step menu, so that a step command around it lets the
  // abort go on to the top-level driver instead of resuming its macro.
  bool quitRequested = false;
  double lastBreakPoll = 0;      // the clock's steady seconds at the last look at the keys
};

// ---- the words (words/) ------------------------------------------------------------
struct ScreenWordState {
  // The colours as the words set them (any 16-bit number) and the display
  // colours they were last applied as; when the display colours differ (start-
  // up took them from the screen, or the console changed them), the words
  // take the display colours as theirs.
  int foreground = 7;
  int background = 0;
  int fill = 7;
  int appliedForeground = -1;
  int appliedBackground = -1;
  int atRow = 1;
  int atCol = 1;
  int scrollTop = 1;
  int scrollLeft = 1;
  int scrollBottom = kScreenRows;
  int scrollRight = kScreenCols;
  int browsePage = 0;
};
struct OutputWordState {
  std::string numberFormat;   // FORM's picture
  std::string inputLineEnds;  // one byte per '?' in progress
};
// RND's generator: a 64-bit xorshift-multiply sequence.
struct RandomState {
  uint64_t state = 0x2545F4914F6CDD1DULL;
  double last = 0.0;
};

// ---- the context -------------------------------------------------------------
struct Interpreter {
  Core core;
  ReferenceMode referenceMode;
  Scanner scan;
  MacroStore macros;
  VariableStore vars;
  MonitorSettings monitor;
  StartupNames startupNames;
  bool interactive = false;       // the console runs (not a batch run)
  bool commandLineMode = false;   // the command line is being read
  bool monitorActive = false;     // the token loop calls the monitor
  unsigned tokenPollCounter = 0;  // the break-key poll counter of the token loop
  int optionStart = 0;            // where the option text of a failure report starts
  EngineState engines;
  ConsoleState console;
  CaptureState capture;
  MonitorState monitorState;
  ScreenWordState screenWords;
  OutputWordState outputWords;
  RandomState random;
  uint8_t searchRecord[kDtaSize] = {};  // FINDFILE and NEXTFILE's search
  std::string envirName;          // the name ENVIR left for its assignment
};

extern Interpreter interp;

inline Core& core = interp.core;
inline ReferenceMode& referenceMode = interp.referenceMode;
inline Scanner& scan = interp.scan;
inline MacroStore& macros = interp.macros;
inline VariableStore& vars = interp.vars;
inline int& monitorOutput = interp.monitor.output;
inline bool& singleStep = interp.monitor.singleStep;
inline double& stepDelay = interp.monitor.stepDelay;
inline bool& breakKeyEnabled = interp.monitor.breakKey;
inline StartupNames& startupNames = interp.startupNames;
inline bool& interactive = interp.interactive;
inline bool& commandLineMode = interp.commandLineMode;
inline bool& monitorActive = interp.monitorActive;
inline unsigned& tokenPollCounter = interp.tokenPollCounter;
inline bool& commandFromStep = interp.monitorState.commandFromStep;
inline bool& stayInStepMenu = interp.monitorState.stayInStepMenu;
// The browse page of BPAGE (the browser shows on it when it differs from VPAGE).
inline int BrowsePage() { return interp.screenWords.browsePage; }
inline void SetBrowsePage(int page) { interp.screenWords.browsePage = page; }
// The current number format of FORM.
inline const std::string& CurrentNumberFormat() { return interp.outputWords.numberFormat; }

inline int CurrentMacro() { return macros.current; }
// The target code of a variable type.
inline int VarTargetCode(VarType type) {
  constexpr int kCodes[kVarTypeCount] = {kTargetShort, kTargetLong, kTargetSingle, kTargetDouble, kTargetString};
  return kCodes[type];
}
// True while a trace is to be written (monitor output selected).
inline bool TraceOn() { return monitorOutput != 0; }
