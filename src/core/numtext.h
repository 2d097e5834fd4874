// Numbers as text and text as numbers: the integer conversions every word
// uses, the standard print format, the lenient reader of data lines and the
// converter behind number literals.
//
// Number text form: at most 16 significant digits, no "0" before the point
// (".5"), whole numbers without a point. Values from 1E-7 up to (but not
// including) 1E+16 are written positionally; others as a mantissa and an
// exponent, "1.5E+20", "2E-9" (upper-case E, the exponent always signed).
// ReadNumberLenient reads that exponent form back. Infinities are "Inf" and
// "-Inf", every NaN is "NaN" (these read back as 0).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Integer conversions: round to nearest, halves to even; false when not a
// number or outside range (out is then untouched).
bool ToInt16(double v, int16_t& out);
bool ToInt32(double v, int32_t& out);

// Rounds to the nearest integer, halves to even, with no range limit
// (NaN and infinities come back unchanged).
double RoundHalfEven(double v);

// The value's shortest decimal text (see the form above); "-" in front of
// negative values, none for -0.
std::string NumberText(double v);
// The standard print format: a minus sign or a blank, NumberText of the
// magnitude, one blank: " 6 ", "-2.5 ", " .5 ".
std::string FormatNumber(double v);
// Appends FormatNumber(v) to out without allocating when out has capacity.
void AppendFormattedNumber(std::string& out, double v);

// The lenient number reader: reads from text starting at pos, advances pos
// past the character that ended the number (it is consumed); 0 when no digit
// is found. Besides the plain form it reads the exponent that NumberText
// writes: "E" directly after a digit, then "+" or "-" and a digit.
double ReadNumberLenient(std::string_view text, size_t& pos);
// The decimal conversion of a numeric literal's buffer: blanks, an optional
// sign, then digits with at most one point; stops at the first character
// that cannot continue the number.
double ConvertNumberBuffer(std::string_view buffer);

// STR's text form: NumberText with a leading blank for values that are not
// negative (" 5", "-5", " .5").
std::string StrText(double v);

// The significant decimal digits of |v| (finite), at most 16, without
// trailing zeros, written to digits (no terminator), and the decimal exponent
// of the first one (|v| = d.ddd x 10^exponent). Returns the digit count,
// 0 for zero (exponent 0). For the formatters that lay out digits themselves.
int NumberDigits(double v, char (&digits)[17], int& exponent);
