#include "counter_bank.h"

#include <sstream>
#include <stdexcept>

namespace plcsim {

namespace {

// The digit's value, or -1 when c is no digit of the base (10 or 16).
int DigitValue(char c, int base) {
  int digit = -1;
  if (c >= '0' && c <= '9') digit = c - '0';
  if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
  if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
  return digit < base ? digit : -1;
}

// Strict on purpose: std::stoul would take signs, blanks and trailing junk,
// and a typo in a test fixture should stop the simulator, not shift a value.
bool ParseNumber(const std::string& text, int base, unsigned long max, unsigned long& value) {
  if (text.empty() || text.size() > 8) return false;
  unsigned long result = 0;
  for (char c : text) {
    const int digit = DigitValue(c, base);
    if (digit < 0) return false;
    result = result * base + static_cast<unsigned long>(digit);
  }
  if (result > max) return false;
  value = result;
  return true;
}

std::uint16_t EncodeBcd(unsigned long value) {
  return static_cast<std::uint16_t>((value / 100) << 8 | (value / 10 % 10) << 4 | value % 10);
}

}  // namespace

CounterBank::CounterBank() : values_(kCounterCount, 0) {}

void CounterBank::Set(long number, std::uint16_t value) { values_.at(number) = value; }

std::uint16_t CounterBank::Get(long number) const { return values_.at(number); }

bool CounterBank::ReadWords(long first, long count, unsigned char* out) const {
  if (first < 0 || count < 0 || first > kCounterCount - count) return false;
  for (long k = first; k < first + count; ++k) {
    *out++ = static_cast<unsigned char>(values_[k] >> 8);
    *out++ = static_cast<unsigned char>(values_[k] & 0xFF);
  }
  return true;
}

void ApplyValueToken(const std::string& token, bool bcd, CounterBank& bank) {
  const auto fail = [&token](const std::string& why) {
    throw std::invalid_argument("bad value token '" + token + "': " + why);
  };
  const std::size_t equals = token.find('=');
  if (equals == std::string::npos) fail("expected counter=value");
  const std::string numberText = token.substr(0, equals);
  const std::string valueText = token.substr(equals + 1);

  unsigned long number = 0;
  if (!ParseNumber(numberText, 10, CounterBank::kCounterCount - 1, number)) {
    fail("counter number must be decimal 0.." + std::to_string(CounterBank::kCounterCount - 1));
  }

  unsigned long value = 0;
  if (bcd) {
    if (!ParseNumber(valueText, 10, 999, value)) fail("BCD value must be decimal 0..999");
    bank.Set(static_cast<long>(number), EncodeBcd(value));
    return;
  }
  const bool hex =
      valueText.size() > 2 && valueText[0] == '0' && (valueText[1] == 'x' || valueText[1] == 'X');
  const bool parsed = hex ? ParseNumber(valueText.substr(2), 16, 0xFFFF, value)
                          : ParseNumber(valueText, 10, 0xFFFF, value);
  if (!parsed) fail("value must be decimal or 0x hex 0..65535");
  bank.Set(static_cast<long>(number), static_cast<std::uint16_t>(value));
}

}  // namespace plcsim
