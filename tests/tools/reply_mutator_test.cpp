// The hostile PLC's changes must say truthfully what the changed reply
// carries: the fuzz judges the sensor by the counter values the change
// names, so a change that names values the client never takes, or hides
// values it does take, makes a false success pass or a sound run fail.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "cpu_answers.h"
#include "reply_mutator.h"
#include "wire_frames.h"

namespace {

using plcsim::Bytes;

constexpr unsigned char kReferenceHigh = 0x12;
constexpr unsigned char kReferenceLow = 0x34;

Bytes WithHeaders(Bytes s7) {
  // TPKT (length filled in below) and a COTP data header, then the message.
  const Bytes headers{0x03, 0x00, 0x00, 0x00, 0x02, 0xF0, 0x80};
  Bytes frame(headers.size() + s7.size());
  std::copy(headers.begin(), headers.end(), frame.begin());
  std::copy(s7.begin(), s7.end(), frame.begin() + static_cast<std::ptrdiff_t>(headers.size()));
  plcsim::SetWordAt(frame, 2, frame.size());
  return frame;
}

// A CPU's answer to a read of three counters holding 0x0101, 0x0202, 0x0303.
Bytes ReadReply() {
  return WithHeaders({0x32, 0x03, 0x00, 0x00, kReferenceHigh, kReferenceLow, 0x00, 0x02,
                      0x00, 0x0A, 0x00, 0x00, 0x04,           0x01,          0xFF, 0x09,
                      0x00, 0x06, 0x01, 0x01, 0x02,           0x02,          0x03, 0x03});
}

// A CPU's answer with system status list `id` of one 4-byte record.
Bytes SzlReply(std::uint16_t id = plcsim::kOperatingStateList) {
  const auto high = static_cast<unsigned char>(id >> 8);
  const auto low = static_cast<unsigned char>(id & 0xFF);
  return WithHeaders({0x32, 0x07, 0x00, 0x00, kReferenceHigh, kReferenceLow, 0x00, 0x0C, 0x00, 0x10,
                      0x00, 0x01, 0x12, 0x08, 0x12,           0x84,          0x01, 0x01, 0x00, 0x00,
                      0x00, 0x00, 0xFF, 0x09, 0x00,           0x0C,          high, low,  0x00, 0x00,
                      0x00, 0x04, 0x00, 0x01, 0x51,           0x44,          0xFF, 0x08});
}

// The client's request for the first part of list `id`, index 0.
Bytes SzlRequest(std::uint16_t id) {
  const auto high = static_cast<unsigned char>(id >> 8);
  const auto low = static_cast<unsigned char>(id & 0xFF);
  return WithHeaders({0x32, 0x07, 0x00, 0x00, 0x05, 0x00, 0x00, 0x08, 0x00,
                      0x08, 0x00, 0x01, 0x12, 0x04, 0x11, 0x44, 0x01, 0x00,
                      0xFF, 0x09, 0x00, 0x04, high, low,  0x00, 0x00});
}

// A CPU's answer to a read of three items: counter 0xAABB (octet string,
// length in bytes), byte 0xCC and its fill byte, word 0xDDEE (length in bits).
Bytes ItemsReply() {
  return WithHeaders({0x32, 0x03, 0x00, 0x00, kReferenceHigh, kReferenceLow, 0x00, 0x02,
                      0x00, 0x12, 0x00, 0x00, 0x04,           0x03,          0xFF, 0x09,
                      0x00, 0x02, 0xAA, 0xBB, 0xFF,           0x04,          0x00, 0x08,
                      0xCC, 0x00, 0xFF, 0x04, 0x00,           0x10,          0xDD, 0xEE});
}
constexpr std::size_t kItemsDataAt = 7 + 14;

const plcsim::CounterWindow kWindow{7, 3};

// The first change, over many seeds, whose description contains `kind`.
plcsim::Mutation FirstOfKind(const Bytes& reply, const std::string& kind,
                             const std::optional<plcsim::CounterWindow>& window) {
  for (std::uint32_t seed = 0; seed < 5000; ++seed) {
    std::mt19937 random(seed);
    plcsim::Mutation mutation = plcsim::MutateReply(reply, random, window);
    if (mutation.Description.find(kind) != std::string::npos) return mutation;
  }
  ADD_FAILURE() << "no change of the kind \"" << kind << "\" in 5000 seeds";
  return {};
}

std::map<int, int> SentValues(const std::string& description) {
  static const std::regex sent("sent Z([0-9]+)=([0-9]+)");
  std::map<int, int> values;
  for (auto match = std::sregex_iterator(description.begin(), description.end(), sent);
       match != std::sregex_iterator(); ++match) {
    values[std::stoi((*match)[1])] = std::stoi((*match)[2]);
  }
  return values;
}

TEST(ReplyMutator, AnOverlongItemKeepsEveryLengthTrueAndNamesTheAskedCounters) {
  const plcsim::Mutation mutation = FirstOfKind(ReadReply(), "item of ", kWindow);
  ASSERT_EQ(mutation.Frames.size(), 1u);
  const Bytes& frame = mutation.Frames[0];
  EXPECT_EQ(plcsim::WordAt(frame, 2), frame.size());
  const std::optional<plcsim::ReadReplyItem> item = plcsim::SuccessfulReadReplyItem(frame);
  ASSERT_TRUE(item.has_value()) << mutation.Description;
  EXPECT_GT(item->DataBytes, 6u);
  EXPECT_EQ(item->Offset + 4 + item->DataBytes, frame.size());
  EXPECT_EQ(SentValues(mutation.Description),
            (std::map<int, int>{{7, 0x0101}, {8, 0x0202}, {9, 0x0303}}));
}

// A client takes no data from such replies, so they carry no counter, and a
// counter shown from them is a false value.
TEST(ReplyMutator, RepliesWithoutASuccessfulItemNameNoCounter) {
  for (const char* kind : {"item return code", "answered as a setup communication"}) {
    SCOPED_TRACE(kind);
    const plcsim::Mutation mutation = FirstOfKind(ReadReply(), kind, kWindow);
    EXPECT_TRUE(SentValues(mutation.Description).empty()) << mutation.Description;
    ASSERT_EQ(mutation.Frames.size(), 1u);
    const Bytes& frame = mutation.Frames[0];
    const std::optional<plcsim::S7Message> message = plcsim::ParseS7(frame);
    ASSERT_TRUE(message.has_value());
    // Still the answer to the read, as far as its reference goes.
    EXPECT_EQ(frame[message->Header + 4], kReferenceHigh);
    EXPECT_EQ(frame[message->Header + 5], kReferenceLow);
    EXPECT_FALSE(plcsim::SuccessfulReadReplyItem(frame).has_value());
  }
}

// A reply whose S7 header makes it none (a protocol id other than 32, a PDU
// type other than 03), however its bytes lie, carries no counter and no
// byte a client may take as data: whether a change of that kind or a flip
// put it there.
TEST(ReplyMutator, RepliesWhoseHeaderIsNoReplyNameNoData) {
  // Item 1 is a counter, which names no bytes; items 2 and 3 are bytes.
  const std::vector<plcsim::RequestedItem> asked = {
      {0x1C, 0, 7, 0x1C, 1}, {0x83, 0, 20, 0x02, 1}, {0x84, 5, 4, 0x02, 2}};
  int named = 0;
  int unnamed = 0;
  for (const Bytes& reply : {ReadReply(), ItemsReply()}) {
    const bool items = reply == ItemsReply();
    for (std::uint32_t seed = 0; seed < 5000; ++seed) {
      std::mt19937 random(seed);
      const plcsim::Mutation mutation =
          items ? plcsim::MutateReply(reply, random, std::nullopt, asked)
                : plcsim::MutateReply(reply, random, kWindow);
      const bool sent = mutation.Description.find(" sent ") != std::string::npos;
      // The client reassembles the payload after each frame's 7 header
      // bytes up to the end-of-transport mark; its S7 header comes first.
      Bytes payload;
      for (const Bytes& frame : mutation.Frames) {
        if (frame.size() > 7) payload.insert(payload.end(), frame.begin() + 7, frame.end());
        if (frame.size() > 6 && (frame[6] & 0x80) != 0) break;
      }
      const bool header = payload.size() > 1 && payload[0] == 0x32 && payload[1] == 0x03;
      const bool changed = mutation.Description.rfind("S7 protocol id ", 0) == 0 ||
                           mutation.Description.rfind("S7 PDU type ", 0) == 0;
      if (!header || changed) {
        EXPECT_FALSE(sent) << mutation.Description;
        ++unnamed;
      } else if (sent) {
        ++named;
      }
    }
  }
  // Both kinds met, and the header changes among them.
  EXPECT_GT(named, 0);
  EXPECT_GT(unnamed, 0);
  for (const char* kind : {"S7 protocol id ", "S7 PDU type "}) {
    SCOPED_TRACE(kind);
    const plcsim::Mutation mutation = FirstOfKind(ReadReply(), kind, kWindow);
    ASSERT_EQ(mutation.Frames.size(), 1u);
    // Nothing changed but the header's byte.
    const Bytes original = ReadReply();
    const Bytes& frame = mutation.Frames[0];
    ASSERT_EQ(frame.size(), original.size());
    std::size_t differing = 0;
    for (std::size_t i = 0; i < frame.size(); ++i) differing += frame[i] != original[i] ? 1 : 0;
    EXPECT_EQ(differing, 1u) << mutation.Description;
    EXPECT_TRUE(frame[7] != 0x32 || frame[8] != 0x03) << mutation.Description;
  }
}

TEST(ReplyMutator, StrayBytesAndCutHeadersLeaveTheLinkSilent) {
  for (const char* kind :
       {"stray bytes after the reply", "zero bytes after the reply", "a header claiming"}) {
    SCOPED_TRACE(kind);
    const plcsim::Mutation mutation = FirstOfKind(ReadReply(), kind, kWindow);
    EXPECT_TRUE(mutation.SilentAfter);
    ASSERT_FALSE(mutation.Frames.empty());
    const Bytes& last = mutation.Frames.back();
    if (std::string(kind) == "a header claiming") {
      // The header claims more than follows it, so the client waits.
      EXPECT_GT(plcsim::WordAt(last, 2), last.size()) << mutation.Description;
    } else {
      EXPECT_EQ(mutation.Frames.front(), ReadReply());
    }
  }
}

// The identity lists and the operating state's alike: the change goes by
// the kind of reply, whichever list it carries.
TEST(ReplyMutator, StatusListsGetLengthsTheirDataDoesNotHaveOrNeverEnd) {
  constexpr std::uint16_t kOrderCodeList = 0x0011;
  for (const std::uint16_t id : {kOrderCodeList, plcsim::kOperatingStateList}) {
    SCOPED_TRACE(id);
    const Bytes original = SzlReply(id);
    const plcsim::Mutation length = FirstOfKind(original, "system status list data length", {});
    ASSERT_EQ(length.Frames.size(), 1u);
    const std::optional<std::size_t> item = plcsim::SzlReplyItem(length.Frames[0]);
    ASSERT_TRUE(item.has_value());
    // Still the list it was, its data length alone changed.
    EXPECT_EQ(plcsim::WordAt(length.Frames[0], *item + 4), id);
    const std::size_t claimed = plcsim::WordAt(length.Frames[0], *item + 2);
    EXPECT_TRUE(claimed < 4 || claimed > length.Frames[0].size() - (*item + 4)) << claimed;

    const plcsim::Mutation endless = FirstOfKind(original, "more follows", {});
    ASSERT_FALSE(endless.RepeatForSzl.empty());
    Bytes marked = original;
    ASSERT_TRUE(plcsim::MarkMoreToFollow(marked));
    EXPECT_EQ(endless.RepeatForSzl, marked);
    EXPECT_NE(marked, original);
  }
  Bytes read = ReadReply();
  EXPECT_FALSE(plcsim::MarkMoreToFollow(read));
}

// The operating state's list as a CPU in RUN sends it: one record of 20
// bytes, its fourth the mode byte 08.
Bytes StateListReply() {
  return WithHeaders({0x32, 0x07, 0x00, 0x00, kReferenceHigh, kReferenceLow, 0x00, 0x0C, 0x00,
                      0x20, 0x00, 0x01, 0x12, 0x08,           0x12,          0x84, 0x01, 0x01,
                      0x00, 0x00, 0x00, 0x00, 0xFF,           0x09,          0x00, 0x1C, 0x04,
                      0x24, 0x00, 0x00, 0x00, 0x14,           0x00,          0x01, 0x43, 0x02,
                      0xFF, 0x08, 0x00, 0x00, 0x00,           0x00,          0x00, 0x00, 0x00,
                      0x00, 0x00, 0x00, 0x00, 0x00,           0x00,          0x00, 0x00, 0x00});
}

// The fuzz judges a CPU state by the state list plcsim says it sent, so
// what it says must be what a client reads there, for each change of the
// list's fields and for changes that leave the list as it was.
TEST(ReplyMutator, StateListsAreSaidAsAClientReadsThem) {
  const std::string sound = "id=0424 index=0000 length=20 records=1 bytes=20 carried=20 mode=08";
  EXPECT_EQ(plcsim::StateListSent({StateListReply()}), sound + " more=0");
  const auto number = [](const std::string& description, int base) {
    return std::stoi(description.substr(description.find_last_of(' ') + 1), nullptr, base);
  };
  const auto hex = [](int value, int digits) {
    char text[8];
    std::snprintf(text, sizeof text, "%0*X", digits, value);
    return std::string(text);
  };
  const std::vector<std::pair<std::string, std::string>> changes = {
      {"system status list id ", "id="},
      {"system status list index ", "index="},
      {"system status list record length ", "length="},
      {"system status list record count ", "records="},
      {"system status list mode byte made ", "mode="},
  };
  for (const auto& [kind, field] : changes) {
    SCOPED_TRACE(kind);
    const plcsim::Mutation mutation = FirstOfKind(StateListReply(), kind, {});
    const bool counted = field == "length=" || field == "records=";
    const int value = number(mutation.Description, counted ? 10 : 16);
    std::string said = sound;
    const std::size_t at = said.find(field) + field.size();
    said.replace(at, said.find(' ', at) - at,
                 counted ? std::to_string(value) : hex(value, field == "mode=" ? 2 : 4));
    EXPECT_EQ(plcsim::StateListSent(mutation.Frames), said + " more=0") << mutation.Description;
  }
  const plcsim::Mutation cut =
      FirstOfKind(StateListReply(), "system status list record cut to ", {});
  const int kept =
      number(cut.Description.substr(0, cut.Description.size() - std::string(" bytes").size()), 10);
  // The header and parameters, the list's item and header: 34 bytes.
  const std::string keptText = std::to_string(kept);
  EXPECT_EQ(plcsim::StateListSent(cut.Frames),
            kept < 4 ? "cut at " + std::to_string(34 + kept) + " bytes"
                     : "id=0424 index=0000 length=" + keptText + " records=1 bytes=" + keptText +
                           " carried=" + keptText + " mode=08 more=0");
  for (const char* same : {"split into fragments", "sent twice"}) {
    SCOPED_TRACE(same);
    EXPECT_EQ(plcsim::StateListSent(FirstOfKind(StateListReply(), same, {}).Frames),
              sound + " more=0");
  }
  EXPECT_EQ(plcsim::StateListSent(FirstOfKind(StateListReply(), "more follows", {}).Frames),
            sound + " more=1");
}

// Only a request for a list's first part names the list.
TEST(WireFrames, TellsWhichStatusListARequestAsksFor) {
  EXPECT_EQ(plcsim::RequestedSzlId(SzlRequest(0x0424)), std::optional<std::uint16_t>(0x0424));
  EXPECT_EQ(plcsim::RequestedSzlId(SzlRequest(0x001C)), std::optional<std::uint16_t>(0x001C));
  // The next part's request: longer parameters, a data item without the ID.
  const Bytes next =
      WithHeaders({0x32, 0x07, 0x00, 0x00, 0x05, 0x01, 0x00, 0x0C, 0x00, 0x04, 0x00, 0x01, 0x12,
                   0x08, 0x12, 0x44, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x0A, 0x00, 0x00, 0x00});
  ASSERT_TRUE(plcsim::IsSzlReadRequest(next));
  EXPECT_EQ(plcsim::RequestedSzlId(next), std::nullopt);
  // A reply carries the ID too, but asks for nothing.
  EXPECT_EQ(plcsim::RequestedSzlId(SzlReply()), std::nullopt);
  EXPECT_EQ(plcsim::RequestedSzlId(ReadReply()), std::nullopt);
}

}  // namespace

namespace {

// Every change of a multi-item reply keeps the S7 and TPKT lengths true, so
// only the change itself is wrong with it, and says what it did.
TEST(ReplyMutator, SpoilsOneThingOfAReplyOfSeveralItems) {
  const Bytes original = ItemsReply();
  const std::pair<const char*, int> kinds[] = {
      {" length ", 0},    {" transport size ", 0},        {" return code ", -1},
      {"item count ", 0}, {" without its fill byte", -1}, {" followed by a fill byte", 1}};
  for (const auto& [kind, growth] : kinds) {
    SCOPED_TRACE(kind);
    const plcsim::Mutation mutation = FirstOfKind(original, kind, std::nullopt);
    ASSERT_EQ(mutation.Frames.size(), 1u);
    const Bytes& frame = mutation.Frames[0];
    EXPECT_NE(frame, original) << mutation.Description;
    EXPECT_EQ(plcsim::WordAt(frame, 2), frame.size());
    EXPECT_EQ(plcsim::WordAt(frame, 7 + 8), frame.size() - kItemsDataAt);
    // A refusal may drop its item's data or keep it.
    if (growth >= 0) {
      EXPECT_EQ(frame.size(), original.size() + static_cast<std::size_t>(growth))
          << mutation.Description;
    }
  }
}

// The proxy's item switches change the items they name and nothing else.
TEST(WireFrames, ChangesItemsOfAReplyOfSeveralItems) {
  Bytes frame = ItemsReply();
  ASSERT_TRUE(plcsim::DropFillBytes(frame));
  EXPECT_EQ(Bytes(frame.begin() + kItemsDataAt, frame.end()),
            (Bytes{0xFF, 0x09, 0x00, 0x02, 0xAA, 0xBB, 0xFF, 0x04, 0x00, 0x08, 0xCC, 0xFF, 0x04,
                   0x00, 0x10, 0xDD, 0xEE}));

  frame = ItemsReply();
  ASSERT_TRUE(plcsim::SetReadItemCode(frame, 0x0A, 2));
  EXPECT_EQ(Bytes(frame.begin() + kItemsDataAt, frame.end()),
            (Bytes{0xFF, 0x09, 0x00, 0x02, 0xAA, 0xBB, 0x0A, 0x00, 0x00, 0x00, 0xFF, 0x04, 0x00,
                   0x10, 0xDD, 0xEE}));
  EXPECT_EQ(plcsim::WordAt(frame, 7 + 8), 16u);

  frame = ItemsReply();
  ASSERT_TRUE(plcsim::ShortenReadItems(frame, 1));
  EXPECT_EQ(Bytes(frame.begin() + kItemsDataAt, frame.end()),
            (Bytes{0xFF, 0x09, 0x00, 0x01, 0xAA, 0x00, 0xFF, 0x04, 0x00, 0x00, 0xFF, 0x04, 0x00,
                   0x08, 0xDD}));

  // Cut after 3 data bytes: item 3 left empty, the items after it (none
  // here) dropped while the count still claims them.
  frame = ItemsReply();
  ASSERT_TRUE(plcsim::ShortenReadReply(frame, 3));
  EXPECT_EQ(Bytes(frame.begin() + kItemsDataAt, frame.end()),
            (Bytes{0xFF, 0x09, 0x00, 0x02, 0xAA, 0xBB, 0xFF, 0x04, 0x00, 0x08, 0xCC, 0x00, 0xFF,
                   0x04, 0x00, 0x00}));
  EXPECT_FALSE(plcsim::ShortenReadReply(frame, 5));
  EXPECT_EQ(plcsim::WordAt(frame, 2), frame.size());
}

}  // namespace
