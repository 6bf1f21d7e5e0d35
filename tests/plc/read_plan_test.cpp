#include "plc/read_plan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "profile/value_line.h"

namespace {

std::vector<ValueLine> Values(const std::vector<std::string>& addresses) {
  std::vector<ValueLine> values;
  for (const std::string& address : addresses) {
    ValueLine value;
    value.Text = "* " + address + ": v";
    EXPECT_EQ(ParseValueLine(value, false), "") << address;
    values.push_back(value);
  }
  return values;
}

std::vector<std::string> PlanText(const std::vector<ReadRequest>& plan) {
  std::vector<std::string> text;
  for (const ReadRequest& request : plan) {
    std::string line;
    for (const ReadItem& item : request.Items) {
      line += (line.empty() ? "" : ", ") + ReadItemText(item, false);
    }
    text.push_back(line);
  }
  return text;
}

std::vector<std::string> Planned(const std::vector<std::string>& addresses, int pdu) {
  std::vector<ReadRequest> plan;
  EXPECT_TRUE(PlanReads(Values(addresses), pdu, plan));
  return PlanText(plan);
}

// What every plan must be: each value carried once, whole, by an item that
// starts at the first byte of a value it carries and ends at the last, in
// requests and replies within the PDU and the protocol's 20 items.
void ExpectSound(const std::vector<ValueLine>& values, const std::vector<ReadRequest>& plan,
                 int pdu) {
  std::vector<int> carried(values.size(), 0);
  for (const ReadRequest& request : plan) {
    EXPECT_LE(request.Items.size(), 20u);
    EXPECT_LE(RequestBytes(request), pdu);
    EXPECT_LE(ReplyBytes(request), pdu);
    for (const ReadItem& item : request.Items) {
      int32_t first = INT32_MAX;
      int32_t last = 0;
      for (size_t index : item.Values) {
        const ValueLine& value = values[index];
        ++carried[index];
        EXPECT_EQ(value.Area, item.Area);
        EXPECT_EQ(value.Block, item.Block);
        EXPECT_GE(value.Byte, item.Start) << value.Address;
        EXPECT_LE(value.Byte + value.Width, item.Start + item.Size) << value.Address;
        first = std::min(first, value.Byte);
        last = std::max(last, value.Byte + value.Width);
      }
      EXPECT_EQ(item.Start, first) << ReadItemText(item, false);
      EXPECT_EQ(item.Start + item.Size, last) << ReadItemText(item, false);
    }
  }
  EXPECT_EQ(carried, std::vector<int>(values.size(), 1));
}

// count addresses from prefix and first on, step bytes apart.
std::vector<std::string> Spaced(const std::string& prefix, int count, int step, int first = 0) {
  std::vector<std::string> addresses;
  for (int i = 0; i < count; ++i) addresses.push_back(prefix + std::to_string(first + step * i));
  return addresses;
}

// A word at byte 0 of each of count blocks from DB1 on.
std::vector<std::string> Blocks(int count) {
  std::vector<std::string> addresses;
  for (int i = 1; i <= count; ++i) addresses.push_back("DB" + std::to_string(i) + ".DBW0");
  return addresses;
}

std::vector<std::string> Joined(std::initializer_list<std::vector<std::string>> runs) {
  std::vector<std::string> addresses;
  for (const std::vector<std::string>& run : runs) {
    addresses.insert(addresses.end(), run.begin(), run.end());
  }
  return addresses;
}

size_t RequestsFor(const std::vector<std::string>& addresses, int pdu) {
  std::vector<ValueLine> values = Values(addresses);
  std::vector<ReadRequest> plan;
  EXPECT_TRUE(PlanReads(values, pdu, plan));
  ExpectSound(values, plan, pdu);
  return plan.size();
}

TEST(ReadPlan, TouchingAndOverlappingBytesOfOneBlockAreOneItem) {
  EXPECT_EQ(Planned({"DB5.DBW4", "DB5.DBD8", "DB5.DBX0.3", "DB5.DBW6", "DB5.DBB5"}, 240),
            std::vector<std::string>{"DB5.DBB0 Size=1, DB5.DBB4 Size=8"});
  EXPECT_EQ(Planned({"MW20", "MB22", "IW64", "QB0", "M1.0", "DB5.DBW2"}, 240),
            std::vector<std::string>{"DB5.DBB2 Size=2, MB1 Size=1, MB20 Size=3, IB64 Size=2, "
                                     "QB0 Size=1"});
  // A gap is read along only where that saves a request.
  EXPECT_EQ(Planned({"DB5.DBW0", "DB5.DBW4", "DB6.DBW2"}, 240),
            std::vector<std::string>{"DB5.DBB0 Size=2, DB5.DBB4 Size=2, DB6.DBB2 Size=2"});
}

TEST(ReadPlan, GapsAreReadAlongOnlyWhereThatSavesARequest) {
  // 25 words 4 bytes apart are 25 items, two requests at 240 unless some
  // gaps are read; 16 of them fit one request without.
  std::vector<ReadRequest> plan;
  std::vector<ValueLine> spaced = Values(Spaced("DB3.DBW", 25, 4));
  ASSERT_TRUE(PlanReads(spaced, 240, plan));
  ExpectSound(spaced, plan, 240);
  ASSERT_EQ(plan.size(), 1u);
  EXPECT_LT(plan[0].Items.size(), 20u);
  EXPECT_EQ(Planned(Spaced("DB3.DBW", 16, 4), 240).front(),
            "DB3.DBB0 Size=2, DB3.DBB4 Size=2, DB3.DBB8 Size=2, DB3.DBB12 Size=2, "
            "DB3.DBB16 Size=2, DB3.DBB20 Size=2, DB3.DBB24 Size=2, DB3.DBB28 Size=2, "
            "DB3.DBB32 Size=2, DB3.DBB36 Size=2, DB3.DBB40 Size=2, DB3.DBB44 Size=2, "
            "DB3.DBB48 Size=2, DB3.DBB52 Size=2, DB3.DBB56 Size=2, DB3.DBB60 Size=2");
  // Between blocks and areas there is nothing to read along.
  EXPECT_EQ(RequestsFor(Joined({Blocks(20), {"MW0"}}), 240), 2u);
}

// The fewest requests, where filling them in address order takes more.
TEST(ReadPlan, RequestsAreAsFewAsAnyPlanCanTake) {
  // The set: 103 double words in four areas fit two requests at
  // 240 ({DB1 152 bytes, I 60} and {M 100, Q 100}); next fit takes three.
  const std::vector<std::string> doubles = Joined(
      {Spaced("DB1.DBD", 38, 4), Spaced("MD", 25, 4), Spaced("ID", 15, 4), Spaced("QD", 25, 4)});
  // 127 values of every width, gaps in between as a real profile has them.
  const std::vector<std::string> mixed =
      Joined({Spaced("DB20.DBW", 16, 6), Spaced("DB20.DBD", 16, 4, 100),
              Spaced("DB20.DBB", 16, 1, 200), Spaced("MW", 15, 10), Spaced("MD", 15, 4, 400),
              Spaced("IB", 25, 3), Spaced("QW", 12, 2), Spaced("QB", 12, 2, 100)});
  struct Case {
    const char* Name;
    std::vector<std::string> Addresses;
    int Pdu;
    size_t Requests;
  };
  const Case cases[] = {
      {"doubles at 240", doubles, 240, 2},
      {"doubles at 480", doubles, 480, 1},
      {"mixed at 240", mixed, 240, 3},
      {"mixed at 480", mixed, 480, 2},
      {"mixed at 960", mixed, 960, 1},
      // 40 items: three requests of 19 at 240, two of 20 at 480.
      {"40 blocks at 240", Blocks(40), 240, 3},
      {"40 blocks at 480", Blocks(40), 480, 2},
      // 508 bytes of one block: cut between values into three replies.
      {"127 touching double words at 240", Spaced("DB1.DBD", 127, 4), 240, 3},
      {"127 touching double words at 480", Spaced("DB1.DBD", 127, 4), 480, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(RequestsFor(c.Addresses, c.Pdu), c.Requests);
  }
}

TEST(ReadPlan, ReadsNoByteBeyondTheValues) {
  // Across the gaps of one block: from the first value's byte, up to the
  // last one's, odd as it is.
  std::vector<std::string> addresses = Spaced("DB7.DBW", 24, 3, 5);
  addresses.push_back("DB7.DBX90.1");
  std::vector<ValueLine> values = Values(addresses);
  std::vector<ReadRequest> plan;
  ASSERT_TRUE(PlanReads(values, 240, plan));
  ExpectSound(values, plan, 240);
  ASSERT_EQ(plan.size(), 1u);
  EXPECT_EQ(plan[0].Items.front().Start, 5);
  const ReadItem& last = plan[0].Items.back();
  EXPECT_EQ(last.Start + last.Size, 91);
}

TEST(ReadPlan, AnOddItemGoesLastWhereItsFillByteWouldNotFit) {
  // At a PDU of 241 a reply holds 227 bytes: DB2's 218 and DB1's one fit
  // only with DB1's byte last, unpadded.
  std::vector<std::string> addresses = Spaced("DB2.DBD", 54, 4);
  addresses.push_back("DB2.DBW216");
  addresses.push_back("DB1.DBB0");
  EXPECT_EQ(Planned(addresses, 241),
            std::vector<std::string>{"DB2.DBB0 Size=218, DB1.DBB0 Size=1"});
  EXPECT_EQ(Planned(addresses, 242),
            std::vector<std::string>{"DB1.DBB0 Size=1, DB2.DBB0 Size=218"});
}

TEST(ReadPlan, FortyWordsOfOneBlockAreOneRequest) {
  std::vector<std::string> addresses;
  for (int i = 0; i < 40; ++i) addresses.push_back("DB10.DBW" + std::to_string(2 * i));
  EXPECT_EQ(Planned(addresses, 240), std::vector<std::string>{"DB10.DBB0 Size=80"});
}

TEST(ReadPlan, ItemsPerRequestFollowThePduAndTheProtocol) {
  std::vector<std::string> addresses;
  for (int i = 1; i <= 25; ++i) addresses.push_back("DB" + std::to_string(i) + ".DBW0");
  std::vector<ReadRequest> plan;
  // At 240 bytes a request holds 19 item specifications; at 960 the
  // protocol's 20 items are the limit.
  ASSERT_TRUE(PlanReads(Values(addresses), 240, plan));
  ASSERT_EQ(plan.size(), 2u);
  EXPECT_EQ(plan[0].Items.size(), 19u);
  ASSERT_TRUE(PlanReads(Values(addresses), 960, plan));
  ASSERT_EQ(plan.size(), 2u);
  EXPECT_EQ(plan[0].Items.size(), 20u);
  for (const ReadRequest& request : plan) {
    EXPECT_LE(RequestBytes(request), 960);
    EXPECT_LE(ReplyBytes(request), 960);
  }
}

TEST(ReadPlan, RepliesStayWithinThePdu) {
  // 127 double words of one block: 508 bytes do not fit one reply of 240.
  std::vector<std::string> addresses;
  for (int i = 0; i < 127; ++i) addresses.push_back("DB1.DBD" + std::to_string(4 * i));
  std::vector<ReadRequest> plan;
  ASSERT_TRUE(PlanReads(Values(addresses), 240, plan));
  size_t carried = 0;
  for (const ReadRequest& request : plan) {
    EXPECT_LE(ReplyBytes(request), 240);
    for (const ReadItem& item : request.Items) {
      carried += item.Values.size();
      for (size_t index : item.Values) {
        // No value is cut between two items.
        EXPECT_GE(4 * static_cast<int32_t>(index), item.Start);
        EXPECT_LE(4 * static_cast<int32_t>(index) + 4, item.Start + item.Size);
      }
    }
  }
  EXPECT_EQ(carried, 127u);
  EXPECT_EQ(plan.size(), 3u);
}

TEST(ReadPlan, OddItemsArePaddedButTheLast) {
  ReadRequest request;
  request.Items.resize(2);
  request.Items[0].Size = 3;
  request.Items[1].Size = 1;
  EXPECT_EQ(RequestBytes(request), 10 + 2 + 24);
  EXPECT_EQ(ReplyBytes(request), 12 + 2 + (4 + 3 + 1) + (4 + 1));
}

TEST(ReadPlan, NoPlanWhenOneValueDoesNotFitAReply) {
  std::vector<ReadRequest> plan;
  EXPECT_FALSE(PlanReads(Values({"MD0"}), 21, plan));
  EXPECT_TRUE(plan.empty());
  EXPECT_TRUE(PlanReads(Values({"MD0"}), 22, plan));
}

TEST(ReadPlan, FailuresAreNamedByTheFirstValueInProfileOrder) {
  std::vector<ReadRequest> plan;
  ASSERT_TRUE(PlanReads(Values({"MW20", "DB5.DBW6", "DB5.DBW4"}), 240, plan));
  ASSERT_EQ(plan.size(), 1u);
  EXPECT_EQ(FirstValueOf(plan[0].Items[0]), 1u);
  EXPECT_EQ(FirstValueOf(plan[0]), 0u);
}

}  // namespace
