// Arithmetic, logic and number-type words.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "core/driver.h"
#include "core/engines.h"
#include "core/flow.h"
#include "core/fused_words.h"
#include "core/scanner.h"
#include "core/state.h"
#include "core/words.h"
#include "platform/clock.h"
#include "words/families.h"

namespace {
// ---- family A: functions of one number -----------------------------------
Flow EngineFunction(int code) {
  // NumberArgument leaves the argument in core.num and the engine then works on that register in
  // place, so the argument has to be read first. The fault check stands before SetNumber so that a
  // failed call does not go on as a value.
  NumberArgument();
  NumericEngine(code, core.num, ArgRecord());
  CheckEngineFault();
  SetNumber(core.num);
  return ValueProduced();
}

Flow ABS() { return EngineFunction(kNumAbs); }
Flow ATAN() { return EngineFunction(kNumAtan); }
Flow COS() { return EngineFunction(kNumCos); }
Flow SIN() { return EngineFunction(kNumSin); }
Flow TAN() { return EngineFunction(kNumTan); }
Flow INT() { return EngineFunction(kNumInt); }
Flow FRAC() { return EngineFunction(kNumFrac); }
Flow SIGN() { return EngineFunction(kNumSign); }

Flow LOG() {
  // Written as a negated comparison so that NaN is refused along with zero and the negatives; a
  // plain <= 0.0 would let NaN through.
  if (!(NumberArgument() > 0.0)) Fail("LOG argument <= 0");
  NumericEngine(kNumLog, core.num, ArgRecord());
  CheckEngineFault();
  SetNumber(core.num);
  return ValueProduced();
}

Flow SQR() {
  if (NumberArgument() < 0.0) Fail("SQR argument < 0");
  NumericEngine(kNumSqr, core.num, ArgRecord());
  CheckEngineFault();
  SetNumber(core.num);
  return ValueProduced();
}

Flow TRUNC() {
  SetNumber(std::trunc(NumberArgument()));
  return ValueProduced();
}

Flow EXP() {
  double x = NumberArgument();
  // e to the power 88.02969 is about 1.7E38, far below what a double holds, so this bound is the
  // language's own limit. Large negative arguments need no test: they just approach 0.
  if (x > 88.02969) Fail("EXP argument > 88.02969");
  SetNumber(std::exp(x));
  return ValueProduced();
}

// ---- family B: rounding and random numbers ---------------------------------
// Counts the plain number items at the end of the current argument record.
int TrailingNumbers(int wanted) {
  // A number item is eight value bytes followed by its tag, nine in all, so the record can only be
  // walked from its end. The count stops at `wanted` or at the first other tag.
  const std::string& rec = ArgRecord();
  int n = 0;
  size_t p = rec.size();
  while (n < wanted && p >= 9 && static_cast<unsigned char>(rec[p - 1]) == kTagNumber) {
    p -= 9;
    n++;
  }
  return n;
}

Flow ROUND() {
  // The record is looked at only once Argument has succeeded. Both numbers must be the last two
  // items, since the engine is handed the whole record.
  if (!Argument() || TrailingNumbers(2) < 2) Fail("Argument error");
  NumericEngine(kNumRound, core.num, ArgRecord());
  CheckEngineFault();
  SetNumber(core.num);
  return ValueProduced();
}

// The generator: a 64-bit xorshift-multiply sequence; RND's single-argument
// form follows the old BASIC convention (negative reseeds with the argument,
// 0 repeats the last value, positive gives the next).
uint64_t& rngState = interp.random.state;
double& rngLast = interp.random.last;

void Reseed(int64_t seed) {
  // Unsigned arithmetic wraps, so negative seeds are as good as positive ones.
  rngState = static_cast<uint64_t>(seed) * 0x9E3779B97F4A7C15ULL + 0x2545F4914F6CDD1DULL;
  // The shifts and exclusive-ors turn zero into zero, so a zero state would repeat forever.
  if (rngState == 0) rngState = 1;
}

double NextRandom() {
  rngState ^= rngState >> 12;
  rngState ^= rngState << 25;
  rngState ^= rngState >> 27;
  uint64_t r = rngState * 0x2545F4914F6CDD1DULL;
  // The upper 53 bits divided by 2^53 fit a double exactly and give a value from 0 up to, but not
  // including, 1. The product itself is not fed back into the state.
  rngLast = static_cast<double>(r >> 11) * (1.0 / 9007199254740992.0);
  return rngLast;
}

double RandomValue() {
  if (PeekChar() != '(') return NextRandom();
  Argument();
  int n = TrailingNumbers(2);
  double hi = 0.0, lo = 0.0;
  const std::string& rec = ArgRecord();
  if (n == 0) Fail("Argument error");
  // The last item starts nine bytes before the end; memcpy is used because a double inside a
  // string may lie at an unaligned address.
  std::memcpy(&hi, rec.data() + rec.size() - 9, 8);
  if (n == 1) {
    if (hi < 0) {
      // fmod brings a large argument into the range of int64_t before the cast. The cast drops the
      // fraction, so -3.2 and -3.7 both seed with -3.
      Reseed(static_cast<int64_t>(std::fmod(hi, 9.0e15)));
      return NextRandom();
    }
    // The state does not advance here. After a two-number call the repeated value is the raw
    // fraction, not the scaled result.
    if (hi == 0) return rngLast;
    return NextRandom();
  }
  std::memcpy(&lo, rec.data() + rec.size() - 18, 8);
  // With (1, 6) a fraction of 0.5 gives 1 + 0.5 * 6 = 4. Results run from lo to just under hi + 1,
  // which lets RNDINT reach hi after rounding down.
  return lo + NextRandom() * (hi - lo + 1.0);
}

Flow RND() {
  SetNumber(RandomValue());
  return ValueProduced();
}

Flow RNDINT() {
  // Saved first, because reading the argument moves the shared scanner on.
  const int suffix = scan.suffix;
  // Rounding down, not toward zero, keeps negative ranges even: (-3, -1) yields values from -3 to
  // just under 0, and truncation would turn -0.5 into 0.
  double v = std::floor(RandomValue());
  if (suffix == 2) {
    core.str.assign(1, CharacterOfCode(v));
    core.vtype = kTypeString;
  } else {
    SetNumber(v);
  }
  return ValueProduced();
}

Flow SRND() {
  // Blanks are looked at, not taken: the line may end right after the word.
  int p = scan.pos;
  while (p < static_cast<int>(scan.text.size()) && static_cast<unsigned char>(scan.text[p]) == ' ') p++;
  // The end of the text reads as 0, so it falls under the same test as a control character: no
  // seed was given.
  int c = p < static_cast<int>(scan.text.size()) ? static_cast<unsigned char>(scan.text[p]) : 0;
  if (c < 33) {
    Reseed(static_cast<int64_t>(ClockSecondsSinceMidnight() * 100.0));
  } else {
    Reseed(Round16(NumberArgument()));
  }
  return Flow::Next;
}

// ---- family C and D: logic words and MOD -----------------------------------
enum LogicOp { kAnd, kEqv, kImp, kOr, kXor, kMod };

int32_t LogicNumber(LogicOp op, int32_t a, int32_t b) {
  switch (op) {
    case kAnd: return a & b;
    case kEqv: return ~(a ^ b);
    // A result bit is 0 only where a has 1 and b has 0: 12 IMP 10 gives -5.
    case kImp: return ~a | b;
    case kOr: return a | b;
    case kXor: return a ^ b;
    case kMod:
      if (b == 0) Fail("Division by zero");
      // Widened because the lowest 32-bit number % -1 overflows in 32 bits. The remainder takes
      // the sign of a: -7 MOD 3 is -1.
      return static_cast<int32_t>(static_cast<int64_t>(a) % b);
  }
  return 0;
}

// Indexed by LogicOp, so the order must stay that of the enum.
constexpr int kLogicStringCode[] = {kStrAnd, kStrEqv, kStrImp, kStrOr, kStrXor, kStrMod};

Flow Infix(LogicOp op) {
  const int suffix = scan.suffix;
  OperatorStart();
  const bool hasNum = core.vtype & kTypeNumber, hasStr = core.vtype & kTypeString;
  const int code = kLogicStringCode[op];
  auto numeric = [op] {
    // The left operand waits in core.acc and the right one is in core.num; the result replaces the
    // left one for OperatorEnd.
    core.acc = static_cast<double>(LogicNumber(op, Round32(core.acc), Round32(core.num)));
  };
  if (suffix == 1) {
    if (hasNum) numeric();
  } else if (suffix == 2) {
    if (hasStr) {
      StringEngine(code, core.accStr, core.str, core.num);
      CheckEngineFault();
    } else if (op == kMod) {
      StringNumberEngine(kStrNumMod, core.accStr, core.str, core.num);
      CheckEngineFault();
    } else {
      // a number becomes a string of the accumulator's length of that byte
      std::string bytes(core.accStr.size(), static_cast<char>(Round16(core.num) & 0xFF));
      // Only the low byte counts: 321 becomes 65, and a three-character accumulator meets "AAA".
      StringEngine(code, *core.accStr.Edit(), bytes, core.num);
      CheckEngineFault();
    }
  } else {
    // Without a suffix a value may carry a string and a number at once, so both halves are worked.
    // The string half goes first, and its fault is checked before the numbers change.
    if (hasStr) StringEngine(code, core.accStr, core.str, core.num);
    CheckEngineFault();
    if (hasNum) numeric();
  }
  OperatorEnd();
  return ValueProduced();
}

Flow AND() { return Infix(kAnd); }
Flow EQV() { return Infix(kEqv); }
Flow IMP() { return Infix(kImp); }
Flow OR() { return Infix(kOr); }
Flow XOR() { return Infix(kXor); }
Flow MOD() { return Infix(kMod); }

Flow NOT() {
  const int suffix = scan.suffix;
  NextTerm();
  // Suffix 1 leaves the string half alone and suffix 2 the number half; with neither, both are
  // inverted. NOT 5 is -6.
  if (suffix != 1 && (core.vtype & kTypeString)) StringEngine(kStrNot, core.accStr, core.str, core.num);
  CheckEngineFault();
  if (suffix != 2 && (core.vtype & kTypeNumber)) core.num = static_cast<double>(~Round32(core.num));
  return ValueProduced();
}

// ---- family E: number-type words -------------------------------------------
template <typename T>
std::string Image(T v) {
  // The bytes are copied in the machine's memory order, so a string made here reads back through
  // Decode only under the same order.
  std::string s(sizeof(T), '\0');
  std::memcpy(s.data(), &v, sizeof(T));
  return s;
}

// Nothing here checks the length; NumberTypeWord compares it with kSize before decoding.
template <typename T>
T Decode(std::string_view s) {
  T v;
  std::memcpy(&v, s.data(), sizeof(T));
  return v;
}

enum NumberType { kShort, kLong, kSingle, kDouble };

Flow NumberTypeWord(NumberType type) {
  const int suffix = scan.suffix;
  // Indexed by NumberType: two bytes for kShort up to eight for kDouble.
  static constexpr size_t kSize[] = {2, 4, 4, 8};
  if (suffix == 2) {
    double v = NumberArgument();
    switch (type) {
      case kShort: core.str = Image(Round16(v)); break;
      case kLong: core.str = Image(Round32(v)); break;
      case kSingle: core.str = Image(static_cast<float>(v)); break;
      case kDouble: core.str = Image(v); break;
    }
    core.vtype = kTypeString;
    return ValueProduced();
  }
  LastValueOfArgument(Argument());
  // An exact comparison, so a value that carries both a string and a number is taken as a number
  // below.
  if (core.vtype == kTypeString) {
    if (core.str.size() != kSize[type]) Fail("Argument error");
    double v = 0;
    switch (type) {
      case kShort: v = Decode<int16_t>(core.str); break;
      case kLong: v = Decode<int32_t>(core.str); break;
      case kSingle: v = Decode<float>(core.str); break;
      case kDouble: v = Decode<double>(core.str); break;
    }
    SetNumber(v);
  } else if (core.vtype & kTypeNumber) {
    double v = core.num;
    if (type == kShort) v = Round16(v);
    if (type == kLong) v = Round32(v);
    SetNumber(v);
  } else {
    Fail("Argument error");
  }
  return ValueProduced();
}

Flow SHORT() { return NumberTypeWord(kShort); }
Flow LONG() { return NumberTypeWord(kLong); }
Flow SINGLE() { return NumberTypeWord(kSingle); }
Flow DOUBLE() { return NumberTypeWord(kDouble); }
}  // namespace

constexpr WordEntry kArithWords[] = {
    {"ABS", ABS}, {"ATAN", ATAN}, {"COS", COS}, {"SIN", SIN}, {"TAN", TAN}, {"LOG", LOG},
    {"SQR", SQR}, {"INT", INT}, {"TRUNC", TRUNC}, {"FRAC", FRAC}, {"SIGN", SIGN}, {"EXP", EXP},
    {"ROUND", ROUND}, {"RND", RND}, {"RNDINT", RNDINT}, {"SRND", SRND}, {"AND", AND}, {"OR", OR},
    {"XOR", XOR}, {"EQV", EQV}, {"IMP", IMP}, {"NOT", NOT}, {"MOD", MOD}, {"SHORT", SHORT},
    {"LONG", LONG}, {"SINGLE", SINGLE}, {"DOUBLE", DOUBLE},
};

WordFamily ArithWords() { return kArithWords; }

namespace {
// The functions of one number through the engine, with no fault waiting
// (the plain road's engine call would clear it) and none they can make.
template <int kCode>
bool EngineValue(double x, double& value) {
  if (LastEngineFault() != EngineFault::kNone) return false;
  static std::string unused;
  // The engine overwrites x, which is this function's own copy; the caller's value is set only
  // after the call.
  NumericEngine(kCode, x, unused);
  value = x;
  return true;
}

bool TruncValue(double x, double& value) {
  value = std::trunc(x);
  return true;
}
}  // namespace

void InstallArithWordValues() {
  // The names must match those in kArithWords. LOG, SQR and EXP, which refuse some arguments, have
  // no entry here.
  SetWordValue("ABS", EngineValue<kNumAbs>);
  SetWordValue("INT", EngineValue<kNumInt>);
  SetWordValue("FRAC", EngineValue<kNumFrac>);
  SetWordValue("SIGN", EngineValue<kNumSign>);
  SetWordValue("TRUNC", TruncValue);
}
