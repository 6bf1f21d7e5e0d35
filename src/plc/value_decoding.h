// A value line's bytes as its type reads them, in the text the host gets.
#pragma once

#include <cstdint>
#include <string>

#include "base/run_state.h"

struct DecodedValue {
  std::string Text;
  // A Real or LReal: the Xml form marks its channel as one.
  bool Floating = false;
  // Why the bytes spell no value of the type ("Real is not a number
  // (7FC00000)"); empty when Text holds the value.
  std::string Fault;
};

// bytes: the Width bytes from the value's first byte, as the CPU sent them
// (high byte first).
DecodedValue DecodeValue(const ValueLine& value, const uint8_t* bytes);
// A BCD word as BCD_I reads it: a sign nibble (0 positive, F negative) and
// three digits; false for any other sign or a digit above 9.
bool BcdWordNumber(uint16_t bits, int32_t& number);
// The 32-bit form, as BCD_DI reads it: a sign nibble and seven digits.
bool BcdDoubleWordNumber(uint32_t doubleWord, int32_t& number);
// An S5Time word in milliseconds: the time base in bits 12-13 (10 ms, 100
// ms, 1 s, 10 s) times three BCD digits; bits 14-15 mean nothing, as in
// the CPU. False for a digit above 9.
bool S5TimeMilliseconds(uint16_t bits, int64_t& milliseconds);
// The bytes as hexadecimal digits, two to a byte: "7FC00000".
std::string HexDigits(const uint8_t* bytes, int32_t count);
