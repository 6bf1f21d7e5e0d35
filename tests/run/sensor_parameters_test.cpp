#include "run/sensor_parameters.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

struct ParamLineCase {
  std::vector<std::string> parameters;
  std::string expected;
};

TEST(BuildParamLineTest, JoinsParametersOneToFive) {
  const ParamLineCase cases[] = {
      {{}, ""},
      {{"Plant1.Prf", "Strt=10,No=8,Bcd,Trace", "#Hall", "2"},
       "Plant1.Prf Strt=10,No=8,Bcd,Trace #Hall 2"},
      // A quoted parameter with a blank arrives as one parameter.
      {{"Plant 1.Prf", "Strt=1"}, "Plant 1.Prf Strt=1"},
      // Empty parameters add no blank.
      {{"", "a", "", "b", ""}, "a b"},
      // Trimmed after every append: outer blanks go, inner ones stay.
      {{" a ", "  b"}, "a   b"},
      {{"\t", "x"}, "x"},
      // The sixth and later parameters never count.
      {{"a", "b", "c", "d", "e", "Profiler.Prf", "g"}, "a b c d e"},
  };
  for (const ParamLineCase& c : cases) {
    RunState state;
    state.ParamLine = "left over";
    BuildParamLine(state, c.parameters);
    EXPECT_EQ(state.ParamLine, c.expected) << "expected: \"" << c.expected << "\"";
  }
}

struct WindowCase {
  std::string paramLine;
  int32_t start;
  int32_t count;
};

TEST(ParseCounterWindowTest, ReadsStartAndCount) {
  const WindowCase cases[] = {
      {"Plant1.Prf Strt=10,No=8,Bcd,Trace #Hall 2", 10, 8},
      {"Profiler.Prf Strt=0,No=4", 0, 4},
      {"Plant1.Prf Strt=5", 5, 4},
      {"Plant1.Prf", 0, 4},
      {"", 0, 4},
      {"Plant1.Prf Strt=1,No=127", 1, 127},
      {"Plant1.Prf Strt=1,No=128", 1, 127},
      {"Plant1.Prf Strt=1,No=200", 1, 127},
      {"Plant1.Prf Strt=1,No=0", 1, 0},
      {"Plant1.Prf Strt=1,No=-3", 1, -3},
      {"Plant1.Prf ,No= 8", 0, 8},
      {"Plant1.Prf ,No=12", 0, 12},
      {"Plant1.Prf Strt=$10,No=4", 16, 4},
      {"Plant1.Prf Strt=-5,No=x10", -5, 16},
      // Keywords are case-sensitive substrings with no word boundary.
      {"Plant1.Prf strt=5,no=8", 0, 4},
      {"Plant1.Prf XStrt=5", 5, 4},
      // The first occurrence of each keyword counts.
      {"Plant1.Prf Strt=3,No=2 Strt=9,No=7", 3, 2},
      // The count ends at a blank as well as at a comma.
      {"Plant1.Prf Strt=2,No=5 #Hall", 2, 5},
      {"Plant1.Prf Strt=2,No=5,Bcd", 2, 5},
      // Only 99 characters after a keyword are looked at.
      {"Plant1.Prf Strt=" + std::string(98, '0') + "5", 5, 4},
      {"Plant1.Prf Strt=" + std::string(99, '0') + "5", 0, 4},
      {"Plant1.Prf ,No=" + std::string(99, '0') + "5", 0, 0},
  };
  for (const WindowCase& c : cases) {
    RunState state;
    state.ParamLine = c.paramLine;
    state.CounterTable.fill("stale");
    ParseCounterWindow(state);
    SCOPED_TRACE("ParamLine: \"" + c.paramLine + "\"");
    EXPECT_EQ(state.Start, c.start);
    EXPECT_EQ(state.Count, c.count);
    EXPECT_EQ(state.TableBase, c.start);
    EXPECT_EQ(state.Area, "Z");
    for (size_t slot = 0; slot < state.CounterTable.size(); ++slot) {
      EXPECT_EQ(state.CounterTable[slot], "") << "slot " << slot;
    }
  }
}

struct BadWindowCase {
  std::string paramLine;
  std::string quoted;
};

TEST(ParseCounterWindowTest, ValueThatIsNoWholeNumberFails) {
  const BadWindowCase cases[] = {
      // A blank does not end the start value.
      {"Plant1.Prf Strt=1 No=8", "\"1 No=8\""},
      {"Plant1.Prf Strt=10 ,No=4", "\"10 \""},
      {"Plant1.Prf Strt=abc", "\"abc\""},
      {"Plant1.Prf Strt=,No=4", "\"\""},
      {"Plant1.Prf Strt=1,No=", "\"\""},
      {"Plant1.Prf Strt=1,No=8x", "\"8x\""},
      {"Plant1.Prf Strt=1,No=99999999999", "\"99999999999\""},
  };
  for (const BadWindowCase& c : cases) {
    RunState state;
    state.ParamLine = c.paramLine;
    try {
      ParseCounterWindow(state);
      ADD_FAILURE() << "no failure for \"" << c.paramLine << "\"";
    } catch (const std::invalid_argument& failure) {
      EXPECT_NE(std::string(failure.what()).find(c.quoted), std::string::npos)
          << "ParamLine: \"" << c.paramLine << "\", message: " << failure.what();
    }
  }
}

struct SummaryCase {
  std::string paramLine;
  std::string expected;
};

TEST(ParameterSummaryTest, CutsAndReplacesTheProfileKeyword) {
  const std::string longRest(120, 'a');
  const SummaryCase cases[] = {
      {"Plant1.Prf Strt=10,No=8,Bcd,Trace #Hall 2", "Plant1.Prf Strt=10,No=8,Bcd,Trace"},
      {"Plant1.Prf Strt=0,No=8 #Hall 2 (Parameter)", "Plant1.Prf Strt=0,No=8"},
      {"Plant1.Prf Strt=0,No=8 (Parameter) #Hall", "Plant1.Prf Strt=0,No=8"},
      // Without the blank in front neither mark cuts.
      {"Plant1.Prf#Hall(x)", "Plant1.Prf#Hall(x)"},
      {"(Parameter) Strt=1", ""},
      {"(Par #Hall", ""},
      {"(Pa Strt=1", "(Pa Strt=1"},
      {"", ""},
      {"Profiler.Prf Strt=0,No=4", "Press line 3 Strt=0,No=4"},
      {"Profiler.Prf", "Press line 3"},
      {"Profiler.Prf #Hall", "Press line 3"},
      {"Profiler.Prf" + longRest, "Press line 3" + longRest.substr(0, 99)},
      // Only at the very start is the keyword replaced.
      {"Line1.Prf Profiler.Prf", "Line1.Prf Profiler.Prf"},
  };
  for (const SummaryCase& c : cases) {
    RunState state;
    state.ParamLine = c.paramLine;
    state.SpsProfile = "Press line 3";
    EXPECT_EQ(ParameterSummary(state), c.expected) << "ParamLine: \"" << c.paramLine << "\"";
    EXPECT_EQ(state.ParamLine, c.paramLine);
  }
}

struct WindowWordCase {
  std::string paramLine;
  std::string expected;
};

TEST(WindowWordTest, TakesTheSecondWordCutTo99) {
  const WindowWordCase cases[] = {
      {"Line1.Prf Strt=10,No=2", "Strt=10,No=2"},
      {"Plant1.Prf Strt=10,No=8,Bcd,Trace #Hall 2", "Strt=10,No=8,Bcd,Trace"},
      // The profile name alone is its own window word.
      {"Line1.Prf", "Line1.Prf"},
      {"", ""},
      {"Line1.Prf " + std::string(120, 'x'), std::string(99, 'x')},
      {"Line1.Prf " + std::string(120, 'x') + " tail", std::string(99, 'x')},
      {std::string(120, 'y'), std::string(99, 'y')},
      // A second blank right after the first leaves an empty word.
      {"Line1.Prf  Strt=1", ""},
  };
  for (const WindowWordCase& c : cases) {
    EXPECT_EQ(WindowWord(c.paramLine), c.expected) << "ParamLine: \"" << c.paramLine << "\"";
  }
}

struct SummaryTextCase {
  std::string description;
  std::string paramLine;
  std::string expected;
};

TEST(SummaryTextTest, JoinsDescriptionAndWindowWord) {
  const SummaryTextCase cases[] = {
      {"Press 3", "Line1.Prf Strt=10,No=2", "(SPS) Press 3: Counter-Values,Strt=10,No=2"},
      {"", "Line1.Prf Strt=10,No=2", "(SPS) : Counter-Values,Strt=10,No=2"},
      {"Press 3", "Line1.Prf", "(SPS) Press 3: Counter-Values,Line1.Prf"},
  };
  for (const SummaryTextCase& c : cases) {
    RunState state;
    state.Description = c.description;
    state.ParamLine = c.paramLine;
    EXPECT_EQ(SummaryText(state), c.expected);
  }
}

}  // namespace

namespace {

TEST(TakeHostParameterTest, TakesTheHostWordOutAndKeepsTheRest) {
  const struct {
    std::vector<std::string> parameters;
    bool given;
    std::string host;
    std::vector<std::string> rest;
  } cases[] = {
      {{"Press.Prf", "Strt=10,No=8"}, false, "", {"Press.Prf", "Strt=10,No=8"}},
      {{"Press.Prf", "Strt=10,No=8", "Host=127.0.7.20"},
       true,
       "127.0.7.20",
       {"Press.Prf", "Strt=10,No=8", ""}},
      // Anywhere after the profile name, also beyond the fifth parameter;
      // the last one names the PLC. The other words keep their places.
      {{"Press.Prf", "Host=a", "Strt=1", "b", "c", "d", "Host=plc-7"},
       true,
       "plc-7",
       {"Press.Prf", "", "Strt=1", "b", "c", "d", ""}},
      // One argument with the window and the host, as an Icinga 2 argument
      // or a quoted parameter passes it: the window stays, the word goes.
      {{"Press.Prf", "Strt=10,No=8 Host=127.0.7.20"},
       true,
       "127.0.7.20",
       {"Press.Prf", "Strt=10,No=8"}},
      {{"Press.Prf", " Host=plc-7\tStrt=10,No=8  Profiler.Prf "},
       true,
       "plc-7",
       {"Press.Prf", "Strt=10,No=8 Profiler.Prf"}},
      // A parameter without the word keeps its blanks as they stand; a word
      // that only holds "Host=" further on is none.
      {{"Press.Prf", " Strt=10,No=8  xHost=a"}, false, "", {"Press.Prf", " Strt=10,No=8  xHost=a"}},
      // An empty value still replaces the profile's address.
      {{"Press.Prf", "Host="}, true, "", {"Press.Prf", ""}},
      // The profile's own name is never an address, nor another letter case.
      {{"Host=x.Prf", "host=y", "HOST=z"}, false, "", {"Host=x.Prf", "host=y", "HOST=z"}},
  };
  for (const auto& c : cases) {
    RunState state;
    std::vector<std::string> parameters = c.parameters;
    TakeHostParameter(state, parameters);
    EXPECT_EQ(state.HostGiven, c.given);
    EXPECT_EQ(state.HostParameter, c.host);
    EXPECT_EQ(parameters, c.rest);
  }
}

}  // namespace
