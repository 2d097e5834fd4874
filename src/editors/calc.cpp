// The calculator field: the numeric register edited digit by digit in a
// fixed layout at the cursor (sign, integer positions, point, fraction
// positions), with ten operations on the function keys whose operand is
// asked on row 24.
#include <cmath>
#include <cstdint>
#include <string>

#include "core/numtext.h"
#include "core/output.h"
#include "core/state.h"
#include "editors/editors.h"
#include "editors/field.h"
#include "editors/picture.h"
#include "platform/console.h"
#include "platform/frontend.h"
#include "platform/keys.h"

namespace {

// Edits a number as fixed-layout text rather than as a value: key handlers change characters in
// the shared `calc` state and redraw the field. Run fills `calc` from core.num, then loops: place
// the cursor, read a key, let HandleKey pick a digit, an operation or a table entry. The text
// becomes a number again when an operation needs its left operand and when Enter is accepted, so a
// result is cut to the positions shown before it is used further. core.num stays untouched until
// that Enter, which is what lets Undo and Esc bring the old value back.
constexpr int kPromptRow = 24;     // operand prompts, messages and "Insert"
constexpr int kMessageCol = 8;
constexpr double kMessageSeconds = 2.5;
// Far below the point where exp of a double overflows (about 709), so it is this limit that
// refuses a number, not the arithmetic.
constexpr double kExpLimit = 88.02969;
constexpr char kInsertMark[] = "Insert";
const std::string kOperationMenu =
    "  +       -       *       /       \\      mod      ^      root    logn    exp   ";

// The order is that of the function keys, since OperationOfKey turns F1 into 1 and so on. The
// values also index kOperationNames, and the comparisons with kRoot and kLogn rely on root, logn
// and exp coming last.
enum Operation { kPlus = 1, kMinus, kTimes, kDivide, kIntDivide, kModulo, kPower, kRoot, kLogn, kExp };
const char* const kOperationNames[] = {"",      "plus",  "minus", "times", "divide by", "intdivide by",
                                       "modulo", "power", "root",  "logn",  "exp"};

// With 3 integer and 2 fraction positions the field has 7 characters: index 0 the sign, 1 to 3 the
// integers, 4 the point, 5 and 6 the fraction. SetFieldValue fixes this width and the editing keys
// overwrite characters without changing it.
struct Calculator {
  std::string field;       // sign position, integer positions, ".", fraction positions
  int integers = 0, fractions = 0;
  FieldOrigin origin;
  // Chooses which of the two cursors below is in use; the other keeps its last position.
  bool inFraction = false;
  int intCursor = 1;       // 1..integers
  int fracCursor = 1;      // 1..fractions
  bool insert = false;
  bool menuShown = false;
  bool overflowed = false; // the value does not fit: the field begins with "%"
  // Stands in for the text while the value overflows, because the characters then no longer spell
  // the number.
  double shownValue = 0;   // the value last set into the field
  bool done = false;
  int result = 0;
  // Points to a local object of Run, so it is valid only while Run is active.
  TranscriptPause* transcript = nullptr;
};
Calculator calc;

void Beep() { ConBell(); }

// ---- the field ----------------------------------------------------------------

char& IntAt(int k) { return calc.field[static_cast<size_t>(k)]; }
// Skips the sign, the integers and the point: with 3 integer positions, fraction digit 1 is at
// index 5.
char& FracAt(int k) { return calc.field[static_cast<size_t>(calc.integers + 1 + k)]; }
int FieldWidth() { return static_cast<int>(calc.field.size()); }

void DrawField() {
  for (int i = 0; i < FieldWidth(); ++i)
    FieldPut(calc.origin, i + 1, static_cast<unsigned char>(calc.field[static_cast<size_t>(i)]));
}

// A field is one unbroken run of cells, so the rows of its first and last positions are enough to
// decide. Callers use this after clearing a row, to redraw field cells that were blanked with it.
bool FieldTouchesRow(int row) {
  int first, last, col;
  FieldPlace(calc.origin, 1, first, col);
  FieldPlace(calc.origin, FieldWidth(), last, col);
  return first <= row && row <= last;
}

// The index into the text counts from 0 and screen positions from 1, hence the extra 1.
void PlaceCursor() {
  const int index = calc.inFraction ? calc.integers + 1 + calc.fracCursor : calc.intCursor;
  FieldCursor(calc.origin, index + 1);
}

// The first position of the significant integer digits; integers + 1 when
// there are none (the last position then shows "0").
int FirstSignificant() {
  for (int k = 1; k <= calc.integers; ++k)
    if (IntAt(k) >= '1' && IntAt(k) <= '9') return k;
  return calc.integers + 1;
}
int DigitCount() { return calc.integers + 1 - FirstSignificant(); }
// False on the blank left of the digits and on a lone "0", which is why Delete and Left beep
// there.
bool OnSignificant(int k) { return k >= 1 && k >= FirstSignificant() && k <= calc.integers; }

// The integer part keeps one shape whatever was typed: blanks, then the
// significant digits (zeros in front of them become blanks), or a lone "0".
// The cursor stays within the digits and the blank just left of them.
void TidyIntegers() {
  if (calc.integers == 0 || calc.overflowed) return;
  const int first = FirstSignificant();
  for (int k = 1; k < first && k <= calc.integers; ++k) IntAt(k) = ' ';
  // The "0" placed here is not a significant digit, so the count below is still 0 and the cursor
  // goes to the last position.
  if (first > calc.integers) IntAt(calc.integers) = '0';
  const int count = DigitCount();
  // With 5 positions holding "   70" the count is 2 and the lowest cursor is 3, the blank before
  // the 7. With all 5 filled there is no such blank and the limit is 1.
  const int lowest = count == 0 ? calc.integers : (calc.integers - count > 1 ? calc.integers - count : 1);
  if (calc.intCursor < lowest) calc.intCursor = lowest;
}

// Formats the value with a trailing sign and then moves that sign to the front: with 3 and 2
// positions, a body of "  4.50-" becomes the field "-  4.50". Needs calc.origin and both sizes set
// beforehand, because it ends by drawing.
void SetFieldValue(double v) {
  const int I = calc.integers, F = calc.fractions;
  const size_t bodyWidth = static_cast<size_t>(I + (F > 0 ? F + 1 : 0));
  // Without integer positions the picture gets one, dropped again below.
  std::string picture(static_cast<size_t>(I > 0 ? I : 1), '#');
  if (F > 0) picture += "." + std::string(static_cast<size_t>(F), '#');
  picture += '+';
  std::string body = FormatPicture(v, picture);
  char sign = ' ';
  if (!body.empty() && (body.back() == '+' || body.back() == '-')) {
    if (body.back() == '-') sign = '-';
    body.pop_back();
  }
  bool overflowed = !body.empty() && body[0] == '%';
  if (I == 0 && !body.empty()) {
    // The extra integer position may hold only a blank or 0. For 3.5 it holds 3, which has no
    // place in the field, so the value counts as overflowed.
    if (body[0] != ' ' && body[0] != '0') overflowed = true;
    body.erase(0, 1);
  }
  // Padding or cutting on the left keeps the width constant, which the index arithmetic of IntAt
  // and FracAt depends on, and keeps the fraction aligned.
  if (body.size() < bodyWidth) body.insert(0, bodyWidth - body.size(), ' ');
  if (body.size() > bodyWidth) body.erase(0, body.size() - bodyWidth);
  if (overflowed) {
    // The field begins with "%", the sign just after it.
    if (!body.empty()) body[0] = sign;
    calc.field = "%" + body;
  } else {
    calc.field = std::string(1, sign) + body;
  }
  calc.overflowed = overflowed;
  calc.shownValue = v;
  TidyIntegers();
  DrawField();
}

// Drops the blanks between sign and digits, so "- 12.50" is converted as "-12.50". The result has
// the precision of the field, not that of the value once set into it.
double FieldValue() {
  if (calc.overflowed) return calc.shownValue;
  std::string text = calc.field[0] == '-' ? "-" : "";
  for (size_t i = 1; i < calc.field.size(); ++i)
    if (calc.field[i] != ' ') text.push_back(calc.field[i]);
  return ConvertNumberBuffer(text);
}

// Starts on the last integer position, where inserted digits push the earlier ones left, or on the
// first fraction digit when there are no integer positions.
void ToStart() {
  calc.inFraction = calc.integers == 0;
  calc.intCursor = calc.integers > 0 ? calc.integers : 1;
  calc.fracCursor = 1;
}

// ---- row 24 and row 25 ----------------------------------------------------------

void ShowInsertMark() {
  if (calc.insert) PutText(kPromptRow, 1, kInsertMark);
}

void SetInsert(bool on) {
  if (calc.insert == on) return;
  calc.insert = on;
  if (on) {
    ShowInsertMark();
  } else {
    ClearCells(kPromptRow, 1, 6);
    // The mark shares the row with whatever part of the field runs through it, so clearing the
    // mark may have blanked field cells.
    if (FieldTouchesRow(kPromptRow)) DrawField();
  }
}

void ClearPromptRow() {
  ClearCells(kPromptRow, 1, kScreenCols);
  if (FieldTouchesRow(kPromptRow)) DrawField();
}

void ToggleMenu() {
  if (calc.menuShown) {
    ClearCells(kMenuRow, 1, kScreenCols - 1);
    if (FieldTouchesRow(kMenuRow)) DrawField();
  } else {
    // The menu has its own colours; the previous ones must return because later drawing uses the
    // current colours. The cursor need not be restored, since Run places it before the next key.
    const int fg = ConForeground(), bg = ConBackground();
    ConSetColors(7, 0);
    ConSetCursor(kMenuRow, 1);
    ShowFKeyMenu(kOperationMenu);
    ConSetColors(fg, bg);
  }
  calc.menuShown = !calc.menuShown;
}

// The message at the cursor for 2.5 seconds; then the row is cleared from
// where the refused number began (`typedFrom`, a column of the same row).
// The transcript gets the row as it was shown, or the message alone.
void ShowError(const char* message, int typedFrom, bool wholeRow = true) {
  Beep();
  const int row = ConCursorRow(), col = ConCursorCol();
  PutText(row, col, message);
  const std::string_view text(message);
  // Must come before the clearing below, as the row is read back from the screen.
  calc.transcript->Line(wholeRow ? RowText(row, 1, col + static_cast<int>(text.size()) - 1) : text);
  Pause(kMessageSeconds);
  ClearCells(row, typedFrom, kScreenCols);
  ConSetCursor(row, typedFrom);
}

// For faults found outside a prompt dialogue. The transcript gets the message alone, without the
// rest of the row.
void ShowOuterError(const char* message) {
  ConSetCursor(kPromptRow, kMessageCol);
  ShowError(message, kMessageCol, false);
}

void PrintAtCursor(std::string_view text) {
  const int row = ConCursorRow(), col = ConCursorCol();
  PutText(row, col, text);
  ConSetCursor(row, col + static_cast<int>(text.size()));
}

// A number typed on row 24 at the cursor; false when the line was left empty.
bool ReadNumber(double& value, int& typedFrom) {
  // Taken before the input moves the cursor, so that ShowError can wipe a refused number and leave
  // the prompt. After "root >" it is column 7.
  typedFrom = ConCursorCol();
  const std::string line = ConLineInput();
  size_t pos = 0;
  value = ReadNumberLenient(line, pos);
  return !line.empty();
}

// ---- the operations -------------------------------------------------------------

// The n-th root of a >= 0 by bisection. The bracket starts at max(a, 1) and
// doubles until it holds the root, so roots above a (orders below 1) and
// roots above a below 1 (orders above 1) are found; the halving runs until
// the bounds meet, the closer bound being the root.
double Root(double a, double n) {
  // The caller must have made sure that a is not negative and n is above 0: the search relies on
  // the power growing with its base.
  if (a == 0) return 0;
  double low = 0, high = a > 1 ? a : 1;
  // For a = 4 and n = 0.5 the bound goes 4, 8, 16 and stops, as 16 to the power 0.5 is 4. If
  // doubling reaches infinity, that is returned and ResultFault reports it as too large.
  while (std::pow(high, n) < a) {
    high *= 2;
    if (!std::isfinite(high)) return high;
  }
  for (int step = 0; step < 4000; ++step) {
    const double mid = low + (high - low) / 2;
    // The midpoint equals a bound once no double lies between the two; this is the normal end, the
    // step count merely caps the loop.
    if (mid <= low || mid >= high) break;
    if (std::pow(mid, n) - a < 0) low = mid;
    else high = mid;
  }
  return std::fabs(std::pow(low, n) - a) < std::fabs(std::pow(high, n) - a) ? low : high;
}

// Catches what the arithmetic lets through: -8 to the power 0.5 is not a number, and 0 to the
// power -1 is infinite.
const char* ResultFault(double r) {
  if (std::isnan(r)) return "result is not a number";
  if (std::isinf(r)) return "result too large";
  return nullptr;
}

// The operand computed by an operation started at an operand prompt.
bool NestedOperand(int op, double& operand) {
  PrintAtCursor(std::string(kOperationNames[op]) + " >");
  for (;;) {
    double v;
    int from;
    if (!ReadNumber(v, from)) return false;
    if (op == kRoot) {
      if (v < 0) {
        ShowError("number must be >= 0.0", from);
        continue;
      }
      PrintAtCursor(" order >");
      // An inner loop of its own, so that a refused order is asked again while the number v
      // already entered is kept.
      for (;;) {
        double order;
        int orderFrom;
        if (!ReadNumber(order, orderFrom)) return false;
        if (!(order > 0)) {
          ShowError("order must be > 0.0", orderFrom);
          continue;
        }
        operand = Root(v, order);
        if (const char* fault = ResultFault(operand)) {
          ShowError(fault, orderFrom);
          continue;
        }
        return true;
      }
    }
    if (op == kLogn) {
      if (!(v > 0)) {
        ShowError("number must be >= 0.0", from);
        continue;
      }
      operand = std::log(v);
      return true;
    }
    // Written as a negation so that a value that is not a number is refused too.
    if (!(v <= kExpLimit)) {
      ShowError("exp of a number greater than 88.02969 illegal", from);
      continue;
    }
    operand = std::exp(v);
    return true;
  }
}

// Relies on the codes of F1 to F10, and of their shifted forms, being consecutive: kKeyF1 + 7
// gives 8, which is kRoot.
int OperationOfKey(int key) {
  if (key >= kKeyF1 && key <= kKeyF10) return key - kKeyF1 + 1;
  if (key >= kKeyShiftF1 && key <= kKeyShiftF1 + 9) return key - kKeyShiftF1 + 1;
  return 0;
}

bool StartsNumber(int key) {
  return key == '+' || key == '-' || key == '.' || (key >= '0' && key <= '9');
}

// Asks the operand of `op` on row 24; false when none was given.
bool AskOperand(int op, double& operand) {
  ConSetCursor(kPromptRow, 1);
  PrintAtCursor(std::string(kOperationNames[op]) + " >");
  // The key is looked at before it is taken, because a number must reach the line input whole.
  // Enter alone starts nothing here and is refused with a beep.
  for (;;) {
    const int key = KeyWait();
    const int nested = OperationOfKey(key);
    if (nested >= kRoot) {
      // Takes the function key out of the queue, or the number input that follows would meet it.
      KeyRead();
      return NestedOperand(nested, operand);
    }
    if (StartsNumber(key)) {
      // The key stays waiting: it becomes the first character of the line.
      double v;
      int from;
      if (!ReadNumber(v, from)) return false;
      operand = v;
      return true;
    }
    // Without this the next pass would see the same refused key again; the flush also drops keys
    // typed ahead.
    KeyRead();
    Beep();
    KeyFlush();
  }
}

bool ToInteger(double v, int32_t& out) {
  int32_t r;
  if (!ToInt32(v, r)) return false;
  out = r;
  return true;
}

// Reads the left operand from the field, obtains the right one where the operation has two, and
// replaces the field only when no fault was found. After a fault the old value is still the one
// being edited.
void Operate(int op) {
  const double x = FieldValue();
  ClearPromptRow();
  double y = 0;
  // Refused before the order is asked, since no order could make the root valid.
  if (op == kRoot && x < 0) {
    ShowOuterError("number must be >= 0.0");
  } else if (op < kLogn) {
    const bool given = AskOperand(op, y);
    // The answered prompt is copied to the transcript first, because the next line wipes it.
    calc.transcript->Line(RowText(kPromptRow, 1, kScreenCols));
    ClearPromptRow();
    if (given) {
      const char* fault = nullptr;
      double r = 0;
      int32_t a = 0, b = 0;
      switch (op) {
        case kPlus: r = x + y; break;
        case kMinus: r = x - y; break;
        case kTimes: r = x * y; break;
        case kDivide:
          if (y == 0) fault = "Division by zero";
          else r = x / y;
          break;
        case kIntDivide:
        case kModulo:
          // Both operands must fit 32 bits. The division is done in 64 bits because -2147483648
          // divided by -1 gives 2147483648, which 32 bits cannot hold. Division truncates toward
          // zero and the remainder takes the sign of x: -7 and 2 give -3 and -1.
          if (!ToInteger(x, a) || !ToInteger(y, b)) fault = "Overflow";
          else if (b == 0) fault = "Division by zero";
          else if (op == kIntDivide) r = static_cast<double>(static_cast<int64_t>(a) / b);
          else r = static_cast<double>(static_cast<int64_t>(a) % b);
          break;
        case kPower: r = std::pow(x, y); break;
        case kRoot:
          if (!(y > 0)) fault = "order must be > 0.0";
          else r = Root(x, y);
          break;
      }
      if (!fault) fault = ResultFault(r);
      if (fault) ShowOuterError(fault);
      else SetFieldValue(r);
    }
  } else if (op == kLogn) {
    if (x > 0) SetFieldValue(std::log(x));
    else ShowOuterError("logn of negative illegal");
  } else {
    if (x <= kExpLimit) SetFieldValue(std::exp(x));
    else ShowOuterError("exp of a number greater than 88.02969 illegal");
  }
  // Clearing the prompt row also removed the insert mark, though insert mode itself is still on.
  ShowInsertMark();
}

// ---- the keys -------------------------------------------------------------------

int LastFractionDigit() {
  for (int k = calc.fractions; k >= 1; --k)
    if (FracAt(k) != '0') return k;
  return 0;
}
// Gives the place after the last nonzero digit, held within the field: "2500" gives 3, "0000"
// gives 1 and "1234" gives 4.
int AfterFractionDigits() {
  const int k = LastFractionDigit() + 1;
  return k > calc.fractions ? calc.fractions : k;
}

void EnterFraction(int k) {
  calc.inFraction = true;
  calc.fracCursor = k;
}
void EnterIntegers(int k) {
  calc.inFraction = false;
  calc.intCursor = k;
}

void TypeDigit(char d) {
  if (!calc.inFraction) {
    const int c = calc.intCursor;
    if (calc.insert) {
      // Inserting shifts the digits up to the cursor left and leaves the cursor where it is: "
      // 12" with the cursor on 5 and a typed 3 becomes "  123". In a full field the leftmost digit
      // is lost.
      for (int k = 1; k < c; ++k) IntAt(k) = IntAt(k + 1);
      IntAt(c) = d;
    } else {
      IntAt(c) = d;
      // Overtyping the last integer position moves on into the fraction, so digits can be typed
      // across the point.
      if (c == calc.integers) {
        Beep();
        if (calc.fractions > 0) EnterFraction(1);
      } else {
        calc.intCursor++;
      }
    }
    TidyIntegers();
  } else {
    const int c = calc.fracCursor;
    if (calc.insert) {
      // Runs from the right end so that no digit is overwritten before it is copied; the last one
      // drops out. "2500" with 7 inserted at 2 becomes "2750".
      for (int k = calc.fractions; k > c; --k) FracAt(k) = FracAt(k - 1);
      FracAt(c) = d;
      if (c < calc.fractions) calc.fracCursor++;
    } else {
      FracAt(c) = d;
      if (c == calc.fractions) Beep();
      else calc.fracCursor++;
    }
  }
  DrawField();
}

void Point() {
  if (calc.fractions == 0) return Beep();
  if (!calc.inFraction) {
    EnterFraction(1);
    // Fraction digits are entered left to right by overtyping, unlike the integers that come in
    // from the right.
    SetInsert(false);
  } else if (calc.integers > 0) {
    EnterIntegers(calc.integers);
  } else {
    Beep();
  }
}

void Sign(char sign) {
  // In an overflowed field the first character is the "%" mark, which a sign would destroy.
  if (calc.overflowed) return Beep();
  calc.field[0] = sign;
  DrawField();
}
// A positive sign is stored as a blank, the same form SetFieldValue produces.
void Plus() { Sign(' '); }
void Minus() { Sign('-'); }

void Left() {
  if (calc.inFraction) {
    if (calc.fracCursor > 1) calc.fracCursor--;
    else if (calc.integers > 0) EnterIntegers(calc.integers);
    else Beep();
    return;
  }
  // One step onto the blank before the digits is allowed, so that a digit can be typed in front;
  // from that blank the key beeps.
  if (OnSignificant(calc.intCursor) && calc.intCursor > 1) calc.intCursor--;
  else Beep();
}

void Right() {
  if (calc.inFraction) {
    if (calc.fracCursor < calc.fractions) calc.fracCursor++;
    else Beep();
    return;
  }
  if (calc.intCursor < calc.integers) calc.intCursor++;
  else if (calc.fractions > 0) EnterFraction(1);
  else Beep();
}

// Removes integer digit k: the characters left of it move one place right.
void RemoveIntegerDigit(int k) {
  for (int j = k; j > 1; --j) IntAt(j) = IntAt(j - 1);
  IntAt(1) = ' ';
  TidyIntegers();
}

void RemoveFractionDigit(int k) {
  for (int j = k; j < calc.fractions; ++j) FracAt(j) = FracAt(j + 1);
  FracAt(calc.fractions) = '0';
}

void Delete() {
  if (calc.inFraction) {
    RemoveFractionDigit(calc.fracCursor);
  } else if (OnSignificant(calc.intCursor)) {
    RemoveIntegerDigit(calc.intCursor);
  } else {
    return Beep();
  }
  DrawField();
}

void Backspace() {
  if (calc.inFraction) {
    if (calc.fracCursor == 1) return Beep();
    RemoveFractionDigit(--calc.fracCursor);
  } else if (OnSignificant(calc.intCursor - 1)) {
    // The cursor stays put, because the digits left of the gap move right to close it; in the
    // fraction it steps back instead.
    RemoveIntegerDigit(calc.intCursor - 1);
  } else {
    return Beep();
  }
  DrawField();
}

void DeleteToEnd() {
  if (calc.inFraction) {
    for (int k = calc.fracCursor; k <= calc.fractions; ++k) FracAt(k) = '0';
  } else {
    // n positions from the cursor to the end are dropped and the rest moves right by n: "12345"
    // with the cursor on 4 has n = 2 and becomes "  123".
    const int n = calc.integers - calc.intCursor + 1;
    for (int k = calc.integers; k > n; --k) IntAt(k) = IntAt(k - n);
    for (int k = n; k >= 1; --k) IntAt(k) = ' ';
    TidyIntegers();
  }
  DrawField();
}

void Home() {
  SetInsert(true);
  if (calc.integers > 0) EnterIntegers(calc.integers);
  else EnterFraction(1);
}

void End() {
  // Without fraction positions there is at least one integer position, as Run replaces a field
  // with neither by the default sizes.
  if (calc.fractions == 0) return EnterIntegers(calc.integers);
  EnterFraction(AfterFractionDigits());
  SetInsert(false);
}

void ToggleInsert() { SetInsert(!calc.insert); }

void WordLeft() {
  if (calc.inFraction) return EnterFraction(1);
  const int first = FirstSignificant();
  calc.intCursor = first > calc.integers ? calc.integers : first;
}

void WordRight() {
  if (calc.inFraction) return EnterFraction(AfterFractionDigits());
  calc.intCursor = calc.integers;
}

// Goes back to the value from before the editing, so results of operations are dropped as well as
// typed digits.
void Undo() {
  SetFieldValue(core.num);
  ToStart();
}

// Also ends an overflow, since 0 fits the field.
void Zero() { SetFieldValue(0); }

void Accept() {
  calc.done = true;
  calc.result = kKeyEnter;
}

void Cancel() {
  calc.done = true;
  calc.result = 0;
}

struct KeyHandler {
  int key;
  void (*handle)();
};
// Digits and function keys are not listed, because HandleKey deals with them before it searches
// here.
constexpr KeyHandler kKeys[] = {
    {'.', Point},           {'+', Plus},           {'-', Minus},
    {kKeyLeft, Left},       {kKeyRight, Right},    {kKeyDel, Delete},
    {kKeyBackspace, Backspace}, {kKeyCtrlEnd, DeleteToEnd}, {kKeyHome, Home},
    {kKeyEnd, End},         {kKeyIns, ToggleInsert}, {kKeyCtrlLeft, WordLeft},
    {kKeyCtrlRight, WordRight}, {kKeyCtrlHome, Undo}, {kKeyCtrlZ, Zero},
    {kKeyCtrlT, ToggleMenu},   {kKeyEnter, Accept},   {kKeyEsc, Cancel},
};

void HandleKey(int key) {
  if (key >= '0' && key <= '9') return TypeDigit(static_cast<char>(key));
  if (const int op = OperationOfKey(key)) return Operate(op);
  for (const KeyHandler& h : kKeys) {
    if (h.key == key) return h.handle();
  }
  Beep();
}

int Run(int integers, int fractions, bool enter) {
  TranscriptPause transcript;
  if (integers <= 0 && fractions <= 0) {
    integers = kDefaultIntegerPositions;
    fractions = kDefaultFractionPositions;
  }
  // The state outlives a call, so it is reset to drop the cursor, modes and result of the previous
  // editing.
  calc = Calculator{};
  calc.transcript = &transcript;
  calc.integers = integers > 0 ? integers : 0;
  calc.fractions = fractions > 0 ? fractions : 0;
  // Must precede the first SetFieldValue, which draws from this origin.
  calc.origin = FieldAtCursor();
  SetFieldValue(core.num);
  ToStart();
  bool first = true;
  while (!calc.done) {
    PlaceCursor();
    const int key = KeyRead();
    // A function key as the first key does not clear the field, so an operation can start from the
    // old value.
    if (first && enter && StartsNumber(key)) {
      // A fresh entry: the digits typed come in from the right.
      SetFieldValue(0);
      ToStart();
      SetInsert(true);
    }
    first = false;
    HandleKey(key);
  }
  // The mark and the menu are removed while the field is still current, as both may redraw it.
  SetInsert(false);
  if (calc.menuShown) ToggleMenu();
  // An overflowed value cannot be accepted: Enter then ends like Esc, with the old value shown and
  // 0 returned.
  if (calc.result == kKeyEnter && calc.overflowed) {
    Beep();
    calc.result = 0;
  }
  // The register takes the number as displayed: with 2 fraction positions, a result of 1/3 shown
  // as 0.33 is stored as 0.33.
  if (calc.result == kKeyEnter) core.num = FieldValue();
  else SetFieldValue(core.num);
  FieldCursorAfter(calc.origin, FieldWidth(), static_cast<unsigned char>(calc.field.back()));
  transcript.Finish(calc.field);
  return calc.result;
}

}  // namespace

int CalcEdit(int integerPositions, int fractionPositions) {
  return Run(integerPositions, fractionPositions, false);
}
int CalcEnter(int integerPositions, int fractionPositions) {
  return Run(integerPositions, fractionPositions, true);
}
