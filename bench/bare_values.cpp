// The Snap7 calls a hand-written client makes to read a set of values and
// nothing else: connect, the PLC clock, one Cli_ReadMultiVars per request
// with the items given, disconnect. bench/value_reads.sh times it as a
// process of its own, the floor a sensor run with value lines is measured
// against. The requests come from the command line, so this program plans
// nothing: it sends exactly what it is told.
//
//   build/bin/bare_values ADDRESS [--state] ITEM... [/ ITEM...]...
// --state also reads the CPU's operating state after the clock, as a
// profile that asks for it does.
// An ITEM is DBn:START:SIZE, M:START:SIZE, I:START:SIZE or Q:START:SIZE
// (bytes); "/" starts the next request. Prints "<n> requests".
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "snap7.h"

namespace {

struct Request {
  std::vector<TS7DataItem> Items;
};

bool ParseArea(const std::string& text, TS7DataItem& item) {
  item.DBNumber = 0;
  if (text == "M") {
    item.Area = S7AreaMK;
  } else if (text == "I") {
    item.Area = S7AreaPE;
  } else if (text == "Q") {
    item.Area = S7AreaPA;
  } else if (text.size() > 2 && text.compare(0, 2, "DB") == 0) {
    item.Area = S7AreaDB;
    item.DBNumber = std::atoi(text.c_str() + 2);
  } else {
    return false;
  }
  return true;
}

// "DB10:0:80" into an item; false for any other text.
bool ParseItem(const std::string& text, TS7DataItem& item) {
  size_t first = text.find(':');
  size_t second = text.find(':', first == std::string::npos ? first : first + 1);
  if (first == std::string::npos || second == std::string::npos) return false;
  if (!ParseArea(text.substr(0, first), item)) return false;
  item.WordLen = S7WLByte;
  item.Start = std::atoi(text.c_str() + first + 1);
  item.Amount = std::atoi(text.c_str() + second + 1);
  item.Result = 0;
  item.pdata = nullptr;
  return item.Amount > 0 && item.Amount <= 65535;
}

bool ParseRequests(int argc, char** argv, std::vector<Request>& requests) {
  requests.assign(1, Request());
  for (int i = 2; i < argc; ++i) {
    if (std::strcmp(argv[i], "/") == 0) {
      requests.emplace_back();
      continue;
    }
    TS7DataItem item;
    if (!ParseItem(argv[i], item)) return false;
    requests.back().Items.push_back(item);
  }
  for (const Request& request : requests) {
    if (request.Items.empty()) return false;
  }
  return true;
}

// The library's code, or the first item's own refusal.
int ReadRequest(S7Object client, Request& request, std::vector<uint8_t>& buffer) {
  size_t bytes = 0;
  for (const TS7DataItem& item : request.Items) bytes += static_cast<size_t>(item.Amount);
  buffer.resize(bytes);
  size_t offset = 0;
  for (TS7DataItem& item : request.Items) {
    item.pdata = buffer.data() + offset;
    offset += static_cast<size_t>(item.Amount);
  }
  int code =
      Cli_ReadMultiVars(client, request.Items.data(), static_cast<int>(request.Items.size()));
  for (const TS7DataItem& item : request.Items) {
    if (code == 0) code = item.Result;
  }
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<Request> requests;
  bool readState = argc > 2 && std::strcmp(argv[2], "--state") == 0;
  if (readState) {
    argv[2] = argv[1];
    ++argv;
    --argc;
  }
  if (argc < 3 || !ParseRequests(argc, argv, requests)) {
    std::fprintf(stderr,
                 "usage: bare_values ADDRESS [--state] DBn:START:SIZE|M:..|I:..|Q:.. [/ ...]\n");
    return 2;
  }
  std::vector<uint8_t> buffer;
  S7Object client = Cli_Create();
  int code = Cli_ConnectTo(client, argv[1], 0, 1);
  std::tm clock = {};
  if (code == 0) code = Cli_GetPlcDateTime(client, &clock);
  int cpuState = 0;
  if (code == 0 && readState) code = Cli_GetPlcStatus(client, &cpuState);
  size_t sent = 0;
  for (size_t i = 0; code == 0 && i < requests.size(); ++i) {
    code = ReadRequest(client, requests[i], buffer);
    ++sent;
  }
  Cli_Disconnect(client);
  Cli_Destroy(&client);
  if (code != 0) {
    std::fprintf(stderr, "bare_values: Snap7 code 0x%08X\n", static_cast<unsigned>(code));
    return 1;
  }
  std::printf("%u requests\n", static_cast<unsigned>(sent));
  return 0;
}
