#include "plc/value_decoding.h"

#include <cmath>
#include <cstring>
#include <string>

#include "base/text.h"

namespace {

uint64_t BigEndian(const uint8_t* bytes, int32_t count) {
  uint64_t number = 0;
  for (int32_t i = 0; i < count; ++i) number = (number << 8) | bytes[i];
  return number;
}

uint16_t WordOf(const uint8_t* bytes) { return static_cast<uint16_t>(BigEndian(bytes, 2)); }
uint32_t DoubleWordOf(const uint8_t* bytes) { return static_cast<uint32_t>(BigEndian(bytes, 4)); }

// The low `digits` nibbles as BCD digits; false at one above 9.
bool BcdDigits(uint32_t bits, int digits, int32_t& number) {
  int32_t value = 0;
  for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) {
    uint32_t digit = (bits >> shift) & 0xF;
    if (digit > 9) return false;
    value = value * 10 + static_cast<int32_t>(digit);
  }
  number = value;
  return true;
}

// The sign nibble above the digits: 0 positive, F negative, else no number.
bool SignedBcd(uint32_t sign, uint32_t digitBits, int digits, int32_t& number) {
  if (sign != 0x0 && sign != 0xF) return false;
  if (!BcdDigits(digitBits, digits, number)) return false;
  if (sign == 0xF) number = -number;
  return true;
}

DecodedValue Number(long long number) {
  DecodedValue decoded;
  decoded.Text = Decimal(number);
  return decoded;
}

DecodedValue Fault(const std::string& why) {
  DecodedValue decoded;
  decoded.Fault = why;
  return decoded;
}

DecodedValue Unsigned(unsigned long long number) {
  DecodedValue decoded;
  decoded.Text = std::to_string(number);
  return decoded;
}

DecodedValue BcdLineValue(const ValueLine& value, const uint8_t* bytes) {
  int32_t number = 0;
  if (value.Width == 4) {
    if (!BcdDoubleWordNumber(DoubleWordOf(bytes), number)) {
      return Fault("no BCD number (double word " + HexDigits(bytes, 4) + ")");
    }
    return Number(number);
  }
  if (!BcdWordNumber(WordOf(bytes), number)) {
    return Fault("no BCD number (word " + HexDigits(bytes, 2) + ")");
  }
  return Number(number);
}

DecodedValue S5TimeValue(const uint8_t* bytes) {
  int64_t milliseconds = 0;
  if (!S5TimeMilliseconds(WordOf(bytes), milliseconds)) {
    return Fault("no S5Time (word " + HexDigits(bytes, 2) + ")");
  }
  return Number(milliseconds);
}

DecodedValue LRealValue(const uint8_t* bytes) {
  uint64_t bits = BigEndian(bytes, 8);
  double real = 0;
  std::memcpy(&real, &bits, sizeof real);
  if (std::isnan(real)) return Fault("LReal is not a number (" + HexDigits(bytes, 8) + ")");
  if (std::isinf(real)) return Fault("LReal is infinite (" + HexDigits(bytes, 8) + ")");
  DecodedValue decoded;
  decoded.Text = HostDecimal(real);
  decoded.Floating = true;
  return decoded;
}

DecodedValue RealValue(const uint8_t* bytes) {
  uint32_t bits = DoubleWordOf(bytes);
  float real = 0;
  std::memcpy(&real, &bits, sizeof real);
  // A NaN or an infinity is no measurement: shown as a number, a host would
  // chart or alarm on it.
  if (std::isnan(real)) return Fault("Real is not a number (" + HexDigits(bytes, 4) + ")");
  if (std::isinf(real)) return Fault("Real is infinite (" + HexDigits(bytes, 4) + ")");
  DecodedValue decoded;
  decoded.Text = HostDecimal(real);
  decoded.Floating = true;
  return decoded;
}

}  // namespace

std::string HexDigits(const uint8_t* bytes, int32_t count) {
  static const char digits[] = "0123456789ABCDEF";
  std::string text;
  for (int32_t i = 0; i < count; ++i) {
    text += digits[bytes[i] >> 4];
    text += digits[bytes[i] & 0x0F];
  }
  return text;
}

bool BcdWordNumber(uint16_t bits, int32_t& number) {
  return SignedBcd(static_cast<uint32_t>(bits) >> 12, bits & 0x0FFFu, 3, number);
}

bool BcdDoubleWordNumber(uint32_t doubleWord, int32_t& number) {
  return SignedBcd(doubleWord >> 28, doubleWord & 0x0FFFFFFFu, 7, number);
}

bool S5TimeMilliseconds(uint16_t bits, int64_t& milliseconds) {
  static const int64_t baseMilliseconds[] = {10, 100, 1000, 10000};
  int32_t count = 0;
  if (!BcdDigits(bits & 0x0FFFu, 3, count)) return false;
  milliseconds = count * baseMilliseconds[(bits >> 12) & 0x3];
  return true;
}

DecodedValue DecodeValue(const ValueLine& value, const uint8_t* bytes) {
  switch (value.Type) {
    case ValueType::Bool:
      return Number((bytes[0] >> value.Bit) & 1);
    case ValueType::Byte:
      return Number(bytes[0]);
    case ValueType::SInt:
      return Number(static_cast<int8_t>(bytes[0]));
    case ValueType::USInt:
      return Number(bytes[0]);
    case ValueType::Word:
    case ValueType::UInt:
      return Number(WordOf(bytes));
    case ValueType::Int:
      return Number(static_cast<int16_t>(WordOf(bytes)));
    case ValueType::DWord:
    case ValueType::UDInt:
      return Number(DoubleWordOf(bytes));
    case ValueType::DInt:
    case ValueType::Time:
      return Number(static_cast<int32_t>(DoubleWordOf(bytes)));
    case ValueType::LInt:
      return Number(static_cast<int64_t>(BigEndian(bytes, 8)));
    case ValueType::ULInt:
      return Unsigned(BigEndian(bytes, 8));
    case ValueType::Real:
      return RealValue(bytes);
    case ValueType::LReal:
      return LRealValue(bytes);
    case ValueType::Bcd:
      return BcdLineValue(value, bytes);
    case ValueType::S5Time:
      return S5TimeValue(bytes);
  }
  return Fault("no type");
}
