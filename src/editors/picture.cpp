/*
 * Lays out a number as text in two independent ways. FormatPicture first reduces its picture to
 * counts and switches, then sets the rounded digits from the right into a string of fixed width
 * and puts dollar and sign into the free positions before them. FormatUsing walks its picture from
 * left to right instead: it copies literal text, parses one field, appends the number in that
 * shape and copies the literal text that follows. Both take their decimal digits from
 * NumberDigits, and neither keeps anything between calls.
 */
#include "editors/picture.h"

#include <cmath>
#include <cstdint>

#include "core/numtext.h"

namespace {

// Fractions are worked out to at most this many places; further places are zeros.
constexpr int kMaxExactFraction = 17;

// Decimal text of a whole number >= 0 (16 significant digits, then zeros).
std::string WholeDigits(double whole) {
  char digits[17];
  int exponent;
  int count = NumberDigits(whole, digits, exponent);
  if (count == 0 || exponent < 0) return "0";
  // The exponent is the power of ten of the first digit, so exponent 3 makes a text of four
  // characters. Places that got no digit keep their "0".
  std::string text(static_cast<size_t>(exponent) + 1, '0');
  for (int i = 0; i < count && i <= exponent; ++i) text[i] = digits[i];
  return text;
}

// Pads with zeros on the left, so 5 in 3 places gives "005". A value with more digits than places
// would lose its leading ones; FormatPicture rounds so that this does not happen.
std::string DigitsOf(uint64_t v, int places) {
  std::string text(static_cast<size_t>(places), '0');
  for (int i = places - 1; i >= 0 && v > 0; --i, v /= 10) text[i] = static_cast<char>('0' + v % 10);
  return text;
}

struct PictureSummary {
  int integerPositions = 0, fractionPositions = 0, signPositions = 0;
  bool point = false, dollar = false, thousands = false, star = false, zero = false;
  bool fill = false, plus = false, trailingSign = false, trailingComma = false;
};

PictureSummary Summarise(std::string_view picture) {
  PictureSummary s;
  size_t n = picture.size();
  for (size_t i = 0; i < n; ++i) {
    bool last = i + 1 == n;
    switch (picture[i]) {
      case '_': ++i; break;  // the next character has no effect
      case '#': (s.point ? s.fractionPositions : s.integerPositions)++; break;
      case '0':
        // A "0" after the point is not counted as a fraction position; only "#" is.
        if (s.point) break;
        ++s.integerPositions;
        // One "0" is just a digit position; a second one turns on filling the lead with zeros. "*"
        // works the same way with asterisks.
        if (s.zero) s.fill = true;
        s.zero = true;
        break;
      case '*':
        ++s.integerPositions;
        if (s.star) s.fill = true;
        s.star = true;
        break;
      case '$': ++s.integerPositions; s.dollar = true; break;
      case '.': s.point = true; break;
      // A comma at the very end is written after the fraction; anywhere else it turns on grouping.
      case ',': (last ? s.trailingComma : s.thousands) = true; break;
      case '+':
        s.plus = true;
        if (last) s.trailingSign = true;
        else ++s.signPositions;
        break;
      case '-': if (last) s.trailingSign = true; break;
      default: break;
    }
  }
  return s;
}

std::string DoesNotFit(std::string_view name, size_t width) {
  // There must be room for the "%" in front of the name: "Inf" in width 6 gives "%  Inf", and in
  // width 2 it grows to "%Inf".
  if (width < name.size() + 1) width = name.size() + 1;
  std::string text(width, ' ');
  text[0] = '%';
  text.replace(width - name.size(), name.size(), name);
  return text;
}

}  // namespace

std::string FormatPicture(double value, std::string_view picture) {
  if (picture.empty()) return StrText(value);
  const PictureSummary s = Summarise(picture);
  const int F = s.fractionPositions;
  // Grouping adds one position for every three integer positions: "#,###" has 4 of them, so W is
  // 5, just enough for "1,234".
  const size_t W = static_cast<size_t>(s.signPositions) + s.integerPositions +
                   (s.thousands ? s.integerPositions / 3 : 0);
  if (!std::isfinite(value)) return DoesNotFit(NumberText(value), W + (F > 0 ? F + 1 : 0));

  const bool positive = value > 0, negative = value < 0;
  const char fillChar = s.fill ? (s.star ? '*' : '0') : ' ';
  const double a = std::fabs(value);

  double ip;
  std::string fraction;
  if (F > 0) {
    int exact = F < kMaxExactFraction ? F : kMaxExactFraction;
    ip = std::floor(a);
    double scale = std::pow(10.0, exact);
    double fr = (a - ip) * scale;
    // A fraction that rounds up to a whole unit must carry into the integer part. For 2.996 with
    // two places, fr is about 99.6 of 100, so ip becomes 3 and the fraction 00. Without this, fr
    // would round to 100, DigitsOf would keep "00", and the result would read 2.00.
    if (scale - fr <= 0.5) {
      ip += 1;
      fr = 0;
    } else {
      fr = std::floor(fr + 0.5);
    }
    fraction = "." + DigitsOf(static_cast<uint64_t>(fr), exact);
    fraction.append(static_cast<size_t>(F - exact), '0');
    // With fraction positions the trailing sign belongs to the fraction text; without them it is
    // added near the end of the function.
    if (s.trailingSign) {
      if (negative) fraction += '-';
      else if (positive && s.plus) fraction += '+';
    }
    if (s.trailingComma) fraction += ',';
  } else {
    ip = std::floor(a + 0.5);
  }

  // Digits go in from the right; with grouping every third one is followed
  // by a skipped position that keeps its ",".
  std::string text(W, ',');
  const std::string digits = WholeDigits(ip);
  size_t left = digits.size(), placed = 0;
  // For 1234 and "###,###", W is 8: 4, 3 and 2 go into the last three places, one place is
  // skipped, and 1 lands before it, giving ",,,1,234". The commas left in the lead are overwritten
  // by the fill below.
  for (size_t p = W; left > 0 && p > 0;) {
    text[--p] = digits[--left];
    if (s.thousands && ++placed % 3 == 0 && p > 0) --p;
  }
  const bool allPlaced = left == 0;

  // Fill the lead and find the position just left of the first digit.
  long freePos = -1;
  if (allPlaced) {
    size_t k = 0;
    bool met = false;
    // Stops one short of the end, so the last position is never filled and a value of 0 still
    // shows its digit. Commas and "0" both sort below "1", so one test catches them.
    for (; k + 1 < W; ++k) {
      if (static_cast<unsigned char>(text[k]) < '1') {
        text[k] = fillChar;
      } else {
        met = true;
        break;
      }
    }
    if (met) freePos = static_cast<long>(k) - 1;
    else freePos = W >= 2 ? static_cast<long>(W) - 2 : -1;
  }
  // The dollar takes the place next to the digits and the sign goes to its left: -5 in "$###"
  // gives " -$5".
  if (s.dollar && freePos >= 0) text[freePos--] = '$';

  text += fraction;

  bool fits = allPlaced;
  if (s.trailingSign) {
    if (F == 0) {
      if (positive && s.plus) text += '+';
      else if (negative) text += '-';
    }
  } else if (positive && s.plus) {
    // A plus without a free position is left out and the number still counts as fitting, whereas a
    // minus without one makes it not fit, as the value would otherwise read as positive. Zero gets
    // no sign at all.
    if (freePos >= 0) text[freePos] = '+';
  } else if (negative) {
    if (freePos >= 0) text[freePos] = '-';
    else fits = false;
  }
  if (!fits) {
    if (text.empty()) text = "%";
    else text[0] = '%';
  }
  return text;
}

// ---- PRINT USING ---------------------------------------------------------------

namespace {

struct UsingField {
  bool leadingPlus = false, trailingPlus = false, trailingMinus = false;
  bool star = false, dollar = false, commas = false, point = false;
  int integerPositions = 0, fractionDigits = 0, exponentWidth = 0;  // 0, 4 or 5 carets
};

// i may equal p.size(), which matches nothing, but must not exceed it, since substr would then
// throw.
bool At(std::string_view p, size_t i, std::string_view what) { return p.substr(i, what.size()) == what; }

bool FieldStartsAt(std::string_view p, size_t i) {
  if (At(p, i, "#") || At(p, i, ".#") || At(p, i, "**") || At(p, i, "$$")) return true;
  // A plus opens a field only if a field follows directly, and of several pluses only the last one
  // does: in "++#" the first is literal text. The recursion stays within the string because i + 1
  // is looked at only after a "+" was found at i.
  return At(p, i, "+") && FieldStartsAt(p, i + 1) && !At(p, i + 1, "+");
}

// Expects i to be where FieldStartsAt said yes, and returns the index just after the field.
size_t ParseField(std::string_view p, size_t i, UsingField& f) {
  if (At(p, i, "+")) {
    f.leadingPlus = true;
    ++i;
  }
  if (At(p, i, "**")) {
    f.star = true;
    f.integerPositions += 2;
    i += 2;
    if (At(p, i, "$")) {
      f.dollar = true;
      f.integerPositions += 1;
      ++i;
    }
  } else if (At(p, i, "$$")) {
    f.dollar = true;
    f.integerPositions += 2;
    i += 2;
  }
  for (; i < p.size() && (p[i] == '#' || p[i] == ','); ++i) {
    // A comma counts as a position as well as a switch, so "#,###" has 5 positions and holds
    // "1,234" exactly.
    ++f.integerPositions;
    if (p[i] == ',') f.commas = true;
  }
  if (At(p, i, ".")) {
    f.point = true;
    for (++i; i < p.size() && p[i] == '#'; ++i) ++f.fractionDigits;
  }
  // The longer form is tested first; "^^^^" would also match the start of five carets.
  if (At(p, i, "^^^^^")) {
    f.exponentWidth = 5;
    i += 5;
  } else if (At(p, i, "^^^^")) {
    f.exponentWidth = 4;
    i += 4;
  }
  if (!f.leadingPlus && At(p, i, "+")) {
    f.trailingPlus = true;
    ++i;
  } else if (At(p, i, "-")) {
    f.trailingMinus = true;
    ++i;
  }
  return i;
}

// Digits of |v| rounded half away from zero at `keep` digits after the first
// (keep may be negative: then nothing is kept unless rounding reaches it).
// Returns the kept digits (at least "0") and moves exponent when a carry
// adds a digit in front.
std::string RoundedDigits(double v, long keep, int& exponent) {
  char d[17];
  int count = NumberDigits(v, d, exponent);
  if (count == 0) return "0";
  if (keep >= count) return std::string(d, count);
  if (keep < 0) return "0";
  std::string digits(d, static_cast<size_t>(keep));
  if (d[keep] >= '5') {
    // Carries through trailing nines: 9.96 kept to two digits goes from "99" to "00", gets a "1"
    // in front and becomes "100" with the exponent raised to 1. With keep 0 there is nothing to
    // step through, and a first digit of 5 or more yields "1".
    long i = keep - 1;
    for (; i >= 0 && digits[i] == '9'; --i) digits[i] = '0';
    if (i >= 0) {
      ++digits[i];
    } else {
      digits.insert(digits.begin(), '1');
      ++exponent;
    }
  }
  if (digits.empty()) return "0";
  return digits;
}

std::string GroupThousands(const std::string& digits) {
  std::string out;
  for (size_t i = 0; i < digits.size(); ++i) {
    // A comma goes in wherever the number of digits still to come is a multiple of three.
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

void AppendField(std::string& out, double value, const UsingField& f) {
  const bool negative = value < 0;
  const bool noSign = !f.leadingPlus && !f.trailingPlus && !f.trailingMinus;
  const size_t width = (f.leadingPlus ? 1 : 0) + f.integerPositions + (f.point ? 1 : 0) +
                       f.fractionDigits + f.exponentWidth + (f.trailingPlus || f.trailingMinus ? 1 : 0);
  if (!std::isfinite(value)) {
    std::string name = NumberText(value);
    if (name.size() <= width) out.append(width - name.size(), ' ').append(name);
    else out.append("%").append(name);
    return;
  }
  const double a = std::fabs(value);
  std::string whole, fraction, exponentText;
  if (f.exponentWidth > 0) {
    // The first digit goes into the leftmost digit position; without a sign
    // switch one position is kept for the sign.
    long digitPositions = f.integerPositions - (f.dollar ? 1 : 0) - (noSign ? 1 : 0);
    if (digitPositions < 0) digitPositions = 0;
    if (digitPositions == 0 && f.fractionDigits == 0) digitPositions = 1;
    int exponent = 0;
    std::string digits = RoundedDigits(a, digitPositions + f.fractionDigits, exponent);
    // The exponent is lowered by the digits shown before the point beyond the first: 234.56 in
    // "##.##^^^^" has one digit position and gives " 2.35E+02", while in ".##^^^^" it has none and
    // gives ".23E+03". Zero keeps exponent 0.
    if (a != 0) exponent -= static_cast<int>(digitPositions) - 1;
    size_t total = static_cast<size_t>(digitPositions) + f.fractionDigits;
    if (digits.size() < total) digits.append(total - digits.size(), '0');
    whole = digits.substr(0, static_cast<size_t>(digitPositions));
    fraction = digits.substr(static_cast<size_t>(digitPositions), f.fractionDigits);
    std::string e = std::to_string(exponent < 0 ? -exponent : exponent);
    size_t eDigits = static_cast<size_t>(f.exponentWidth - 2);
    if (e.size() < eDigits) e.insert(0, eDigits - e.size(), '0');
    exponentText = std::string("E") + (exponent < 0 ? '-' : '+') + e;
  } else {
    int exponent = 0;
    char d[17];
    if (NumberDigits(a, d, exponent) == 0) exponent = 0;
    // The first NumberDigits call is needed to know where the point falls; keep is then the count
    // of digits down to the last fraction place. For 0.006 with two places that is -3 + 1 + 2 = 0,
    // and rounding turns it into 0.01.
    std::string digits = RoundedDigits(a, static_cast<long>(exponent) + 1 + f.fractionDigits, exponent);
    bool zero = digits == "0";
    // digits[0] has the place value 10^exponent; lay them out around the point.
    long intCount = zero ? 1 : exponent + 1;
    if (intCount <= 0) {
      // The number starts after the point: 0.05 has exponent -2 and intCount -1, so one zero goes
      // before the "5".
      whole = "0";
      fraction = std::string(static_cast<size_t>(-intCount), '0') + digits;
    } else {
      whole = digits.substr(0, static_cast<size_t>(std::min<long>(intCount, digits.size())));
      if (static_cast<long>(whole.size()) < intCount) whole.append(intCount - whole.size(), '0');
      if (static_cast<long>(digits.size()) > intCount) fraction = digits.substr(static_cast<size_t>(intCount));
    }
    if (zero) fraction.clear();
    if (fraction.size() < static_cast<size_t>(f.fractionDigits))
      fraction.append(f.fractionDigits - fraction.size(), '0');
    fraction.resize(static_cast<size_t>(f.fractionDigits));
    if (f.commas) whole = GroupThousands(whole);
  }

  std::string sign;
  if (f.leadingPlus) sign = negative ? "-" : "+";
  else if (noSign && negative) sign = "-";
  const size_t available = (f.leadingPlus ? 1 : 0) + f.integerPositions;
  auto body = [&](bool withZero) {
    return sign + (f.dollar ? "$" : "") + (withZero ? whole : std::string());
  };
  std::string lead = body(true);
  // A lone 0 before the point is left out when there is no room for it.
  if (lead.size() > available && whole == "0" && (f.point || f.exponentWidth)) lead = body(false);
  bool tooWide = lead.size() > available;
  std::string field;
  if (!tooWide) field.assign(available - lead.size(), f.star ? '*' : ' ');
  field += lead;
  if (f.point) field += "." + fraction;
  field += exponentText;
  // An exponent of 100 needs "E+100", five characters, which is too wide for four carets.
  if (f.exponentWidth > 0 && exponentText.size() > static_cast<size_t>(f.exponentWidth)) tooWide = true;
  if (f.trailingPlus) field += negative ? '-' : '+';
  if (f.trailingMinus) field += negative ? '-' : ' ';
  if (tooWide) out += '%';
  out += field;
}

// Copies literal text up to the next field (or the end); returns where it stopped.
size_t CopyLiteral(std::string& out, std::string_view p, size_t i) {
  while (i < p.size() && !FieldStartsAt(p, i)) {
    // An underscore at the very end has nothing to make literal and is copied as it stands.
    if (p[i] == '_' && i + 1 < p.size()) {
      out += p[i + 1];
      i += 2;
    } else {
      out += p[i++];
    }
  }
  return i;
}

}  // namespace

std::string FormatUsing(double value, std::string_view picture) {
  std::string out;
  size_t i = CopyLiteral(out, picture, 0);
  if (i >= picture.size()) {
    AppendFormattedNumber(out, value);
    return out;
  }
  UsingField field;
  i = ParseField(picture, i, field);
  AppendField(out, value, field);
  // Stops before a second field: 7 in "A ## B ##" gives "A  7 B ".
  CopyLiteral(out, picture, i);
  return out;
}
