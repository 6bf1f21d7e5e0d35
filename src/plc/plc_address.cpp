#include "plc/plc_address.h"

#include "base/text.h"

namespace {

constexpr int AddressParts = 4;

// A part of one or more decimal digits up to 255, without its leading zeros;
// "" when the text is no such part.
std::string PlainPart(const std::string& part) {
  if (part.empty()) return "";
  for (char c : part) {
    if (c < '0' || c > '9') return "";
  }
  size_t first = part.find_first_not_of('0');
  std::string digits = first == std::string::npos ? "0" : part.substr(first);
  if (digits.size() > 3 || std::stoi(digits) > 255) return "";
  return digits;
}

// False when address is no four such parts.
bool PlainForm(const std::string& address, std::string& plain) {
  plain.clear();
  size_t begin = 0;
  for (int part = 1; part <= AddressParts; ++part) {
    size_t end = part < AddressParts ? address.find('.', begin) : address.size();
    if (end == std::string::npos) return false;
    std::string digits = PlainPart(address.substr(begin, end - begin));
    if (digits.empty()) return false;
    plain += (part > 1 ? "." : "") + digits;
    begin = end + 1;
  }
  return true;
}

}  // namespace

bool IsIpv4Address(const std::string& text) {
  std::string plain;
  return PlainForm(Trimmed(text), plain);
}

std::string PlainAddress(const std::string& text) {
  std::string address = Trimmed(text);
  std::string plain;
  if (address.empty() || !PlainForm(address, plain)) return text;
  size_t at = text.find(address);
  return text.substr(0, at) + plain + text.substr(at + address.size());
}
