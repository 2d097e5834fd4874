#include "core/numtext.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

// Positional form for decimal exponents in this range, exponent form outside.
constexpr int kLowestPositionalExponent = -7;
constexpr int kHighestPositionalExponent = 15;
// Longest text WriteNumberText produces: "-" + "." + 6 zeros + 16 digits.
constexpr size_t kNumberTextMax = 40;

bool RoundToRange(double v, double lo, double hi, double& r) {
  if (!std::isfinite(v)) return false;
  r = RoundHalfEven(v);
  return r >= lo && r <= hi;
}

// Writes NumberText(v) into out (at least kNumberTextMax bytes); returns the length.
size_t WriteNumberText(double v, char* out) {
  if (std::isnan(v)) {
    std::memcpy(out, "NaN", 3);
    return 3;
  }
  size_t len = 0;
  if (std::signbit(v) && v != 0) out[len++] = '-';
  if (std::isinf(v)) {
    std::memcpy(out + len, "Inf", 3);
    return len + 3;
  }
  char digits[17];
  int exponent = 0;
  int count = NumberDigits(v, digits, exponent);
  if (count == 0) {
    out[len++] = '0';
    return len;
  }
  if (exponent >= kLowestPositionalExponent && exponent <= kHighestPositionalExponent) {
    if (exponent >= 0) {
      for (int i = 0; i <= exponent; ++i) out[len++] = i < count ? digits[i] : '0';
      if (count > exponent + 1) {
        out[len++] = '.';
        for (int i = exponent + 1; i < count; ++i) out[len++] = digits[i];
      }
    } else {
      out[len++] = '.';
      for (int i = -1; i > exponent; --i) out[len++] = '0';
      for (int i = 0; i < count; ++i) out[len++] = digits[i];
    }
    return len;
  }
  out[len++] = digits[0];
  if (count > 1) {
    out[len++] = '.';
    for (int i = 1; i < count; ++i) out[len++] = digits[i];
  }
  out[len++] = 'E';
  out[len++] = exponent < 0 ? '-' : '+';
  auto res = std::to_chars(out + len, out + kNumberTextMax, exponent < 0 ? -exponent : exponent);
  return static_cast<size_t>(res.ptr - out);
}

size_t WriteFormattedNumber(double v, char* out) {
  bool negative = v < 0;
  out[0] = negative ? '-' : ' ';
  size_t len = 1 + WriteNumberText(negative ? -v : v, out + 1);
  out[len++] = ' ';
  return len;
}

// Collects the digits of a decimal number as it is read, keeping enough of
// them for a correctly rounded double, and converts them at the end.
struct DecimalCollector {
  static constexpr int kKeep = 40;
  char digits[kKeep];
  int kept = 0;
  long exponent = 0;       // power of ten applied to the kept digits
  bool anyDigit = false;

  void IntegerDigit(char c) {
    anyDigit = true;
    if (kept == 0 && c == '0') return;
    if (kept < kKeep) digits[kept++] = c;
    else if (exponent < 100000) ++exponent;
  }
  void FractionDigit(char c) {
    anyDigit = true;
    if (kept == 0 && c == '0') {
      if (exponent > -100000) --exponent;
      return;
    }
    if (kept < kKeep) {
      digits[kept++] = c;
      if (exponent > -100000) --exponent;
    }
  }
  void AddExponent(long e) { exponent += e; }
  double Value(bool negative) const {
    double v = 0;
    if (kept > 0) {
      long e = exponent;
      if (e > 100000) e = 100000;
      if (e < -100000) e = -100000;
      char buf[kKeep + 16];
      std::memcpy(buf, digits, kept);
      size_t len = kept;
      buf[len++] = 'e';
      auto res = std::to_chars(buf + len, buf + sizeof buf, e);
      auto conv = std::from_chars(buf, res.ptr, v);
      if (conv.ec == std::errc::result_out_of_range)
        v = e > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    }
    return negative ? -v : v;
  }
};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

double RoundHalfEven(double v) {
  if (!std::isfinite(v)) return v;
  double f = std::floor(v);
  double d = v - f;  // exact: floor differs from v by less than one unit
  if (d > 0.5 || (d == 0.5 && std::fmod(f, 2.0) != 0)) f += 1.0;
  return f;
}

bool ToInt16(double v, int16_t& out) {
  double r;
  if (!RoundToRange(v, -32768.0, 32767.0, r)) return false;
  out = static_cast<int16_t>(r);
  return true;
}

bool ToInt32(double v, int32_t& out) {
  double r;
  if (!RoundToRange(v, -2147483648.0, 2147483647.0, r)) return false;
  out = static_cast<int32_t>(r);
  return true;
}

int NumberDigits(double v, char (&digits)[17], int& exponent) {
  exponent = 0;
  double a = std::fabs(v);
  if (a == 0 || !std::isfinite(a)) return 0;
  char buf[48];
  // Shortest round-trip digits first; more than 16 of them are cut to 16.
  auto res = std::to_chars(buf, buf + sizeof buf, a, std::chars_format::scientific);
  const char* e = static_cast<const char*>(std::memchr(buf, 'e', res.ptr - buf));
  int mantissaDigits = static_cast<int>(e - buf) - (e - buf > 1 ? 1 : 0);
  if (mantissaDigits > 16) {
    res = std::to_chars(buf, buf + sizeof buf, a, std::chars_format::scientific, 15);
    e = static_cast<const char*>(std::memchr(buf, 'e', res.ptr - buf));
  }
  int count = 0;
  for (const char* p = buf; p < e; ++p)
    if (IsDigit(*p)) digits[count++] = *p;
  std::from_chars(e + (e[1] == '+' ? 2 : 1), res.ptr, exponent);
  // Near the largest double, 16 rounded digits can name a value beyond it;
  // round down there instead so that the text reads back as a number.
  static constexpr char kLargest[] = "1797693134862315";
  if (exponent == 308 && count == 16 && std::memcmp(digits, kLargest, 16) > 0)
    std::memcpy(digits, kLargest, 16);
  while (count > 1 && digits[count - 1] == '0') --count;
  return count;
}

std::string NumberText(double v) {
  char buf[kNumberTextMax];
  return std::string(buf, WriteNumberText(v, buf));
}

std::string FormatNumber(double v) {
  char buf[kNumberTextMax + 2];
  return std::string(buf, WriteFormattedNumber(v, buf));
}

void AppendFormattedNumber(std::string& out, double v) {
  char buf[kNumberTextMax + 2];
  out.append(buf, WriteFormattedNumber(v, buf));
}

std::string StrText(double v) {
  char buf[kNumberTextMax + 2];
  bool negative = v < 0;
  buf[0] = negative ? '-' : ' ';
  size_t len = 1 + WriteNumberText(negative ? -v : v, buf + 1);
  return std::string(buf, len);
}

namespace {
// The characters that can take part in a leniently read number.
struct NumberChars {
  bool is[256] = {};
  constexpr NumberChars() {
    for (int c = '0'; c <= '9'; c++) is[c] = true;
    is['+'] = is['-'] = is['.'] = is[','] = true;
  }
};
constexpr NumberChars kNumberChars;

// The first position from `pos` on that holds a character of a number (or
// the end). Eight characters are passed over at a time while none of them
// lies in '+' to '9', the range that holds them all.
size_t SkipToNumberChar(std::string_view text, size_t pos) {
  const size_t n = text.size();
  for (;;) {
    while (pos + 8 <= n) {
      uint64_t w;
      std::memcpy(&w, text.data() + pos, 8);
      const uint64_t low = w & 0x7F7F7F7F7F7F7F7FULL;
      const uint64_t fromPlus = low + 0x5555555555555555ULL;  // top bit set from '+' on
      const uint64_t pastNine = low + 0x4646464646464646ULL;  // top bit set past '9'
      if ((fromPlus & ~pastNine & ~w & 0x8080808080808080ULL) != 0) break;
      pos += 8;
    }
    const size_t stop = pos + 8 < n ? pos + 8 : n;
    for (; pos < stop; ++pos)
      if (kNumberChars.is[static_cast<unsigned char>(text[pos])]) return pos;
    if (pos >= n) return n;
  }
}
}  // namespace

double ReadNumberLenient(std::string_view text, size_t& pos) {
  DecimalCollector number;
  bool negative = false, signGiven = false, point = false;
  while (pos < text.size()) {
    if (!number.anyDigit) {
      // Before the first digit, characters other than digits and + - . ,
      // change nothing: they are passed over in one run.
      pos = SkipToNumberChar(text, pos);
      if (pos >= text.size()) break;
    }
    char c = text[pos++];
    if (IsDigit(c)) {
      if (point) number.FractionDigit(c);
      else number.IntegerDigit(c);
      continue;
    }
    if (!number.anyDigit) {
      if (c == '+' || c == '-') {
        if (!signGiven) negative = c == '-';
        signGiven = true;
      } else if (c == '.') {
        if (point) break;
        point = true;
      } else if (c == ',') {
        if (point) break;
      }
      continue;  // anything else before the first digit is skipped
    }
    if (c == ',' && !point) continue;
    if (c == '.' && !point) {
      point = true;
      continue;
    }
    // The exponent form that NumberText writes for very large and small values.
    if (c == 'E' && pos + 1 < text.size() && (text[pos] == '+' || text[pos] == '-') &&
        IsDigit(text[pos + 1])) {
      bool down = text[pos] == '-';
      pos += 1;
      long e = 0;
      while (pos < text.size() && IsDigit(text[pos])) {
        if (e < 100000) e = e * 10 + (text[pos] - '0');
        ++pos;
      }
      number.AddExponent(down ? -e : e);
      if (pos < text.size()) ++pos;  // the character that ends the number
    }
    break;  // this character ends the number and is consumed
  }
  return number.Value(negative);
}

double ConvertNumberBuffer(std::string_view buffer) {
  DecimalCollector number;
  size_t i = 0;
  while (i < buffer.size() && buffer[i] == ' ') ++i;
  bool negative = false;
  if (i < buffer.size() && (buffer[i] == '+' || buffer[i] == '-')) negative = buffer[i++] == '-';
  bool point = false;
  for (; i < buffer.size(); ++i) {
    char c = buffer[i];
    if (IsDigit(c)) {
      if (point) number.FractionDigit(c);
      else number.IntegerDigit(c);
    } else if (c == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  return number.Value(negative);
}
