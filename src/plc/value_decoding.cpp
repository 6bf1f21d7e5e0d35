#include "plc/value_decoding.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <string>

#include "base/text.h"
#include "plc/counter_acquisition.h"

namespace {

uint32_t BigEndian(const uint8_t* bytes, int32_t count) {
  uint32_t number = 0;
  for (int32_t i = 0; i < count; ++i) number = (number << 8) | bytes[i];
  return number;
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

DecodedValue RealValue(const uint8_t* bytes) {
  uint32_t bits = BigEndian(bytes, 4);
  float real = 0;
  std::memcpy(&real, &bits, sizeof real);
  // A NaN or an infinity is no measurement: shown as a number, a host would
  // chart or alarm on it.
  if (std::isnan(real)) return Fault("Real is not a number (" + HexDigits(bytes, 4) + ")");
  if (std::isinf(real)) return Fault("Real is infinite (" + HexDigits(bytes, 4) + ")");
  DecodedValue decoded;
  decoded.Text = FloatText(real);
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

std::string FloatText(float value) {
  // The shortest digits that read back as the same float come in scientific
  // form ("1.5e+01"); a host wants them as plain decimal ("15").
  char text[32];
  std::to_chars_result result =
      std::to_chars(text, text + sizeof text, value, std::chars_format::scientific);
  std::string written(text, result.ptr);
  size_t e = written.find('e');
  std::string sign = written[0] == '-' ? "-" : "";
  std::string digits;
  for (char c : written.substr(sign.size(), e - sign.size())) {
    if (c != '.') digits += c;
  }
  // The decimal point stands after this many digits.
  long point = std::stol(written.substr(e + 1)) + 1;
  if (point <= 0) return sign + "0." + std::string(static_cast<size_t>(-point), '0') + digits;
  if (static_cast<size_t>(point) >= digits.size()) {
    return sign + digits + std::string(static_cast<size_t>(point) - digits.size(), '0');
  }
  return sign + digits.substr(0, static_cast<size_t>(point)) + "." +
         digits.substr(static_cast<size_t>(point));
}

DecodedValue DecodeValue(const ValueLine& value, const uint8_t* bytes) {
  switch (value.Type) {
    case ValueType::Bool:
      return Number((bytes[0] >> value.Bit) & 1);
    case ValueType::Byte:
      return Number(bytes[0]);
    case ValueType::Word:
      return Number(BigEndian(bytes, 2));
    case ValueType::Int:
      return Number(static_cast<int16_t>(BigEndian(bytes, 2)));
    case ValueType::DWord:
      return Number(BigEndian(bytes, 4));
    case ValueType::DInt:
      return Number(static_cast<int32_t>(BigEndian(bytes, 4)));
    case ValueType::Real:
      return RealValue(bytes);
    case ValueType::S5Time: {
      // Bits 12 and 13 give the time base, three BCD digits its count;
      // bits 14 and 15 mean nothing.
      static const long long baseMs[] = {10, 100, 1000, 10000};
      uint32_t timeWord = BigEndian(bytes, 2);
      std::string digits = HexDigits(bytes, 2).substr(1);
      if (digits.find_first_not_of("0123456789") != std::string::npos) {
        return Fault("no S5Time (word " + HexDigits(bytes, 2) + ")");
      }
      return Number(std::stoll(digits) * baseMs[(timeWord >> 12) & 3]);
    }
    case ValueType::Bcd: {
      std::string digits = HexDigits(bytes, 2);
      int32_t count = 0;
      if (!BcdValue(digits, count)) return Fault("no BCD count (word " + digits + ")");
      return Number(count);
    }
  }
  return Fault("no type");
}
