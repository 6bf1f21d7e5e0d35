// Limits in the Monitoring Plugins' range syntax: what each form means at,
// below and above its bounds, and the words the run refuses.
#include "profile/limits.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace {

// Each form at, below and above its bounds. The value is judged as its
// channel shows it, digit by digit: a 64-bit value or an LReal exactly, where
// as a double 2^53 + 1 would equal 2^53 and the largest ULInt 2^64.
TEST(LimitRange, EachFormAlarmsOutsideItsBoundsOnlyJudgedAsShown) {
  struct Case {
    const char* range;
    const char* value;
    bool breaks;
  };
  const Case cases[] = {
      // "10" is 0 to 10, the bounds themselves within.
      {"10", "0", false},
      {"10", "10", false},
      {"10", "10.5", true},
      {"10", "-1", true},
      {"10:", "10", false},
      {"10:", "9.99", true},
      {"10:", "1000000000", false},
      {"~:10", "-1000000000", false},
      {"~:10", "10", false},
      {"~:10", "10.01", true},
      {"10:20", "9", true},
      {"10:20", "15", false},
      {"10:20", "21", true},
      {"-5.5:-1", "-5.5", false},
      {"-5.5:-1", "-6", true},
      {"-5.5:-1", "0", true},
      // "@" alarms inside, bounds included.
      {"@10:20", "10", true},
      {"@10:20", "20", true},
      {"@10:20", "9", false},
      {"@10:20", "21", false},
      {"@~:0", "-3", true},
      {"@~:0", "1", false},
      {"1:1", "1", false},
      {"1:1", "0", true},
      {"+2.25:", "2.25", false},
      // Exactly as shown.
      {"~:10", "18446744073709551615", true},
      {"~:18446744073709551614", "18446744073709551615", true},
      {"~:18446744073709551615", "18446744073709551615", false},
      {"~:9007199254740992", "9007199254740993", true},
      {"-9223372036854775807:", "-9223372036854775808", true},
      {"-9223372036854775808:", "-9223372036854775808", false},
      {"~:0.1", "0.1", false},
      {"~:0.1", "0.10000000000000001", true},
      {"0.3:", "0.30000000000000004", false},
      {"@-0:0", "0", true},
      {"10", "010.000", false},
      {"10", "-0.5", true},
  };
  for (const Case& c : cases) {
    LimitRange range;
    ASSERT_EQ(ParseLimitRange(c.range, range), "") << c.range;
    EXPECT_EQ(BreaksRange(range, c.value), c.breaks) << c.range << " at " << c.value;
  }
  ChannelLimits limits;
  ASSERT_EQ(ParseLimitWords("warn=~:10 crit=~:18446744073709551614", limits), "");
  EXPECT_EQ(JudgedLevel(limits, "18446744073709551615"), LevelCritical);
  EXPECT_EQ(BreachText(limits.Crit, "18446744073709551615"), "above 18446744073709551614");
}

TEST(LimitRange, RefusesWhatIsNoRange) {
  struct Case {
    const char* range;
    const char* reason;
  };
  const Case cases[] = {
      {"abc", "abc is no range (write 10, 10:, ~:10, 10:20 or @10:20)"},
      {"", " is no range (write 10, 10:, ~:10, 10:20 or @10:20)"},
      {"@", "@ is no range (write 10, 10:, ~:10, 10:20 or @10:20)"},
      {"5:1", "5:1 is no range: its start 5 lies above its end 1"},
      {"1,5", "1,5 is no range (write 10, 10:, ~:10, 10:20 or @10:20)"},
      {"1e3", "1e3 is no range (write 10, 10:, ~:10, 10:20 or @10:20)"},
      {"1:2:3", "1:2:3 is no range (write 10, 10:, ~:10, 10:20 or @10:20)"},
      {":5", ":5 is no range (write 10, 10:, ~:10, 10:20 or @10:20)"},
      {"10:~", "10:~ is no range (write 10, 10:, ~:10, 10:20 or @10:20)"},
      {"1.2.3", "1.2.3 is no range (write 10, 10:, ~:10, 10:20 or @10:20)"},
      {"-", "- is no range (write 10, 10:, ~:10, 10:20 or @10:20)"},
  };
  for (const Case& c : cases) {
    LimitRange range;
    EXPECT_EQ(ParseLimitRange(c.range, range), c.reason) << c.range;
  }
}

TEST(LimitWords, TakeWarnAndCritInAnyOrderAndRefuseOtherWords) {
  ChannelLimits limits;
  EXPECT_EQ(ParseLimitWords("crit=~:200  warn=~:190", limits), "");
  EXPECT_EQ(limits.Warn.Text, "~:190");
  EXPECT_EQ(limits.Crit.Text, "~:200");
  EXPECT_EQ(JudgedLevel(limits, "150"), LevelOk);
  EXPECT_EQ(JudgedLevel(limits, "195"), LevelWarning);
  EXPECT_EQ(JudgedLevel(limits, "205"), LevelCritical);
  EXPECT_EQ(BrokenRangeText(limits, "205"), "crit ~:200");
  EXPECT_EQ(BrokenRangeText(limits, "195"), "warn ~:190");
  EXPECT_EQ(BrokenRangeText(limits, "5"), "");

  EXPECT_EQ(ParseLimitWords("", limits), "");
  EXPECT_FALSE(HasLimits(limits));
  EXPECT_EQ(JudgedLevel(limits, "-1000000000000000000000000000000"), LevelOk);

  EXPECT_EQ(ParseLimitWords("warn=abc", limits),
            "warn=abc is no range (write 10, 10:, ~:10, 10:20 or @10:20)");
  EXPECT_EQ(ParseLimitWords("crit=5:1", limits),
            "crit=5:1 is no range: its start 5 lies above its end 1");
  EXPECT_EQ(ParseLimitWords("warn=1 warn=2", limits), "warn= stands twice");
  // Refused limits judge nothing, not the half that was sound.
  EXPECT_FALSE(HasLimits(limits));
  EXPECT_NE(ParseLimitWords("warn=~:190 crit=5:1", limits), "");
  EXPECT_FALSE(HasLimits(limits));
  EXPECT_NE(ParseLimitWords("warn=~:190 max=2", limits), "");
  EXPECT_FALSE(HasLimits(limits));
  EXPECT_EQ(ParseLimitWords("warn=1 max=2", limits),
            "max=2 is no limit: write warn=RANGE or crit=RANGE, RANGE as 10, 10:, ~:10, 10:20 "
            "or @10:20");
  EXPECT_EQ(ParseLimitWords("Warn=1", limits),
            "Warn=1 is no limit: write warn=RANGE or crit=RANGE, RANGE as 10, 10:, ~:10, 10:20 "
            "or @10:20");
}

TEST(LimitWords, NameHowAValueBreaksItsRange) {
  struct Case {
    const char* range;
    const char* value;
    const char* text;
  };
  const Case cases[] = {{"~:190", "195", "above 190"},    {"100:", "20", "below 100"},
                        {"10", "-1", "below 0"},          {"10:20", "25", "above 20"},
                        {"@10:20", "15", "inside 10:20"}, {"10:20", "15", "within"}};
  for (const Case& c : cases) {
    LimitRange range;
    ASSERT_EQ(ParseLimitRange(c.range, range), "");
    EXPECT_EQ(BreachText(range, c.value), c.text) << c.range;
  }
}

// A counter line keeps its meaning: words after its type count as limits
// once one of them has an "=".
TEST(CounterLimits, FollowTheTypeWordAndLeaveOlderLinesAlone) {
  struct Case {
    const char* line;
    const char* reason;
    const char* warn;
    const char* crit;
  };
  const Case cases[] = {
      {"Parts good;pcs;Bcd warn=100:", "", "100:", ""},
      {"Parts good;pcs;Int warn=100: crit=50:", "", "100:", "50:"},
      {"Parts good;pcs;Int", "", "", ""},
      {"Parts good;pcs;Int old remark", "", "", ""},
      {"Tool changes", "", "", ""},
      // No type word: the words belong to the unit, as they always did.
      {"Parts;pcs warn=5", "", "", ""},
      {"Parts;pcs;Bcd warn=abc", "warn=abc is no range (write 10, 10:, ~:10, 10:20 or @10:20)", "",
       ""},
      {"Parts;pcs;Int see x=5",
       "see is no limit: write warn=RANGE or crit=RANGE, RANGE as 10, 10:, ~:10, 10:20 or "
       "@10:20",
       "", ""},
  };
  for (const Case& c : cases) {
    ChannelLimits limits;
    EXPECT_EQ(ParseCounterLimits(c.line, limits), c.reason) << c.line;
    if (c.reason[0] != '\0') continue;
    EXPECT_EQ(limits.Warn.Text, c.warn) << c.line;
    EXPECT_EQ(limits.Crit.Text, c.crit) << c.line;
  }
}

}  // namespace

namespace {

ChannelLimits Limits(const std::string& words) {
  ChannelLimits limits;
  EXPECT_EQ(ParseLimitWords(words, limits), "") << words;
  return limits;
}

// A warning that can never come before its alarm is named, with the side
// where the alarm comes unwarned; ranges that leave room for a warning are
// not.
TEST(LimitWords, NameAWarningThatNeverComesFirst) {
  const std::pair<const char*, const char*> cases[] = {
      {"warn=~:200 crit=~:190",
       "a value above 190 is CRITICAL with no WARNING before it (warn's upper bound 200 is not "
       "below crit's 190)"},
      {"warn=~:190 crit=~:190",
       "a value above 190 is CRITICAL with no WARNING before it (warn's upper bound 190 is not "
       "below crit's 190)"},
      {"warn=5:20 crit=10:30",
       "a value below 10 is CRITICAL with no WARNING before it (warn's lower bound 5 is not above "
       "crit's 10)"},
      {"warn=0:200 crit=10:190",
       "a value above 190 (warn's upper bound 200 is not below crit's 190) or below 10 (warn's "
       "lower bound 0 is not above crit's 10) is CRITICAL with no WARNING before it"},
      {"warn=@10:20 crit=30:40",
       "warn=@10:20 never shows: every value it warns of breaks crit=30:40 too, which is "
       "CRITICAL"},
      {"warn=~: crit=~:190",
       "warn=~: never shows: every value it warns of breaks crit=~:190 too, which is CRITICAL"},
      {"warn=@0:5 crit=@0:10",
       "warn=@0:5 never shows: every value it warns of breaks crit=@0:10 too, which is "
       "CRITICAL"},
      {"warn=10: crit=@~:20",
       "warn=10: never shows: every value it warns of breaks crit=@~:20 too, which is CRITICAL"},
      // Room for a warning on every side an alarm can come from.
      {"warn=~:190 crit=~:200", ""},
      {"warn=10:20 crit=5:30", ""},
      {"warn=~:190.5 crit=~:+190.50001", ""},
      {"warn=100: crit=10:", ""},
      {"warn=10: crit=~:100", ""},
      {"warn=@10:20 crit=@12:18", ""},
      {"warn=@10:20 crit=5:30", ""},
      {"warn=@10:20 crit=~:15", ""},
      {"warn=10 crit=@20:30", ""},
      {"warn=20: crit=@~:10", ""},
      {"warn=~:190", ""},
      {"crit=~:190", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(UnwarnedAlarmText(Limits(c.first)), c.second) << c.first;
  }
}

TEST(LimitRange, PlainTextKeepsItsFormWithPlainBounds) {
  const std::pair<const char*, const char*> cases[] = {
      {"10", "10"},       {"~:190", "~:190"},        {"+007", "7"},  {"~:+007", "~:7"},
      {".5:7.", "0.5:7"}, {"@-0:010.50", "@0:10.5"}, {"10:", "10:"}, {"-5.5:", "-5.5:"},
  };
  for (const auto& c : cases) {
    LimitRange range;
    ASSERT_EQ(ParseLimitRange(c.first, range), "") << c.first;
    EXPECT_EQ(PlainRangeText(range), c.second) << c.first;
  }
  EXPECT_EQ(PlainRangeText(LimitRange()), "");
}

}  // namespace
