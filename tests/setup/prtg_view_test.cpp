#include "setup/prtg_view.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <string>

#include "profile/limits.h"

namespace {

// A lookup file's state names, as the levels PRTG shows them at; None
// leaves the status alone.
const std::map<std::string, int> LookupLevels = {
    {"None", LevelOk}, {"Ok", LevelOk}, {"Warning", LevelWarning}, {"Error", LevelCritical}};

std::string Attribute(const std::string& attributes, const std::string& name) {
  std::smatch match;
  std::regex pattern(name + "=\"([^\"]*)\"");
  return std::regex_search(attributes, match, pattern) ? std::string(match[1]) : "";
}

// What --check says of the CPU state's channel in PRTG holds only while
// it reads the shipped lookup as PRTG does: entry by entry, and every
// number the file leaves out at its undefined state.
TEST(PrtgViewTest, ReadsTheCpuStateAsTheShippedLookupDoes) {
  std::ifstream file(VANTREL_CPU_STATE_LOOKUP);
  ASSERT_TRUE(file) << VANTREL_CPU_STATE_LOOKUP;
  const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  std::set<int> listed;
  static const std::regex entry("<SingleInt([^>]*)>");
  for (std::sregex_iterator it(text.begin(), text.end(), entry), end; it != end; ++it) {
    const std::string state = Attribute((*it)[1], "state");
    const int value = std::stoi(Attribute((*it)[1], "value"));
    ASSERT_EQ(LookupLevels.count(state), 1u) << state;
    EXPECT_EQ(PrtgLookupLevel(value), LookupLevels.at(state)) << "value " << value;
    listed.insert(value);
  }
  // RUN and STOP keep their numbers.
  EXPECT_EQ(listed.count(8), 1u);
  EXPECT_EQ(listed.count(4), 1u);
  static const std::regex head("<ValueLookup([^>]*)>");
  std::smatch match;
  ASSERT_TRUE(std::regex_search(text, match, head));
  const std::string undefined = Attribute(match[1], "undefinedState");
  ASSERT_EQ(LookupLevels.count(undefined), 1u) << undefined;
  for (int value = 0; value < 256; ++value) {
    if (listed.count(value) == 0) {
      EXPECT_EQ(PrtgLookupLevel(value), LookupLevels.at(undefined)) << "value " << value;
    }
  }
}

// PRTG judges by the limit elements a line hands over: every range but an
// "@" one, which alarms inside and has no such element.
TEST(PrtgViewTest, JudgesByTheLimitsPrtgHolds) {
  const struct {
    const char* Words;
    const char* Value;
    int Prtg;
    int Sensor;
  } cases[] = {
      {"warn=~:190 crit=~:200", "150", LevelOk, LevelOk},
      {"warn=~:190 crit=~:200", "200", LevelWarning, LevelWarning},
      {"warn=~:190 crit=~:200", "200.5", LevelCritical, LevelCritical},
      {"crit=1:1", "0", LevelCritical, LevelCritical},
      {"warn=10", "-1", LevelWarning, LevelWarning},
      {"crit=@10:20", "15", LevelOk, LevelCritical},
      {"warn=~:20 crit=@25:30", "27", LevelWarning, LevelCritical},
      {"warn=@1:1 crit=~:5", "1", LevelOk, LevelWarning},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Words) + " at " + c.Value);
    ChannelLimits limits;
    ASSERT_EQ(ParseLimitWords(c.Words, limits), "");
    EXPECT_EQ(PrtgLimitLevel(limits, c.Value), c.Prtg);
    EXPECT_EQ(JudgedLevel(limits, c.Value), c.Sensor);
  }
}

}  // namespace
