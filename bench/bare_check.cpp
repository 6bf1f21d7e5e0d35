// The Snap7 calls a check makes and nothing else: connect, the PLC clock,
// one counter window, disconnect. bench/plugin_check.sh times it as a
// process of its own, the floor a whole sensor run is measured against.
//
//   build/bin/bare_check ADDRESS START COUNT
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "snap7.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: bare_check ADDRESS START COUNT\n");
    return 2;
  }
  const int start = std::atoi(argv[2]);
  const int count = std::atoi(argv[3]);
  std::vector<uint8_t> window(static_cast<size_t>(count > 0 ? count : 0) * 2);
  S7Object client = Cli_Create();
  int code = Cli_ConnectTo(client, argv[1], 0, 2);
  std::tm clock = {};
  if (code == 0) code = Cli_GetPlcDateTime(client, &clock);
  if (code == 0) code = Cli_CTRead(client, start, count, window.data());
  Cli_Disconnect(client);
  Cli_Destroy(&client);
  if (code != 0)
    std::fprintf(stderr, "bare_check: Snap7 code 0x%08X\n", static_cast<unsigned>(code));
  return code == 0 ? 0 : 1;
}
