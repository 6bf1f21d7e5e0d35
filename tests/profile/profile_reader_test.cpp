#include "profile/profile_reader.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>

namespace {

// A run state as the reader finds it: the window known, the table empty.
RunState WindowState(int32_t start, int32_t count) {
  RunState state;
  state.Start = start;
  state.Count = count;
  state.TableBase = start;
  state.Area = "Z";
  state.CounterTable.fill("");
  return state;
}

// Every slot of the table against the expected filled ones; all others empty.
void ExpectTable(const RunState& state, const std::map<size_t, std::string>& filled) {
  for (size_t slot = 0; slot < state.CounterTable.size(); ++slot) {
    auto expected = filled.find(slot);
    EXPECT_EQ(state.CounterTable[slot], expected == filled.end() ? "" : expected->second)
        << "slot " << slot;
  }
}

struct KeyCase {
  const char* what;
  std::string text;
  std::string expected;  // "old" when the line must leave the field alone
};

TEST(ProfileKeysTest, ValueFollowsTheExactThirteenCharacterKey) {
  const std::string long150(150, 'v');
  const KeyCase cases[] = {
      {"plain", "IP-Addr....: 127.0.9.5", "127.0.9.5"},
      {"trailing blanks kept", "IP-Addr....: 127.0.9.5   ", "127.0.9.5   "},
      {"leading blanks kept", "IP-Addr....:   127.0.9.5", "  127.0.9.5"},
      {"key only", "IP-Addr....: ", ""},
      {"cut to 99", "IP-Addr....: " + long150, long150.substr(0, 99)},
      {"value holding a key", "IP-Addr....: SPS-Rack...: 1", "SPS-Rack...: 1"},
      {"last one wins", "IP-Addr....: 127.0.9.5\nIP-Addr....: 127.0.9.6", "127.0.9.6"},
      {"no blank after the colon", "IP-Addr....:127.0.9.5", "old"},
      {"colon at the end", "IP-Addr....:", "old"},
      {"lower case", "ip-addr....: 127.0.9.5", "old"},
      {"fewer dots", "IP-Addr...: 127.0.9.5", "old"},
      {"not at the first character", " IP-Addr....: 127.0.9.5", "old"},
  };
  for (const KeyCase& c : cases) {
    RunState state = WindowState(0, 4);
    state.IpAddr = "old";
    ApplyProfileText(state, c.text, "Line1.Prf");
    EXPECT_EQ(state.IpAddr, c.expected) << c.what;
  }
}

TEST(ProfileKeysTest, EachKeySetsItsOwnField) {
  struct Field {
    const char* key;
    std::string RunState::*member;
  };
  const Field fields[] = {
      {"IP-Addr....: ", &RunState::IpAddr},     {"SPS-Rack...: ", &RunState::SpsRack},
      {"SPS-Slot...: ", &RunState::SpsSlot},    {"SPS-Type...: ", &RunState::SpsType},
      {"SPS-Local..: ", &RunState::SpsLocal},   {"SPS-Remote.: ", &RunState::SpsRemote},
      {"SPS-Profile: ", &RunState::SpsProfile}, {"Description: ", &RunState::Description},
  };
  for (const Field& field : fields) {
    RunState state = WindowState(0, 4);
    ApplyProfileText(state, std::string(field.key) + "value\r\n", "Line1.Prf");
    for (const Field& other : fields) {
      EXPECT_EQ(state.*other.member, &other == &field ? "value" : "")
          << "line of " << field.key << ", field of " << other.key;
    }
    EXPECT_EQ(state.ConnectionType, 1) << field.key;
    ExpectTable(state, {});
  }
}

struct ConnectionCase {
  std::string text;
  int16_t expected;
};

TEST(ProfileKeysTest, ConnectionTypeComesFromOneLetter) {
  const ConnectionCase cases[] = {
      {"", 1},
      {"IP-Addr....: 127.0.9.5\n", 1},
      {"SPS-ConTyp.: P", 1},
      {"SPS-ConTyp.: O", 2},
      {"SPS-ConTyp.: S", 3},
      {"SPS-ConTyp.: Sxyz", 3},
      {"SPS-ConTyp.: OP\r\n", 2},
      {"SPS-ConTyp.: o", 0},
      {"SPS-ConTyp.: p", 0},
      {"SPS-ConTyp.: X", 0},
      {"SPS-ConTyp.:  P", 0},
      {"SPS-ConTyp.: ", 0},
      {"SPS-ConTyp.:S", 1},
      {"SPS-ConTyp.: S\nSPS-ConTyp.: O\n", 2},
  };
  for (const ConnectionCase& c : cases) {
    RunState state = WindowState(0, 4);
    ApplyProfileText(state, c.text, "Line1.Prf");
    EXPECT_EQ(state.ConnectionType, c.expected) << "text: \"" << c.text << "\"";
  }
}

// Connection.'s value is taken as written, blanks around it aside; the run
// refuses a value the names below do not match.
TEST(ProfileKeysTest, ConnectionLineNamesItsTypeExactly) {
  const struct {
    std::string Text;
    bool Given;
    const char* Asked;
    int16_t Type;
  } cases[] = {
      {"", false, "", 0},
      {"Connection.: PG\r\n", true, "PG", 1},
      {"Connection.: OP", true, "OP", 2},
      {"Connection.: Basic ", true, "Basic", 3},
      {"Connection.: op", true, "op", 0},
      {"Connection.: BASIC", true, "BASIC", 0},
      {"Connection.: S7 Basic", true, "S7 Basic", 0},
      {"Connection.: PD", true, "PD", 0},
      {"Connection.: ", true, "", 0},
      {"Connection.:OP", false, "", 0},
      {"Connection.: PG\nConnection.: OP\n", true, "OP", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    RunState state = WindowState(0, 4);
    ApplyProfileText(state, c.Text, "Line1.Prf");
    EXPECT_EQ(state.ConnectionLineGiven, c.Given);
    EXPECT_EQ(state.ConnectionAsked, c.Asked);
    EXPECT_EQ(ConnectionTypeOfName(state.ConnectionAsked), c.Type);
    // The old key's letter stands untouched beside it.
    EXPECT_EQ(state.ConnectionType, 1);
  }
  for (int16_t type = 1; type <= 3; ++type) {
    EXPECT_EQ(ConnectionTypeOfName(ConnectionNameOfType(type)), type);
  }
}

struct CounterCase {
  const char* what;
  int32_t start;
  int32_t count;
  std::string text;
  std::map<size_t, std::string> filled;
};

TEST(ProfileCountersTest, LinesInsideTheWindowFillTheirSlots) {
  const std::string long150(150, 'n');
  const CounterCase cases[] = {
      {"window filter",
       10,
       3,
       "* Z9: nine\n* Z10: ten\n* Z12: twelve\n* Z13: thirteen\n",
       {{0, "ten"}, {2, "twelve"}}},
      {"leading zeros", 10, 3, "* Z010: ten", {{0, "ten"}}},
      {"hexadecimal", 10, 3, "* Z0x0A: ten;pcs;Bcd", {{0, "ten;pcs;Bcd"}}},
      {"last one wins", 10, 3, "* Z11: first\n* Z11: second\n", {{1, "second"}}},
      {"empty text replaces", 10, 3, "* Z11: first\n* Z11: \n", {}},
      {"only the first separator counts",
       10,
       3,
       "* Z11: Temp: oven;C ;Int ",
       {{1, "Temp: oven;C ;Int "}}},
      {"read whole", 10, 3, "* Z10: " + long150, {{0, long150}}},
      {"not a digit after Z",
       10,
       3,
       "* Z 10: blank\n* ZA: letter\n* z10: small\n*Z10: tight\n",
       {}},
      {"zero count", 10, 0, "* Z10: ten\n* Z9: nine\n", {}},
      {"negative count", 10, -3, "* Z10: ten\n* Z7: seven\n", {}},
      {"negative start", -2, 3, "* Z0: zero\n* Z1: one\n", {{2, "zero"}}},
      {"top of the number range", 2147483646, 4, "* Z2147483647: top", {{1, "top"}}},
  };
  for (const CounterCase& c : cases) {
    RunState state = WindowState(c.start, c.count);
    ApplyProfileText(state, c.text, "Line1.Prf");
    SCOPED_TRACE(c.what);
    ExpectTable(state, c.filled);
  }
}

// A counter line's limits stand at its end: it is read whole, or refused
// with its file and line; never cut.
TEST(ProfileCountersTest, LongLinesAreReadWholeOrRefused) {
  const std::string head = "* Z10: ";
  const std::string tail = ";pcs;Int warn=100: crit=10:";
  const std::string name(ProfileLineLimit - head.size() - tail.size(), 'n');
  RunState state = WindowState(10, 2);
  // Z11's line is one byte longer than the longest taken.
  const std::string tooLong = "* Z11: " + name + tail + "n";
  ApplyProfileText(state, head + name + tail + "\n" + tooLong + "\n", "Line1.Prf");
  ExpectTable(state, {{0, name + tail}});
  EXPECT_EQ(state.CounterLimits[0].Crit.Text, "10:");
  EXPECT_EQ(state.CounterLineFault,
            "Line1.Prf line 2: the line is 4097 bytes long, more than the 4096 a counter or "
            "value line may hold");

  // Outside the window a line is not read, whatever its length.
  RunState narrow = WindowState(10, 1);
  ApplyProfileText(narrow, tooLong + "\n", "Line1.Prf");
  EXPECT_EQ(narrow.CounterLineFault, "");
}

TEST(ProfileCountersTest, FullWindowLeavesTheLastSlotEmpty) {
  std::string text;
  for (int number = 0; number < 128; ++number) {
    text += "* Z" + std::to_string(number) + ": C" + std::to_string(number) + "\r\n";
  }
  RunState state = WindowState(0, 127);
  ApplyProfileText(state, text, "Line1.Prf");
  std::map<size_t, std::string> filled;
  for (size_t slot = 0; slot < 127; ++slot) filled[slot] = "C" + std::to_string(slot);
  ExpectTable(state, filled);
}

struct LineEndCase {
  const char* what;
  std::string text;
  std::string ipAddr;
  std::string spsRack;
};

const LineEndCase LineEndCases[] = {
    {"LF", "IP-Addr....: a\nSPS-Rack...: 0\n", "a", "0"},
    {"CR LF", "IP-Addr....: a\r\nSPS-Rack...: 0\r\n", "a", "0"},
    {"no line end at the end", "IP-Addr....: a\nSPS-Rack...: 0", "a", "0"},
    {"lone CR dropped", "IP-Addr....: 127.0\r.9.5\n", "127.0.9.5", "old"},
    {"lone CR is no line end", "IP-Addr....: a\rSPS-Rack...: 0\n", "aSPS-Rack...: 0", "old"},
    {"CR before CR LF", "IP-Addr....: a \r\r\n", "a ", "old"},
    {"Ctrl-Z ends the file", "IP-Addr....: a\n\x1aSPS-Rack...: 0\n", "a", "old"},
    {"text before Ctrl-Z is read", "IP-Addr....: a\nSPS-Rack...: 0\x1a junk\nIP-Addr....: b\n", "a",
     "0"},
    {"nothing after Ctrl-Z", "IP-Addr....: a\n\x1a\n* Z1x: bad\n", "a", "old"},
    {"empty file", "", "old", "old"},
    {"UTF-8 byte-order mark skipped", "\xEF\xBB\xBFIP-Addr....: a\r\nSPS-Rack...: 0\r\n", "a", "0"},
    {"byte-order mark only at the start", "SPS-Rack...: 0\n\xEF\xBB\xBFIP-Addr....: a\n", "old",
     "0"},
};

TEST(ProfileLinesTest, LineEndsAndEndOfFile) {
  for (const LineEndCase& c : LineEndCases) {
    RunState state = WindowState(0, 4);
    state.IpAddr = "old";
    state.SpsRack = "old";
    EXPECT_NO_THROW(ApplyProfileText(state, c.text, "Line1.Prf")) << c.what;
    EXPECT_EQ(state.IpAddr, c.ipAddr) << c.what;
    EXPECT_EQ(state.SpsRack, c.spsRack) << c.what;
  }
}

struct BadCounterCase {
  std::string text;
  std::string place;
  std::string quoted;
};

TEST(ProfileCountersTest, BadCounterNumberFailsNamingFileAndLine) {
  const BadCounterCase cases[] = {
      {"IP-Addr....: 127.0.9.5\n\n* Z1x: a\n", "Line1.Prf:3:", "\"1x\""},
      {"* Z1 : a", "Line1.Prf:1:", "\"1 \""},
      {"* Z1-5: a", "Line1.Prf:1:", "\"1-5\""},
      // Converted before the window is looked at.
      {"* Z99x: far outside", "Line1.Prf:1:", "\"99x\""},
      // Only LF and CR LF count lines.
      {"IP-Addr....: a\r\nSPS-Rack...: 0\rSPS-Slot...: 2\r\n* Z2x: a", "Line1.Prf:3:", "\"2x\""},
      {"SPS-Rack...: 0\n* Z12\n", "Line1.Prf:2:", "\"* Z12\""},
      {"* Z12:text", "Line1.Prf:1:", "\"* Z12:text\""},
  };
  for (const BadCounterCase& c : cases) {
    RunState state = WindowState(0, 4);
    try {
      ApplyProfileText(state, c.text, "Line1.Prf");
      ADD_FAILURE() << "no failure for \"" << c.text << "\"";
    } catch (const std::invalid_argument& failure) {
      const std::string message = failure.what();
      EXPECT_EQ(message.rfind(c.place, 0), 0u) << message;
      EXPECT_NE(message.find(c.quoted), std::string::npos) << message;
    }
  }
}

// The sample profile of the documentation, read from a real file.
class ProfileFileTest : public testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/vantrel-unit-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    directory_ = pattern;
  }

  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(directory_, ignored);
  }

  std::string Write(const std::string& name, const std::string& content) {
    const std::string path = directory_ + "/" + name;
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << content;
    EXPECT_TRUE(file.good()) << path;
    return path;
  }

  std::string directory_;
};

const char SampleProfile[] =
    "IP-Addr....: 127.0.9.5\r\n"
    "SPS-Rack...: 0\r\n"
    "SPS-Slot...: 2\r\n"
    "SPS-Type...: S7 - 300\r\n"
    "SPS-ConTyp.: O\r\n"
    "SPS-Local..: 10.00\r\n"
    "SPS-Remote.: 20.00\r\n"
    "SPS-Profile: Press line 3\r\n"
    "Description: Press line 3, piece counters\r\n"
    "* Z0: Good parts;pcs;Bcd\r\n"
    "* Z1: Scrap parts;pcs;Bcd\r\n"
    "* Z2: Press strokes;;Int\r\n"
    "* Z3: Tool changes\r\n";

TEST_F(ProfileFileTest, ReadsTheWholeProfile) {
  RunState state = WindowState(0, 4);
  state.ProfilePath = Write("Press3.Prf", SampleProfile);
  ReadProfile(state);
  EXPECT_EQ(state.IpAddr, "127.0.9.5");
  EXPECT_EQ(state.SpsRack, "0");
  EXPECT_EQ(state.SpsSlot, "2");
  EXPECT_EQ(state.SpsType, "S7 - 300");
  EXPECT_EQ(state.ConnectionType, 2);
  EXPECT_EQ(state.SpsLocal, "10.00");
  EXPECT_EQ(state.SpsRemote, "20.00");
  EXPECT_EQ(state.SpsProfile, "Press line 3");
  EXPECT_EQ(state.Description, "Press line 3, piece counters");
  ExpectTable(state, {{0, "Good parts;pcs;Bcd"},
                      {1, "Scrap parts;pcs;Bcd"},
                      {2, "Press strokes;;Int"},
                      {3, "Tool changes"}});

  RunState narrow = WindowState(2, 1);
  narrow.ProfilePath = state.ProfilePath;
  ReadProfile(narrow);
  ExpectTable(narrow, {{0, "Press strokes;;Int"}});
}

// The file is read a piece at a time; lines must come out the same as from
// the whole text, also where a line or a CR LF straddles two pieces.
TEST_F(ProfileFileTest, FileGivesTheSameLinesAsTheText) {
  for (const LineEndCase& c : LineEndCases) {
    RunState state = WindowState(0, 4);
    state.IpAddr = "old";
    state.SpsRack = "old";
    state.ProfilePath = Write("Line1.Prf", c.text);
    EXPECT_NO_THROW(ReadProfile(state)) << c.what;
    EXPECT_EQ(state.IpAddr, c.ipAddr) << c.what;
    EXPECT_EQ(state.SpsRack, c.spsRack) << c.what;
  }
  const size_t piece = 64 * 1024;
  for (size_t padding : {piece - 15, piece - 14, piece - 13, 3 * piece + 7}) {
    std::string text = "Description: " + std::string(padding, 'x') + "\r\nIP-Addr....: a\r\n";
    text += "* Z1: " + std::string(2 * piece, 'n') + "\r\nSPS-Rack...: 7";
    RunState state = WindowState(0, 4);
    state.ProfilePath = Write("Line1.Prf", text);
    ReadProfile(state);
    EXPECT_EQ(state.Description, std::string(99, 'x')) << padding;
    EXPECT_EQ(state.IpAddr, "a") << padding;
    EXPECT_EQ(state.SpsRack, "7") << padding;
    ExpectTable(state, {});
    EXPECT_EQ(state.CounterLineFault, "Line1.Prf line 3: the line is " +
                                          std::to_string(6 + 2 * piece) +
                                          " bytes long, more than the 4096 a counter or value "
                                          "line may hold")
        << padding;
  }
}

TEST_F(ProfileFileTest, FailureNamesTheFileNotTheDirectory) {
  RunState state = WindowState(0, 4);
  state.ProfilePath =
      Write("Line1.Prf", "IP-Addr....: 127.0.9.5\r\nSPS-Rack...: 0\r\n* Z1x: a\r\n");
  try {
    ReadProfile(state);
    FAIL() << "no failure raised";
  } catch (const std::invalid_argument& failure) {
    EXPECT_EQ(std::string(failure.what()).rfind("Line1.Prf:3:", 0), 0u) << failure.what();
  }
}

TEST_F(ProfileFileTest, UnreadableProfileFails) {
  RunState state = WindowState(0, 4);
  state.ProfilePath = directory_;  // a folder cannot be read as a file
  EXPECT_ANY_THROW(ReadProfile(state));
}

}  // namespace
