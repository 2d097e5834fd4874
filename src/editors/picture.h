// Number pictures: a number laid out in a fixed shape described by a picture
// string (FORM, the calculator), and the PRINT USING style of formatted
// output that numbers written to streams use.
#pragma once
#include <string>
#include <string_view>

// The picture is read as counts and switches; no picture character is copied
// into the text. A number that does not fit comes back with "%" as its first
// character. An empty picture gives STR's text. Infinities and NaN do not
// fit: "%" followed by "Inf", "-Inf" or "NaN" right-aligned in the width.
// Integer parts beyond 16 significant digits are written as their first 16
// digits followed by zeros. The text can be longer than the picture.
std::string FormatPicture(double value, std::string_view picture);

// PRINT USING conventions: "#" digit positions, "." the point, "," before
// the point thousands separators, a leading or trailing "+" a sign, a
// trailing "-" a minus for negative values, "**" asterisk fill, "$$" a
// floating dollar sign ("**$" both), "^^^^" (or "^^^^^") an exponent field,
// "_" makes the next character literal; other characters are written as they
// stand. One number fills the first field; the text stops where a second
// field would begin. A number too wide for its field is written in full with
// "%" in front. A picture without a field writes its text and then the
// number in the standard print format.
std::string FormatUsing(double value, std::string_view picture);
