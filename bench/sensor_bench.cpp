// How long the run's own work takes for the largest window: reading a
// profile with a line for every counter, dumping and naming 127 counters.
// A host starts the sensor every scan, so this must stay far below the
// network round trip (about a millisecond on a plant network).
//
//   build/bin/sensor_bench
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "plc/counter_acquisition.h"
#include "profile/profile_reader.h"
#include "report/result_output.h"

namespace {

std::string LargeProfile() {
  std::string text =
      "IP-Addr....: 127.0.9.5\r\nSPS-Rack...: 0\r\nSPS-Slot...: 2\r\nSPS-Type...: S7 - 300\r\n"
      "Description: Press line 3, piece counters\r\n";
  for (int k = 0; k < 512; ++k) {
    text += "* Z" + std::to_string(k) + ": Counter number " + std::to_string(k) + ";pcs;Bcd\r\n";
  }
  return text;
}

void ReadLargeProfile(benchmark::State& benchState) {
  const std::string text = LargeProfile();
  for (auto _ : benchState) {
    RunState state;
    state.Start = 100;
    state.Count = 127;
    state.TableBase = 100;
    ApplyProfileText(state, text, "Line1.Prf");
    benchmark::DoNotOptimize(state.CounterTable);
  }
  benchState.SetBytesProcessed(static_cast<int64_t>(benchState.iterations() * text.size()));
}
BENCHMARK(ReadLargeProfile);

void DumpAndNameFullWindow(benchmark::State& benchState) {
  std::vector<uint8_t> bytes(254);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i % 10);
  RunState state;
  for (auto _ : benchState) {
    DumpBuffer(state, bytes.data(), 254);
    for (int i = 0; i < 127; ++i) {
      std::string name;
      std::string unit;
      SplitCounterLine("Counter number 1;pcs;Bcd", name, unit);
      int32_t value = 0;
      BcdValue(state.BufferHex.substr(static_cast<size_t>(i) * 4, 4), value);
      benchmark::DoNotOptimize(ChannelKey("Z" + std::to_string(i) + ": " + name));
      benchmark::DoNotOptimize(value);
    }
  }
}
BENCHMARK(DumpAndNameFullWindow);

}  // namespace

BENCHMARK_MAIN();
