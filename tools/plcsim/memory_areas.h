// The data blocks, markers, inputs and outputs of the simulated CPU, and the
// value tokens "ADDRESS=VALUE" that fill them.
#pragma once

#include <cstddef>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace plcsim {

// The sizes of an S7-300's process images and marker memory; an S7-1200's
// are of the same order, and a test needs no more.
inline constexpr std::size_t kMarkerBytes = 8192;
inline constexpr std::size_t kInputBytes = 1024;
inline constexpr std::size_t kOutputBytes = 1024;
// An S7-300's CPU 315 has 256 timers, a word each.
inline constexpr std::size_t kTimers = 256;
// Byte addresses are 16 bits wide in the sensor's notation, so no block
// needs more.
inline constexpr std::size_t kMostBlockBytes = 65536;

struct PlcMemory {
  // By block number; a block exists when it is here.
  std::map<int, std::vector<unsigned char>> DataBlocks;
  // Blocks with optimized access, which refuse every absolute read.
  std::set<int> OptimizedBlocks;
  std::vector<unsigned char> Markers = std::vector<unsigned char>(kMarkerBytes);
  std::vector<unsigned char> Inputs = std::vector<unsigned char>(kInputBytes);
  std::vector<unsigned char> Outputs = std::vector<unsigned char>(kOutputBytes);
  // Timer n's word at bytes 2n and 2n+1, high byte first.
  std::vector<unsigned char> Timers = std::vector<unsigned char>(kTimers * 2);
};

// True for a token that names an address (it starts with a letter), false
// for a counter token "k=v".
bool IsMemoryToken(const std::string& token);

// Applies one token ADDRESS=VALUE: DBn.DBXb.i, DBn.DBBb, DBn.DBWb, DBn.DBDb,
// Mb.i, MBb, MWb, MDb, I/E and Q/A alike, V (data block 1) as on a LOGO!,
// Tn for timer n's word.
// VALUE is decimal (negative: two's complement of the width) or 0x hex; for
// a D address also a number with "." or "e", nan, inf or -inf, stored as an
// IEEE single. A data block grows to hold the value. Throws
// std::invalid_argument naming the token and what is wrong with it.
void ApplyMemoryToken(const std::string& token, PlcMemory& memory);

// Applies "N:SIZE": data block N (1..65535) exists with at least SIZE bytes
// (0..65536). Throws std::invalid_argument naming the text.
void DeclareDataBlock(const std::string& text, PlcMemory& memory);

// Applies "N": data block N refuses absolute reads.
void DeclareOptimizedBlock(const std::string& text, PlcMemory& memory);

// What a read of `size` bytes from byte `start` of an area finds.
enum class MemoryRead { kServed, kOutOfRange, kNoSuchObject };

// Copies the bytes of the S7 area (Snap7's area code) or data block asked
// for into `out`, or says why the CPU refuses them. The timer area counts
// bytes too: timer n is bytes 2n and 2n+1.
MemoryRead ReadMemory(const PlcMemory& memory, int area, int block, long start, long size,
                      unsigned char* out);

}  // namespace plcsim
