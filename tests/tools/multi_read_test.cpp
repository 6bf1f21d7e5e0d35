// Several items in one read request (Cli_ReadMultiVars) against a simulated
// PLC that spoils the reply: the call never hands out bytes the PLC did not
// send for the item, never writes past an item's buffer (each item has a heap
// buffer of its own, exactly its size, for the sanitizer build to watch) and
// never leaves an item looking read when the reply as a whole is no answer.
#include <gtest/gtest.h>

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

#include "plcsim_faults.h"
#include "snap7.h"
#include "support/plc_simulator.h"
#include "support/process.h"
#include "tools/error_text.h"

namespace {

constexpr int kBadPdu = static_cast<int>(errIsoInvalidPDU);
constexpr int kTimedOut = static_cast<int>(errIsoRecvPacket) | ETIMEDOUT;
constexpr int kRefused = static_cast<int>(errCliFunctionRefused);
constexpr int kOutOfRange = static_cast<int>(errCliAddressOutOfRange);
constexpr int kNotAvailable = static_cast<int>(errCliItemNotAvailable);
constexpr unsigned char kUnwritten = 0xA5;

// Addresses no other test takes.
std::string Address(int host) { return "127.0.121." + std::to_string(host); }

// Counters whose bytes all differ, so a shifted or swapped item cannot pass.
const std::vector<std::string> kCounterTokens = {"1=0x1101",  "2=0x2202",  "10=0x3A0A",
                                                 "20=0x4414", "21=0x5515", "22=0x6616"};
struct CounterItem {
  int Start;
  int Amount;
  std::vector<unsigned char> Sent;  // what the PLC holds for the item
};
const std::vector<CounterItem> kItems = {
    {1, 2, {0x11, 0x01, 0x22, 0x02}},
    {10, 1, {0x3A, 0x0A}},
    {20, 3, {0x44, 0x14, 0x55, 0x15, 0x66, 0x16}},
};

// What one Cli_ReadMultiVars of kItems gives: the call's code and each
// item's result; an item whose result is 0 must hold the PLC's bytes, any
// other item its buffer untouched.
struct Outcome {
  int Call;
  std::vector<int> Items;
};
Outcome AllItems(int code) { return {code, std::vector<int>(kItems.size(), code)}; }
const Outcome kRead = {0, {0, 0, 0}};

struct Case {
  const char* Name;
  int Host;
  std::vector<std::string> Fault;
  std::vector<Outcome> Reads;  // one call each, on one connection
};

void ReadAndCheck(S7Object client, const Outcome& expected) {
  std::vector<std::vector<unsigned char>> buffers;
  for (const CounterItem& item : kItems) {
    buffers.emplace_back(2 * static_cast<std::size_t>(item.Amount), kUnwritten);
  }
  std::vector<TS7DataItem> items(kItems.size());
  for (std::size_t i = 0; i < kItems.size(); ++i) {
    items[i].Area = S7AreaCT;
    items[i].WordLen = S7WLCounter;
    items[i].DBNumber = 0;
    items[i].Start = kItems[i].Start;
    items[i].Amount = kItems[i].Amount;
    items[i].Result = -1;
    items[i].pdata = buffers[i].data();
  }
  const auto started = std::chrono::steady_clock::now();
  const int result = Cli_ReadMultiVars(client, items.data(), static_cast<int>(items.size()));
  const auto took = std::chrono::steady_clock::now() - started;
  // The client's receive timeout is 3 s; a call must never wait much longer.
  EXPECT_LT(took, std::chrono::seconds(8));
  EXPECT_EQ(ErrorText(result), ErrorText(expected.Call));
  for (std::size_t i = 0; i < kItems.size(); ++i) {
    SCOPED_TRACE("item " + std::to_string(i + 1));
    EXPECT_EQ(ErrorText(items[i].Result), ErrorText(expected.Items[i]));
    if (result != 0) {
      EXPECT_NE(items[i].Result, 0) << "an item of a failed call looks read";
    }
    const std::vector<unsigned char> untouched(buffers[i].size(), kUnwritten);
    EXPECT_EQ(buffers[i], items[i].Result == 0 ? kItems[i].Sent : untouched);
  }
}

std::vector<Case> Cases() {
  using namespace plcsim;
  // Item 2 answered with a code of its own: the others keep their data.
  const Outcome secondOutOfRange = {0, {0, kOutOfRange, 0}};
  return {
      {"Healthy", 1, {}, {kRead, kRead}},
      {"Fragments", 2, {kFragments, "5"}, {kRead}},
      {"StrayBytes", 3, {kStrayBytes, "512"}, {kRead}},
      // Lengths that do not match what was asked or what arrived.
      {"ItemOverclaim", 4, {kItemOverclaim}, {AllItems(kBadPdu)}},
      {"ItemOverlongOdd", 5, {kItemOverlong, "1"}, {AllItems(kBadPdu)}},
      {"ItemOverlongEven", 6, {kItemOverlong, "2"}, {AllItems(kBadPdu)}},
      {"ItemShortOdd", 7, {kItemShort, "1"}, {AllItems(kBadPdu)}},
      {"ItemShortEven", 8, {kItemShort, "2"}, {AllItems(kBadPdu)}},
      // Cut after item 1: items 2 and 3 are claimed but missing.
      {"ShortReply", 9, {kShortReply, "1:2"}, {AllItems(kBadPdu), kRead}},
      // Bits for bytes, a bit for bytes, an unknown transport size.
      {"TransportByte", 10, {kItemTransport, "04"}, {AllItems(kBadPdu)}},
      {"TransportBit", 11, {kItemTransport, "03"}, {AllItems(kBadPdu)}},
      {"TransportUnknown", 12, {kItemTransport, "0B"}, {AllItems(kBadPdu)}},
      {"ItemCountMore", 13, {kItemCountOff, "1"}, {AllItems(kBadPdu)}},
      {"ItemCountFewer", 14, {kItemCountOff, "-1"}, {AllItems(kBadPdu)}},
      // Item codes: the CPU's own stay the item's, 00 is no success.
      {"ItemCodeZero", 15, {kItemCode, "00"}, {{0, {kBadPdu, kBadPdu, kBadPdu}}}},
      {"ItemCodeZeroSecond", 16, {kItemCode, "00:2"}, {{0, {0, kBadPdu, 0}}}},
      {"ItemCodeNotAvailable",
       17,
       {kItemCode, "0A"},
       {{0, {kNotAvailable, kNotAvailable, kNotAvailable}}}},
      {"ItemCodeOutOfRangeSecond", 18, {kItemCode, "05:2"}, {secondOutOfRange}},
      // Replies that answer another request or none.
      {"SetupReplyToReads", 19, {kSetupReplyToReads}, {AllItems(kBadPdu)}},
      {"DuplicateReply", 20, {kDuplicateReply}, {kRead, AllItems(kBadPdu)}},
      {"PutGetOff", 21, {kPutGetOff}, {AllItems(kRefused)}},
      {"WrongLength", 22, {kWrongLength, "1"}, {AllItems(kTimedOut), kRead}},
      {"CutShortReply", 23, {kCutShortReply}, {AllItems(kTimedOut)}},
      {"DropOnRead", 24, {kDropOnRead}, {AllItems(kTimedOut)}},
      // A reply laid out as the read's, whose S7 header makes it none: a
      // job, an ack carrying data, another protocol's id.
      {"ReplyPduType01", 25, {kReplyPduType, "01"}, {AllItems(kBadPdu), AllItems(kBadPdu)}},
      {"ReplyPduType02", 26, {kReplyPduType, "02"}, {AllItems(kBadPdu)}},
      {"ReplyProtocolId33", 27, {kReplyProtocolId, "33"}, {AllItems(kBadPdu)}},
  };
}

class MultiRead : public testing::TestWithParam<Case> {};

TEST_P(MultiRead, GivesOnlyWhatThePlcSentForEachItem) {
  const Case& c = GetParam();
  std::vector<std::string> options = c.Fault;
  options.insert(options.end(), kCounterTokens.begin(), kCounterTokens.end());
  ScopedSimulatedPlc plc(Address(c.Host), options);
  S7Object client = Cli_Create();
  const int connected = Cli_ConnectTo(client, Address(c.Host).c_str(), 0, 2);
  ASSERT_EQ(connected, 0) << ErrorText(connected);
  for (std::size_t k = 0; k < c.Reads.size(); ++k) {
    SCOPED_TRACE("read " + std::to_string(k + 1));
    ReadAndCheck(client, c.Reads[k]);
  }
  const auto started = std::chrono::steady_clock::now();
  Cli_Disconnect(client);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(8));
  Cli_Destroy(&client);
}

INSTANTIATE_TEST_SUITE_P(Faults, MultiRead, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<Case>& param) {
                           return std::string(param.param.Name);
                         });

// The lines plcsim printed since its ready line, up to `count` of them; the
// proxy writes each before it relays the request, so they are there once
// the reply is.
std::string Lines(int fd, int count) {
  std::string text;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (count > 0 && std::chrono::steady_clock::now() < deadline) {
    pollfd wait = {fd, POLLIN, 0};
    if (poll(&wait, 1, 100) <= 0) continue;
    char c;
    if (read(fd, &c, 1) != 1) break;
    text += c;
    if (c == '\n') --count;
  }
  return text;
}

// The proxy names every item of every read it relays, in the sensor's
// notation, so a test can count requests and see what each asked for.
TEST(MultiRead, LogsEachRequestWithItsItems) {
  const std::string address = Address(30);
  std::vector<std::string> options = {plcsim::kLogReads};
  options.insert(options.end(), kCounterTokens.begin(), kCounterTokens.end());
  ScopedSimulatedPlc plc(address, options);
  S7Object client = Cli_Create();
  ASSERT_EQ(Cli_ConnectTo(client, address.c_str(), 0, 2), 0);
  ReadAndCheck(client, kRead);
  unsigned char word[2];
  EXPECT_EQ(Cli_CTRead(client, 7, 1, word), 0);
  EXPECT_EQ(Lines(plc.Plc().ExitWatch, 3),
            "read 3 items: Z1 2, Z10 1, Z20 3\nread 1 items: Z7 1\n");
  Cli_Disconnect(client);
  Cli_Destroy(&client);
}

}  // namespace
