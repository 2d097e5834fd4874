// The target codes: the last byte of an origin record, which says what the
// record names and which action an assignment through it runs (the code AND
// 0x7F selects the action). Codes outside this list are "Assignment error".
#pragma once

enum TargetCode : int {
  kTargetMacro = 0x80,
  kTargetStrCell = 0x81,        // @$(plane, level)
  kTargetNumCell = 0x82,        // @#(plane, level)
  kTargetShort = 0x83,          // the variables, one code per type
  kTargetLong = 0x86,
  kTargetSingle = 0x89,
  kTargetDouble = 0x8C,
  kTargetString = 0x8F,
  kTargetStreamLine = 0x91,     // a stream write with a line end
  kTargetStreamField = 0x92,    // a field of a record buffer
  kTargetStreamNoLineEnd = 0x93,
  kTargetLcount = 0x99,
  kTargetLtruth = 0x9A,
  kTargetBit = 0x9B,            // the binary-image forms of the radix words
  kTargetByte = 0x9C,
  kTargetWord = 0x9D,
  kTargetDword = 0x9E,
  kTargetMid = 0xA0,            // the position words
  kTargetLeft = 0xA1,
  kTargetRight = 0xA2,
  kTargetAsc = 0xA3,
  kTargetHas = 0xA4,
  kTargetCdrive = 0xC7,
  kTargetDate = 0xC8,
  kTargetYear = 0xC9,
  kTargetMonth = 0xCA,
  kTargetDay = 0xCB,
  kTargetTime = 0xCC,
  kTargetHour = 0xCD,
  kTargetMinute = 0xCE,
  kTargetSecond = 0xCF,
  kTargetEnvir = 0xD0,
  kTargetTouch = 0xF6,
  kTargetFdate = 0xF7,
  kTargetFtime = 0xF8,
  kTargetFattr = 0xF9,
  kTargetBreak = 0xFA,
  kTargetVerify = 0xFB,
  kTargetIargs = 0xFC,
  kTargetIarg = 0xFD,
};
