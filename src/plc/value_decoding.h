// A value line's bytes as its type reads them, in the text the host gets.
#pragma once

#include <cstdint>
#include <string>

#include "base/run_state.h"

struct DecodedValue {
  std::string Text;
  // A Real: the Xml form marks its channel as one.
  bool Floating = false;
  // Why the bytes spell no value of the type ("Real is not a number
  // (7FC00000)"); empty when Text holds the value.
  std::string Fault;
};

// bytes: the Width bytes from the value's first byte, as the CPU sent them
// (high byte first).
DecodedValue DecodeValue(const ValueLine& value, const uint8_t* bytes);
// The shortest decimal text that reads back as the same float, in plain
// digits with "." whatever the locale: 21.5, -0.125, 100000000000000000000.
std::string FloatText(float value);
// The bytes as hexadecimal digits, two to a byte: "7FC00000".
std::string HexDigits(const uint8_t* bytes, int32_t count);
