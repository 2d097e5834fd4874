// Origin records as the sources of the position words (LEFT, MID, WORD, ...)
// and the targets those words leave: what text or raw bytes a record stands
// for, storing new bytes back into it, and the actions of the target codes
// 0xA0 to 0xA4 and 0x9D.
//
// A position word's record is its source's origin record followed by its own
// 16-bit fields and its code, so records nest: MID($s, 2, 5) cut again by
// LEFT assigns through both. A source that is no variable, cell, macro or
// buffer field is recorded as its argument item (a string or number item);
// assigning into such a temporary changes nothing.
#pragma once
#include <string>
#include <string_view>

#include "core/target_codes.h"

// Where the last origin record of rec[0, end) begins, or -1 when it is not
// one that a position word can cut. With items, argument items (string and
// number items) count too, as they do inside a position word's record.
int OriginRecordStart(std::string_view rec, int end, bool items);
// The raw bytes of what the record ending at `end` names: a string's text, a
// number's little-endian image (SHORT 2 bytes, LONG and SINGLE 4, DOUBLE 8).
void ReadOriginImage(std::string_view rec, int end, std::string& image);
// The little-endian image of a number held as `code`: a variable code
// (0x83 SHORT, 0x86 LONG, 0x89 SINGLE, others DOUBLE) or an item tag
// (0x95 16-bit, 0x96 32-bit, 0x97 single, others double).
void RawNumberImage(int code, double v, std::string& out);
// Stores the bytes into what the record names; a numeric target takes only
// an image of its own size ("Assignment error" otherwise).
void WriteOriginImage(std::string_view rec, int end, const std::string& image);
// The name the assignment trace shows for the record.
std::string OriginDisplayName(std::string_view rec, int end);

void InstallTextTargetActions();
