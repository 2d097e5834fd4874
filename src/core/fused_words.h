// Fused conditions on words: a condition block of one comparison of which
// one operand (or both) is a word with one numeric argument written as a
// plain number or numeric variable ("{EOF 2 = 0}", "{ABS n < 3}"). Only words
// whose one effect is their value take part: the room that owns a word gives
// its value through a function that answers only when the plain road would
// come to that value with nothing else done (a stream that is open and
// holds the position in its read-ahead, no engine fault waiting); otherwise
// the plain road runs.
#pragma once

// The value of a word for its argument; false when only the plain road can
// tell (nothing has changed then).
using WordValue = bool (*)(double argument, double& value);

// Gives the word `name` its value function (at start-up, after the word
// table is built).
void SetWordValue(const char* name, WordValue value);

// The condition block whose '{' has just been taken, up to and with its
// '}', when it is of that shape: leaves everything as the plain road leaves
// it before the step after the '}', as FusedCondition does.
bool FusedWordCondition(double& sign);
