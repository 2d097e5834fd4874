// The evaluation flow: the token loop and its dispatch, the next term,
// argument lists, parentheses, the comma, the value-produced step with its
// holds and the percent mark, and the operator start and end.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// How an action ends: back to the top of the token loop, straight to taking
// the next character (ignored characters), or a return from the token loop.
enum class Flow { Next, Skip, Return };

using Action = Flow (*)(int c);
// First-character dispatch: entry 0 is the end of the text, entry c + 1 the code c.
extern Action dispatchTable[257];
void SetAction(int c, Action action);

// Runs the token loop until a value-produced step returns.
void TokenLoop();
Flow ValueProduced();
// A word's number or string result, through the value-produced step.
Flow ProduceNumber(double v);
Flow ProduceString(const std::string& s);
// Evaluates the next term; the current value is the term afterwards.
void NextTerm();
// A word's argument: the parenthesized list when '(' is at the position
// (returns true), otherwise the next term.
bool Argument();
// As Argument, then the value must be a number ("Argument error").
double NumberArgument();
// As Argument, then the value must be a string ("Argument error").
void StringArgument();
// Takes the next token and runs its action once.
Flow DispatchOneToken();
void OperatorStart();
void OperatorEnd();
// The plain '+' on the next term into the current cell's accumulators, as an
// opening parenthesis and '{' do.
Flow PlusIntoAccumulators();
// The apostrophe option of '(' and '[': pushes the accumulators it names.
void PushAccumulatorsOption();
// Closes a level as ')' does (also used by the loop end).
Flow CloseLevel();

// What a one-step argument list (plain items, run without entering the
// argument plane) holds, for a fused path that runs a word with it.
struct OneStepList {
  int count = 0;
  bool numbers = false;      // each item goes to the record as a plain number
  bool lastLiteral = false;  // its last item is a number literal
  double lastValue = 0.0;    // of that value
  int after = 0;             // where the step after its ')' leaves the scanner
  unsigned polls = 0;        // the token loop's polls for it
};
// The list whose '(' is at `open`, decoded: 0 when a site cache it needs is
// still empty, 1 when it is no one-step list, 2 when it is one.
int PeekOneStepList(int open, OneStepList& shape);
// Whether that list will run in one step when it is reached with cell
// `cellIndex` current (that many levels above the current cell),
// `nestingAdd` token loops deeper and `pollsBefore` polls later, nothing else
// changed on the way.
bool OneStepListAhead(int open, int cellIndex, int nestingAdd, unsigned pollsBefore, OneStepList& shape);
// Marks the list at `open`, found ready by OneStepListAhead for the state it
// is about to be reached in, as checked: the next list to run, when it is
// that one, runs without its checks. False when its site has gone.
bool CheckedOneStepList(int open);
void ForgetCheckedList();

// After an engine call: reports its fault ("String too long", "Overflow").
void CheckEngineFault();

// Rounded integer forms with the "Overflow" report.
int16_t Round16(double v);
int32_t Round32(double v);

// Whether a break-key poll now would look at the keyboard (the keyboard is
// looked at no more than about once per millisecond).
bool BreakPollWouldLook();

// The monitor hook is called before each token while monitorActive is
// true; returns the hook it replaces.
void (*SetMonitorHook(void (*hook)()))();

// Token-loop nesting limit ("Expression too complex").
constexpr int kMaxNesting = 1000;

void InstallCoreActions();

// After Argument(): for a list, the last value of the list becomes the
// current value (a number item as a number, a string item as a string).
void LastValueOfArgument(bool wasList);

// The items of the current argument record, first to last.
struct ArgumentItem {
  int tag;
  double number;
  std::string text;
};
std::vector<ArgumentItem> ArgumentItems();

// A word's one string argument (the last value of a list), used exactly as
// evaluated; "Argument error" when it has no string part.
std::string TextArgument();

// The character of a code 0 to 255 (rounded); any other stops the line with
// "Character code out of range".
char CharacterOfCode(double code);
