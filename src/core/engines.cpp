#include "core/engines.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <string_view>

#include "core/numtext.h"
#include "platform/console.h"

namespace {

EngineState& engines = interp.engines;

constexpr size_t kNumberItemSize = 9;

void Fault(EngineFault f) { engines.fault = f; }

// True when a result of that many bytes may be built; otherwise records the fault.
bool Fits(uint64_t length) {
  if (length <= kMaxString) return true;
  Fault(EngineFault::kStringTooLong);
  return false;
}

uint64_t Times(uint64_t a, uint64_t b) {
  uint64_t r;
  return __builtin_mul_overflow(a, b, &r) ? UINT64_MAX : r;
}

unsigned char Byte(const std::string& s, size_t i) {
  return i < s.size() ? static_cast<unsigned char>(s[i]) : 0;
}

void SwapInScratch(std::string& target) { target.swap(engines.scratch); }

// ---- numeric engine ----------------------------------------------------------

// Takes the number item that ends the record's first `end` bytes.
bool TakeNumber(const std::string& record, size_t& end, double& out) {
  if (end < kNumberItemSize) return false;
  uint64_t bits = 0;
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(&bits, record.data() + end - kNumberItemSize, 8);
  } else {
    for (int i = 7; i >= 0; --i)
      bits = bits << 8 | static_cast<unsigned char>(record[end - kNumberItemSize + i]);
  }
  out = std::bit_cast<double>(bits);
  end -= kNumberItemSize;
  return true;
}

// The powers of ten of small exponents, each worked out once by the same
// call as any other, so that a rounding reads the very value it always did.
constexpr int kTenPowers = 64;
struct TenPowers {
  double at[2 * kTenPowers + 1];
  TenPowers() {
    for (int e = -kTenPowers; e <= kTenPowers; e++) at[e + kTenPowers] = std::pow(10.0, e);
  }
};

double PowerOfTen(int e) {
  static const TenPowers powers;
  if (e >= -kTenPowers && e <= kTenPowers) return powers.at[e + kTenPowers];
  return std::pow(10.0, e);
}

// Rounds x to n decimals with the half-way point at 0.45 of the last kept
// digit, a negative x rounding towards zero there.
double RoundDecimals(double x, int n) {
  if (!std::isfinite(x)) return x;
  double scale = 1;
  if (n < 0) {
    scale = PowerOfTen(-n);
    if (std::isinf(scale)) return std::copysign(0.0, x);
    x /= scale;
    n = 0;
  }
  double p = PowerOfTen(n);
  if (std::isinf(p)) return x * scale;  // far more decimals than a double holds
  double whole = std::trunc(x);
  double t = (x - whole) + 0.5 * PowerOfTen(-(n + 1));
  double k = RoundHalfEven(t * p);
  return (whole + k / p) * scale;
}

void OpRound(double& x, std::string& record) {
  size_t end = record.size();
  double a = 0, b = 0;
  bool haveB = TakeNumber(record, end, b);
  bool haveA = haveB && TakeNumber(record, end, a);
  record.resize(end);
  double value = x, digits = 0;
  if (haveA) {
    value = a;
    digits = b;
  } else if (haveB) {
    value = b;
  }
  int16_t n;
  if (!ToInt16(digits, n)) return Fault(EngineFault::kOverflow);
  x = RoundDecimals(value, n);
}

void OpFactorial(double& x, std::string&) {
  if (x == 0) {
    x = 1;
    return;
  }
  int32_t n;
  if (!ToInt32(x, n)) return Fault(EngineFault::kOverflow);
  double result = n;
  // Once the product is infinite it stays so: stop there.
  for (double f = n - 1.0; f >= 2 && std::isfinite(result); f -= 1) result *= f;
  x = result;
}

void ScreenCell(double& x, const std::string& record, bool attribute) {
  size_t end = record.size();
  double rowArg = 0, colArg = 0;
  TakeNumber(record, end, colArg);
  TakeNumber(record, end, rowArg);
  int16_t row, col;
  if (!ToInt16(rowArg, row) || !ToInt16(colArg, col)) return Fault(EngineFault::kOverflow);
  if (row < 1 || row > kScreenRows || col < 1 || col > kScreenCols) {
    x = 0;
    return;
  }
  int cell = ConReadCell(row, col);
  x = attribute ? (cell >> 8) & 0xFF : cell & 0xFF;
}

void OpAttribute(double& x, std::string& record) { ScreenCell(x, record, true); }
void OpCharacter(double& x, std::string& record) { ScreenCell(x, record, false); }
void OpAtan(double& x, std::string&) { x = std::atan(x); }
void OpCos(double& x, std::string&) { x = std::cos(x); }
void OpSin(double& x, std::string&) { x = std::sin(x); }
void OpTan(double& x, std::string&) { x = std::tan(x); }
// Degrees and radians use the constants to full double precision: the
// shorter 57.29577951309679 is wrong from its eleventh digit on.
constexpr double kPi = 3.141592653589793238462643383279502884;
void OpDegrees(double& x, std::string&) { x *= kPi / 180; }
void OpKilo(double& x, std::string&) { x *= 1024; }
void OpArcMinutes(double& x, std::string&) { x *= 0.0002908882086657216; }
void OpRadians(double& x, std::string&) { x *= 180 / kPi; }
void OpArcSeconds(double& x, std::string&) { x *= 4.84813681109536e-06; }
void OpCelsius(double& x, std::string&) { x = (x * 5 + (-160)) / 9; }
void OpFahrenheit(double& x, std::string&) { x = x * 9 / 5 + 32; }
void OpAbs(double& x, std::string&) { x = std::fabs(x); }
void OpFrac(double& x, std::string&) { x = x - std::trunc(x); }
void OpInt(double& x, std::string&) { x = std::floor(x); }
void OpLog(double& x, std::string&) { x = std::log(x); }
void OpSign(double& x, std::string&) {
  if (!std::isnan(x)) x = x > 0 ? 1 : x < 0 ? -1 : 0;
}
void OpSqr(double& x, std::string&) { x = std::sqrt(x); }

using NumericOp = void (*)(double&, std::string&);
constexpr int kNumericCodes = kNumericCodeCount;

constexpr auto MakeNumericTable() {
  struct Table { NumericOp op[kNumericCodes] = {}; } t;
  t.op[kNumRound] = OpRound;
  t.op[kNumFactorial] = OpFactorial;
  t.op[kNumAtan] = OpAtan;
  t.op[kNumCos] = OpCos;
  t.op[kNumSin] = OpSin;
  t.op[kNumTan] = OpTan;
  t.op[kNumDegrees] = OpDegrees;
  t.op[kNumKilo] = OpKilo;
  t.op[kNumArcMinutes] = OpArcMinutes;
  t.op[kNumRadians] = OpRadians;
  t.op[kNumArcSeconds] = OpArcSeconds;
  t.op[kNumCelsius] = OpCelsius;
  t.op[kNumFahrenheit] = OpFahrenheit;
  t.op[kNumAttribute] = OpAttribute;
  t.op[kNumCharacter] = OpCharacter;
  t.op[kNumAbs] = OpAbs;
  t.op[kNumFrac] = OpFrac;
  t.op[kNumInt] = OpInt;
  t.op[kNumLog] = OpLog;
  t.op[kNumSign] = OpSign;
  t.op[kNumSqr] = OpSqr;
  return t;
}
constexpr auto kNumericTable = MakeNumericTable();

// ---- string engine: byte-wise logic ----------------------------------------

using StringOp = void (*)(std::string& acc, std::string& val, double& num);

void OpComplement(std::string&, std::string& val, double&) {
  for (char& c : val) c = static_cast<char>(255 - static_cast<unsigned char>(c));
}

template <unsigned char (*F)(unsigned char, unsigned char)>
void ByteWise(std::string& acc, std::string& val, double&) {
  for (size_t i = 0; i < acc.size(); ++i)
    acc[i] = static_cast<char>(F(static_cast<unsigned char>(acc[i]), Byte(val, i)));
}

template <unsigned char (*F)(unsigned char, unsigned char)>
void ByteWiseLonger(std::string& acc, std::string& val, double& num) {
  if (val.size() > acc.size()) acc.resize(val.size(), '\0');
  ByteWise<F>(acc, val, num);
}

unsigned char And(unsigned char a, unsigned char b) { return a & b; }
unsigned char Eqv(unsigned char a, unsigned char b) { return ~(a ^ b) & 0xFF; }
unsigned char Imp(unsigned char a, unsigned char b) { return (~a | b) & 0xFF; }
unsigned char Or(unsigned char a, unsigned char b) { return a | b; }
unsigned char Xor(unsigned char a, unsigned char b) { return a ^ b; }

// ---- string engine: the operators' string parts ------------------------------

void OpConcat(std::string& acc, std::string& val, double&) {
  if (!Fits(uint64_t{acc.size()} + val.size())) return;
  acc += val;
}

// V$ after every character of A$.
void OpInterleave(std::string& acc, std::string& val, double&) {
  if (acc.empty() || val.empty()) {
    acc.clear();
    return;
  }
  if (!Fits(Times(acc.size(), val.size() + 1))) return;
  std::string& out = engines.scratch;
  out.clear();
  for (char c : acc) {
    out += c;
    out += val;
  }
  SwapInScratch(acc);
}

// Every character c of A$ becomes c, V$[0], c, V$[1], ...
void OpSpread(std::string& acc, std::string& val, double&) {
  if (acc.empty() || val.empty()) return;
  if (!Fits(Times(Times(acc.size(), val.size()), 2))) return;
  std::string& out = engines.scratch;
  out.clear();
  for (char c : acc)
    for (char v : val) {
      out += c;
      out += v;
    }
  SwapInScratch(acc);
}

void OpRemoveLast(std::string& acc, std::string& val, double&) {
  if (acc.empty() || val.empty()) return;
  size_t p = acc.rfind(val);
  if (p != std::string::npos) acc.erase(p, val.size());
}

// Removing an occurrence and searching on from its place is the same as
// removing every non-overlapping occurrence of the original text in one pass.
void OpRemoveAll(std::string& acc, std::string& val, double&) {
  if (acc.empty() || val.empty()) return;
  std::string_view text(acc);
  size_t read = 0, write = 0;
  for (;;) {
    size_t p = text.find(val, read);
    size_t stop = p == std::string_view::npos ? acc.size() : p;
    std::memmove(acc.data() + write, acc.data() + read, stop - read);
    write += stop - read;
    if (p == std::string_view::npos) break;
    read = p + val.size();
  }
  acc.resize(write);
}

// The inverse of OpInterleave.
void OpUninterleave(std::string& acc, std::string& val, double&) {
  if (acc.empty() || val.empty()) return;
  size_t write = 0, n = val.size();
  for (size_t i = 0; i < acc.size();) {
    if (i + 1 + n <= acc.size() && acc.compare(i + 1, n, val) == 0) {
      acc[write++] = acc[i];
      i += 1 + n;
    } else {
      ++i;
    }
  }
  acc.resize(write);
}

// MOD with a string: an occurrence at the scan position is passed over; one
// further on is removed with the character before it. Text before the scan
// position is never looked at again, so one pass over the original will do.
void OpModString(std::string& acc, std::string& val, double&) {
  if (acc.empty() || val.empty()) return;
  std::string_view text(acc);
  size_t read = 0, write = 0, n = val.size();
  while (read < acc.size()) {
    size_t p = text.find(val, read);
    if (p == std::string_view::npos) {
      std::memmove(acc.data() + write, acc.data() + read, acc.size() - read);
      write += acc.size() - read;
      break;
    }
    size_t keep = p == read ? p + n : p - 1;
    std::memmove(acc.data() + write, acc.data() + read, keep - read);
    write += keep - read;
    read = p + n;
  }
  acc.resize(write);
}

// ---- string engine: conversions of V$ ------------------------------------------

bool IsBlank(unsigned char c) { return c < 33; }
char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

// Words are separated by blanks. Apostrophes that open a word are passed over,
// so "'tis" becomes "'Tis"; one inside a word is an ordinary character.
void OpProperCase(std::string&, std::string& val, double&) {
  bool wordStart = true;
  for (char& c : val) {
    if (IsBlank(static_cast<unsigned char>(c))) {
      wordStart = true;
    } else if (wordStart) {
      if (c != '\'') {
        c = Upper(c);
        wordStart = false;
      }
    } else {
      c = Lower(c);
    }
  }
}

void OpLowerCase(std::string&, std::string& val, double&) {
  for (char& c : val) c = Lower(c);
}

void OpSwapCase(std::string&, std::string& val, double&) {
  for (char& c : val) {
    if (c >= 'a' && c <= 'z') c = Upper(c);
    else if (c >= 'A' && c <= 'Z') c = Lower(c);
  }
}

void OpFromBits(std::string&, std::string& val, double&) {
  std::string& out = engines.scratch;
  size_t bits = val.size();
  out.assign((bits + 7) / 8, '\0');
  for (size_t k = 0; k < bits; ++k) {
    if (val[bits - 1 - k] != '1') continue;
    char& b = out[out.size() - 1 - k / 8];
    b = static_cast<char>(static_cast<unsigned char>(b) | (1u << (k % 8)));
  }
  SwapInScratch(val);
}

void OpToHex(std::string&, std::string& val, double&) {
  if (!Fits(Times(val.size(), 2))) return;
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string& out = engines.scratch;
  out.clear();
  for (unsigned char c : val) {
    out += kHex[c >> 4];
    out += kHex[c & 15];
  }
  SwapInScratch(val);
}

int HexDigitValue(unsigned char c) { return c < ':' ? c - 48 : c - 55; }

void OpFromHex(std::string&, std::string& val, double&) {
  std::string& out = engines.scratch;
  size_t n = val.size();
  out.assign((n + 1) / 2, '\0');
  // Pairs are taken from the end; an odd first digit makes a byte alone.
  for (size_t k = 0; k < out.size(); ++k) {
    size_t low = n - 1 - 2 * k;
    int v = HexDigitValue(static_cast<unsigned char>(val[low]));
    if (low > 0) v += 16 * HexDigitValue(static_cast<unsigned char>(val[low - 1]));
    out[out.size() - 1 - k] = static_cast<char>(v & 0xFF);
  }
  SwapInScratch(val);
}

void OpToDecimal(std::string&, std::string& val, double&) {
  if (!Fits(Times(val.size(), 4))) return;
  std::string& out = engines.scratch;
  out.clear();
  for (unsigned char c : val) {
    out += ' ';
    out += static_cast<char>('0' + c / 100);
    out += static_cast<char>('0' + c / 10 % 10);
    out += static_cast<char>('0' + c % 10);
  }
  SwapInScratch(val);
}

// The num-th run of non-blank characters of V$.
void OpTerm(std::string&, std::string& val, double& num) {
  int16_t wanted;
  if (!ToInt16(num, wanted)) return Fault(EngineFault::kOverflow);
  size_t i = 0, n = val.size();
  for (int term = 1;; ++term) {
    while (i < n && IsBlank(static_cast<unsigned char>(val[i]))) ++i;
    if (i >= n || wanted < 1) {
      val.clear();
      return;
    }
    size_t start = i;
    while (i < n && !IsBlank(static_cast<unsigned char>(val[i]))) ++i;
    if (term == wanted) {
      val.erase(i);
      val.erase(0, start);
      return;
    }
  }
}

// Removing the first occurrence again and again until none is left comes out
// the same as pushing the characters onto a stack and dropping the text to
// remove each time the stack ends with it.
void OpExcept(std::string& acc, std::string& val, double&) {
  if (acc.empty()) return;
  size_t n = acc.size(), write = 0;
  for (size_t i = 0; i < val.size(); ++i) {
    val[write++] = val[i];
    if (write >= n && val.compare(write - n, n, acc) == 0) write -= n;
  }
  val.resize(write);
}

// Radix texts use 32-bit arithmetic that wraps, so &HFFFFFFFF is -1 as the
// 32-bit HEX of -1 writes it.
double AsInt32(uint32_t v) { return std::bit_cast<int32_t>(v); }

void OpFromBinary(std::string&, std::string& val, double& num) {
  uint32_t sum = 0;
  size_t n = val.size();
  for (size_t k = 0; k < n && k < 32; ++k) {
    uint32_t digit = static_cast<uint32_t>(static_cast<unsigned char>(val[n - 1 - k]) - 48);
    sum += digit << k;
  }
  num = AsInt32(sum);
}

void OpFromHexNumber(std::string&, std::string& val, double& num) {
  uint32_t v = 0;
  for (size_t i = 0; i < val.size() && i < 9; ++i) {
    char c = val[i];
    uint32_t d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else break;
    v = v * 16 + d;
  }
  num = AsInt32(v);
}

void OpFromOctal(std::string&, std::string& val, double& num) {
  uint32_t v = 0;
  for (char c : val) {
    if (c < '0' || c > '7') break;
    v = v * 8 + static_cast<uint32_t>(c - '0');
  }
  num = AsInt32(v);
}

constexpr int kStringCodes = kStringCodeCount;

constexpr auto MakeStringTable() {
  struct Table { StringOp op[kStringCodes] = {}; } t;
  t.op[kStrComplement] = OpComplement;
  t.op[kStrAnd] = ByteWise<And>;
  t.op[kStrEqv] = ByteWise<Eqv>;
  t.op[kStrImp] = ByteWise<Imp>;
  t.op[kStrNot] = OpComplement;
  t.op[kStrOr] = ByteWiseLonger<Or>;
  t.op[kStrXor] = ByteWiseLonger<Xor>;
  t.op[kStrConcat] = OpConcat;
  t.op[kStrInterleave] = OpInterleave;
  t.op[kStrSpread] = OpSpread;
  t.op[kStrRemoveLast] = OpRemoveLast;
  t.op[kStrRemoveAll] = OpRemoveAll;
  t.op[kStrUninterleave] = OpUninterleave;
  t.op[kStrMod] = OpModString;
  t.op[kStrProperCase] = OpProperCase;
  t.op[kStrFromBits] = OpFromBits;
  t.op[kStrToHex] = OpToHex;
  t.op[kStrFromHex] = OpFromHex;
  t.op[kStrToDecimal] = OpToDecimal;
  t.op[kStrSwapCase] = OpSwapCase;
  t.op[kStrFromBinary] = OpFromBinary;
  t.op[kStrFromHexNumber] = OpFromHexNumber;
  t.op[kStrFromOctal] = OpFromOctal;
  t.op[kStrTerm] = OpTerm;
  t.op[kStrExcept] = OpExcept;
  t.op[kStrLowerCase] = OpLowerCase;
  return t;
}
constexpr auto kStringTable = MakeStringTable();

// ---- string-with-number engine ----------------------------------------------

using StringNumberOp = void (*)(std::string& acc, std::string& val, double n);

void OpAppendCode(std::string& acc, std::string&, double n) {
  int16_t code;
  if (!ToInt16(n, code)) return Fault(EngineFault::kOverflow);
  if (!Fits(uint64_t{acc.size()} + 1)) return;
  acc += static_cast<char>(code & 0xFF);  // the low 8 bits, so -1 is 255
}

// A$ repeated n times, a fractional n adding that part of one more copy.
void Repeat(std::string& acc, double n) {
  if (std::isnan(n)) return Fault(EngineFault::kOverflow);
  size_t len = acc.size();
  if (len == 0) return;
  double k = std::floor(n);
  double copies = k < 1 ? 0 : k;
  double extra = 0;
  if (std::isfinite(n)) {
    extra = RoundHalfEven((n - k) * static_cast<double>(len) + 0.000000000000001);
    if (extra > static_cast<double>(len)) extra = static_cast<double>(len);
  }
  double total = copies * static_cast<double>(len) + (extra > 0 ? extra : 0);
  if (!Fits(total <= kMaxString ? static_cast<uint64_t>(total) : UINT64_MAX)) return;
  std::string& out = engines.scratch;
  out.clear();
  for (double c = 0; c < copies; c += 1) out += acc;
  if (extra > 0) out.append(acc, 0, static_cast<size_t>(extra));
  SwapInScratch(acc);
}

void OpRepeat(std::string& acc, std::string& val, double n) {
  Repeat(acc, n);
  if (LastEngineFault() == EngineFault::kNone) val.clear();
}

void OpDouble(std::string& acc, std::string&, double n) {
  int32_t times;
  if (!ToInt32(n, times)) return Fault(EngineFault::kOverflow);
  if (acc.empty() || times <= 0) return;
  if (times >= 16 || !Fits(uint64_t{acc.size()} << times)) return Fault(EngineFault::kStringTooLong);
  acc.reserve(acc.size() << times);
  for (int32_t i = 0; i < times; ++i) acc.append(acc.data(), acc.size());  // no reallocation: reserved
}

void OpDropLast(std::string& acc, std::string&, double n) {
  int32_t count;
  if (!ToInt32(n, count)) return Fault(EngineFault::kOverflow);
  int64_t keep = static_cast<int64_t>(acc.size()) - count;
  if (keep < 0) keep = 0;
  if (static_cast<uint64_t>(keep) < acc.size()) acc.resize(static_cast<size_t>(keep));
}

void OpDivide(std::string& acc, std::string&, double n) {
  if (acc.empty() || n == 0) return;
  if (n < 1) return Repeat(acc, 1 / n);
  double keep = RoundHalfEven(static_cast<double>(acc.size()) / n);
  if (std::isnan(keep)) return Fault(EngineFault::kOverflow);
  if (keep < static_cast<double>(acc.size())) acc.resize(static_cast<size_t>(keep));
}

// A count that rounds to 0 divides by nothing and leaves A$ alone.
bool Divisor(double n, int64_t& d) {
  int32_t v;
  if (!ToInt32(n, v)) {
    Fault(EngineFault::kOverflow);
    return false;
  }
  d = v < 0 ? -int64_t{v} : int64_t{v};
  return d != 0;
}

void OpIntegerDivide(std::string& acc, std::string&, double n) {
  if (n == 0) return;
  int64_t d;
  if (!Divisor(n, d)) return;
  acc.resize(static_cast<size_t>(static_cast<int64_t>(acc.size()) / d));
}

void OpModNumber(std::string& acc, std::string&, double n) {
  if (n == 0) return;
  int64_t d;
  if (!Divisor(n, d)) return;
  size_t keep = static_cast<size_t>(static_cast<int64_t>(acc.size()) % d);
  acc.erase(0, acc.size() - keep);
}

constexpr int kStringNumberCodes = kStringNumberCodeCount;

constexpr auto MakeStringNumberTable() {
  struct Table { StringNumberOp op[kStringNumberCodes] = {}; } t;
  t.op[kStrNumAppendCode] = OpAppendCode;
  t.op[kStrNumRepeat] = OpRepeat;
  t.op[kStrNumDouble] = OpDouble;
  t.op[kStrNumDropLast] = OpDropLast;
  t.op[kStrNumDivide] = OpDivide;
  t.op[kStrNumIntegerDivide] = OpIntegerDivide;
  t.op[kStrNumMod] = OpModNumber;
  return t;
}
constexpr auto kStringNumberTable = MakeStringNumberTable();

}  // namespace

EngineFault LastEngineFault() { return engines.fault; }
EngineFault TakeEngineFault() {
  EngineFault f = engines.fault;
  engines.fault = EngineFault::kNone;
  return f;
}
bool StringEngineOverflowed() { return engines.fault == EngineFault::kStringTooLong; }

void NumericEngine(int code, double& x, std::string& argRecord) {
  engines.fault = EngineFault::kNone;
  if (code < 0 || code >= kNumericCodes || !kNumericTable.op[code]) return;
  kNumericTable.op[code](x, argRecord);
}

void StringEngine(int code, std::string& acc, std::string& val, double& num) {
  engines.fault = EngineFault::kNone;
  if (code < 0 || code >= kStringCodes || !kStringTable.op[code]) return;
  kStringTable.op[code](acc, val, num);
}

void StringNumberEngine(int code, std::string& acc, std::string& val, double n) {
  engines.fault = EngineFault::kNone;
  if (code < 0 || code >= kStringNumberCodes || !kStringNumberTable.op[code]) return;
  kStringNumberTable.op[code](acc, val, n);
}

namespace {
// A register an operation only reads. A shared one is read from a copy, so
// that the other holders keep their text and the register keeps its sharing.
struct ReadSide {
  std::string copy;
  std::string& Of(SharedText& t) {
    if (t.empty()) {
      copy.clear();
      return copy;
    }
    if (!t.IsShared()) return *t.Edit();
    copy.assign(t.data(), t.size());
    return copy;
  }
};
ReadSide readSide;
std::string unused;  // a register the operation does not look at

bool ChangesAccumulator(int code) { return code >= 1 && code <= 13; }
bool ReadsValueOnly(int code) { return code >= 49 && code <= 51; }
}  // namespace

void StringEngine(int code, SharedText& acc, SharedText& val, double& num) {
  engines.fault = EngineFault::kNone;
  if (code < 0 || code >= kStringCodes || !kStringTable.op[code]) return;
  const StringOp op = kStringTable.op[code];
  if (code == 7) {
    // '+': appended in place when A$ may extend its block, shared when A$ is empty.
    if (Fits(uint64_t{acc.size()} + val.size())) acc.append(val);
  } else if (ChangesAccumulator(code)) {
    op(*acc.Edit(), readSide.Of(val), num);
  } else if (ReadsValueOnly(code)) {
    op(unused, readSide.Of(val), num);
  } else if (code == 60) {
    op(readSide.Of(acc), *val.Edit(), num);
  } else {
    op(unused, *val.Edit(), num);
  }
  unused.clear();
}

void StringNumberEngine(int code, SharedText& acc, SharedText& val, double n) {
  engines.fault = EngineFault::kNone;
  if (code < 0 || code >= kStringNumberCodes || !kStringNumberTable.op[code]) return;
  // Only A$ is read; '*$' (8) empties V$ when it succeeds.
  kStringNumberTable.op[code](*acc.Edit(), unused, n);
  unused.clear();
  if (code == 8 && engines.fault == EngineFault::kNone) val.clear();
}
