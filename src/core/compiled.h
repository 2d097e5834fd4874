// Compiled loop passes. A pass of a loop whose body ran entirely on the fused
// paths (assignments "variable := (parenthesis)" and one condition block)
// leaves the same state, all but its numbers, as the pass before it did.
// Once two passes in a row have done so, with the same steps, the loop end
// runs the following passes as a list of decoded steps that write only the
// numbers: the variable slots, the accumulators of the cells the steps use,
// the value register, the loop counter and the poll counter. Whatever those
// steps would leave otherwise (origin records, the resolved name, the
// scanner) is already there from the pass before; a step with a variable by
// position works out its slot each pass, and the resolved name and origin
// records that follow that slot are written again from the slots of the last
// compiled pass when the plain road takes over. String appends and length
// conditions are steps too: a pass works out the lengths first and writes the
// strings (shared, appended in place) only once it is whole.
//
// A pass whose condition comes out false, that would fault (a typed
// variable out of range, the loop counter at its limit) or in which the
// break-key poll would look at the keyboard is undone before it is done: the
// plain road runs it, so every message, abort position and break comes from
// there. QZ_NOCACHE=1 turns the passes off with the caches.
#pragma once
#include <cstdint>
#include <string>

#include "core/context.h"
#include "core/operators.h"

constexpr int kMaxStepTerms = 4;
// The variables by position one step may use (target and operands).
constexpr int kMaxStepIndexes = 3;

// An operand of a compiled step. kStepPositional: a numeric variable by
// position, whose index parenthesis is the step's indexes[index]. The string
// kinds: a string variable's text, the step's literal text, and the length of
// a string variable (a condition's first term).
enum StepOperandKind : uint8_t {
  kStepNumber,
  kStepVariable,
  kStepLoopCount,
  kStepPositional,
  kStepText,
  kStepTextLiteral,
  kStepTextLength
};
struct StepOperand {
  StepOperandKind kind = kStepNumber;
  VarType type = kDoubleVar;
  int index = 0;
  double value = 0.0;
};

// The index parenthesis of a variable by position (plain operands only) and
// the table it counts in.
struct StepIndex {
  VarType type = kDoubleVar;
  int terms = 0;
  char ops[kMaxStepTerms] = {};
  StepOperand operands[kMaxStepTerms];
};

// What a step does to the scanner's way through the text: a CALL of a
// literal label in the same text goes on at the label, its RETURN goes back;
// a GOSUB of a literal macro name goes on at the top of that macro's text,
// whose end (or a RETURN) goes back to the caller's.
enum StepJump : uint8_t { kNoJump, kCallJump, kReturnJump, kGosubJump, kEndReturnJump };

// One statement of a loop body as the fused path ran it.
struct CompiledStep {
  bool condition = false;   // a condition block, else an assignment (or a jump)
  bool append = false;      // a string append: variable `index` := operand 0 + operand 1
  std::string literal;      // the literal of a string append
  StepJump jump = kNoJump;  // a CALL or RETURN, which writes no number
  int to = 0;               // where a jump goes on
  int text = 0;             // the macro whose text holds the statement
  int toText = 0;           // the macro in whose text a jump goes on
  VarType type = kDoubleVar;  // the assigned variable
  int index = 0;
  int terms = 0;
  char ops[kMaxStepTerms] = {};
  StepOperand operands[kMaxStepTerms];
  CompareOp compare = kLess;
  int cell = 0;             // the cell whose accumulator the step leaves
  int start = 0;            // the span of text the statement covers
  int end = 0;
  unsigned polls = 0;       // the break-key polls the plain road counts for it
  // Variables by position: the target's index is indexes[0] when
  // `positionalTarget`; `slots` are the positions the watched pass resolved
  // (they differ from pass to pass and are not part of the step's shape).
  bool positionalTarget = false;
  int indexCount = 0;
  StepIndex indexes[kMaxStepIndexes];
  int slots[kMaxStepIndexes] = {};
  int targetCell = 0;       // the statement's cell, which holds the target's origin record
};

// True while a loop pass is being watched; the fused paths then report the
// steps they ran.
extern bool passRecording;
void RecordStep(const CompiledStep& step);
// A CALL of a literal label already searched in this text, from the word at
// `start` (its first letter) to `end` (after the literal), going on at `to`;
// a plain RETURN from `start` to `end` going back to `to`; a GOSUB going on
// at `to` in macro `toText`; the end of a text (`start` and `end` its
// length) going back to `to`. `text`: the macro whose text holds the word.
// `polls`: the tokens the plain road polled for it.
void RecordJump(StepJump jump, int text, int start, int end, int toText, int to, unsigned polls);

// At the start of a loop's first pass (after '[').
void LoopPassesBegin();
// At the loop end when the loop goes on, after the jump back to its start
// (`closeAt` is where its ']' is), while a pass is watched: runs as many
// compiled passes as may run, then lets the plain road go on.
void LoopPassEnd(int closeAt);
// When the loop is left while a pass is watched.
void LoopPassesEnd();
