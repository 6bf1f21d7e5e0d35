#include "base/text.h"

#include <charconv>
#include <cstdint>
#include <stdexcept>

const char* const Utf8ByteOrderMark = "\xEF\xBB\xBF";

namespace {

bool IsBlankOrControl(char c) { return static_cast<unsigned char>(c) <= 32; }

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The digits of a scientific text ("-1.5e+01") rewritten plainly ("-15"):
// a host wants no exponent.
std::string PlainFromScientific(const std::string& written) {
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

template <typename Number>
std::string Shortest(Number value) {
  // Large enough for a double's 17 digits, sign, point and exponent.
  char text[48];
  std::to_chars_result result =
      std::to_chars(text, text + sizeof text, value, std::chars_format::scientific);
  return PlainFromScientific(std::string(text, result.ptr));
}

// A plain decimal text's parts: its sign, its whole digits without leading
// zeros and its fraction without trailing ones; zero has no sign.
struct DecimalParts {
  bool Negative = false;
  std::string Whole;
  std::string Fraction;
};

DecimalParts PartsOf(const std::string& text) {
  DecimalParts parts;
  size_t at = 0;
  if (at < text.size() && (text[at] == '-' || text[at] == '+')) {
    parts.Negative = text[at] == '-';
    ++at;
  }
  size_t point = text.find('.', at);
  parts.Whole = text.substr(at, point == std::string::npos ? std::string::npos : point - at);
  parts.Fraction = point == std::string::npos ? "" : text.substr(point + 1);
  parts.Whole.erase(0, parts.Whole.find_first_not_of('0'));
  parts.Fraction.erase(parts.Fraction.find_last_not_of('0') + 1);
  if (parts.Whole.empty() && parts.Fraction.empty()) parts.Negative = false;
  return parts;
}

// Magnitudes only: more whole digits is larger, then digit by digit.
int CompareMagnitudes(const DecimalParts& a, const DecimalParts& b) {
  if (a.Whole.size() != b.Whole.size()) return a.Whole.size() < b.Whole.size() ? -1 : 1;
  int whole = a.Whole.compare(b.Whole);
  if (whole != 0) return whole < 0 ? -1 : 1;
  int fraction = a.Fraction.compare(b.Fraction);
  return fraction < 0 ? -1 : fraction > 0 ? 1 : 0;
}

}  // namespace

std::string Trimmed(const std::string& text) {
  size_t first = 0;
  size_t end = text.size();
  while (first < end && IsBlankOrControl(text[first])) ++first;
  while (end > first && IsBlankOrControl(text[end - 1])) --end;
  return text.substr(first, end - first);
}

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

bool StartsWith(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

std::string Before(const std::string& text, const std::string& part) {
  return text.substr(0, text.find(part));
}

std::string CutAt(const std::string& text, size_t position, size_t count) {
  if (position >= text.size()) return "";
  return text.substr(position, count);
}

bool TryWholeNumber(const std::string& text, int32_t& value) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  bool hex = false;
  if (i < text.size() && (text[i] == '$' || text[i] == 'x' || text[i] == 'X')) {
    hex = true;
    i += 1;
  } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    hex = true;
    i += 2;
  }
  if (i == text.size()) return false;

  uint64_t magnitude = 0;
  for (; i < text.size(); ++i) {
    int digit = HexDigitValue(text[i]);
    if (digit < 0 || (!hex && digit > 9)) return false;
    magnitude = magnitude * (hex ? 16 : 10) + static_cast<uint64_t>(digit);
    // Hexadecimal is a 32-bit pattern, decimal a signed 32-bit value.
    if (magnitude > (hex ? 0xFFFFFFFFull : 0x80000000ull)) return false;
  }
  if (hex) {
    uint32_t pattern = static_cast<uint32_t>(magnitude);
    if (negative) pattern = 0u - pattern;
    value = static_cast<int32_t>(pattern);
    return true;
  }
  if (!negative && magnitude > 0x7FFFFFFFull) return false;
  int64_t signedValue =
      negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude);
  value = static_cast<int32_t>(signedValue);
  return true;
}

int32_t WholeNumber(const std::string& text, const std::string& what) {
  int32_t value = 0;
  if (!TryWholeNumber(text, value)) {
    throw std::invalid_argument(what + " \"" + text + "\" is not a whole number");
  }
  return value;
}

std::string Decimal(long long value) { return std::to_string(value); }

std::string ShortestDecimal(float value) { return Shortest(value); }

std::string ShortestDecimal(double value) { return Shortest(value); }

namespace {

template <typename Number>
std::string RoundedForHosts(Number value) {
  std::string shortest = Shortest(value);
  size_t point = shortest.find('.');
  if (point == std::string::npos ||
      shortest.size() - point - 1 <= static_cast<size_t>(HostDecimalPlaces)) {
    return shortest;
  }
  // Only a value below 0.0001 has more places than that: its fixed text is
  // short, and rounded from the exact binary value.
  char text[64];
  std::to_chars_result result =
      std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, HostDecimalPlaces);
  return PlainDecimalText(std::string(text, result.ptr));
}

}  // namespace

std::string HostDecimal(float value) { return RoundedForHosts(value); }

std::string HostDecimal(double value) { return RoundedForHosts(value); }

std::string PlainDecimalText(const std::string& text) {
  DecimalParts parts = PartsOf(text);
  return (parts.Negative ? "-" : "") + (parts.Whole.empty() ? "0" : parts.Whole) +
         (parts.Fraction.empty() ? "" : "." + parts.Fraction);
}

int CompareDecimalTexts(const std::string& a, const std::string& b) {
  DecimalParts first = PartsOf(a);
  DecimalParts second = PartsOf(b);
  if (first.Negative != second.Negative) return first.Negative ? -1 : 1;
  int magnitude = CompareMagnitudes(first, second);
  return first.Negative ? -magnitude : magnitude;
}

std::string Lowered(std::string text) {
  for (char& c : text) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return text;
}

std::string ListText(const std::vector<std::string>& items, const std::string& last) {
  std::string text;
  for (size_t i = 0; i < items.size(); ++i) {
    text += (i == 0 ? "" : i + 1 == items.size() ? " " + last + " " : ", ") + items[i];
  }
  return text;
}
