#include "plc/read_plan.h"

#include <gtest/gtest.h>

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

TEST(ReadPlan, TouchingAndOverlappingBytesOfOneBlockAreOneItem) {
  EXPECT_EQ(Planned({"DB5.DBW4", "DB5.DBD8", "DB5.DBX0.3", "DB5.DBW6", "DB5.DBB5"}, 240),
            std::vector<std::string>{"DB5.DBB0 Size=1, DB5.DBB4 Size=8"});
  EXPECT_EQ(Planned({"MW20", "MB22", "IW64", "QB0", "M1.0", "DB5.DBW2"}, 240),
            std::vector<std::string>{"DB5.DBB2 Size=2, MB1 Size=1, MB20 Size=3, IB64 Size=2, "
                                     "QB0 Size=1"});
  // A gap keeps two items: bytes nobody asked for might not exist.
  EXPECT_EQ(Planned({"DB5.DBW0", "DB5.DBW4", "DB6.DBW2"}, 240),
            std::vector<std::string>{"DB5.DBB0 Size=2, DB5.DBB4 Size=2, DB6.DBB2 Size=2"});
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
