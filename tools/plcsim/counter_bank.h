// The counters of the simulated CPU and the value tokens that fill them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace plcsim {

// S7 numbers counters with 16 bits; the bank covers all of them so that any
// window a client may ask for is either served or plainly outside the bank.
class CounterBank {
 public:
  static constexpr long kCounterCount = 65536;

  CounterBank();

  void Set(long number, std::uint16_t value);
  std::uint16_t Get(long number) const;

  // Writes counters first..first+count-1 as words, high byte first, the way a
  // CPU puts them on the wire. False, writing nothing, when the window is not
  // wholly inside the bank.
  bool ReadWords(long first, long count, unsigned char* out) const;

 private:
  std::vector<std::uint16_t> values_;
};

// Applies one token "k=v": counter k (decimal) gets the word v, decimal or 0x
// hex up to 0xFFFF. With bcd, v is decimal 0..999 and is stored as three BCD
// digits, as the CPU's own counter instructions keep it. Throws
// std::invalid_argument naming the token and what is wrong with it.
void ApplyValueToken(const std::string& token, bool bcd, CounterBank& bank);

}  // namespace plcsim
