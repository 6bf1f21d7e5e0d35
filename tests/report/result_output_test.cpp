#include "report/result_output.h"

#include "report/captured_output.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <initializer_list>
#include <string>

namespace {

struct KeyCase {
  std::string name;
  std::string expected;
};

TEST(ChannelKeyTest, ReplacesTheNineMarksAndKeepsTheRest) {
  const std::string letters150 = std::string(75, 'a') + std::string(75, '7');
  const std::string letters149(149, 'b');
  const KeyCase cases[] = {
      {"Z10: Parts good", "Z10__Parts_good"},
      {"A/B [x] (y):z", "A_B__x___y__z"},
      {"Z7: Temp (C)", "Z7__Temp__C_"},
      {"a\\b*c", "a_b_c"},
      {"", ""},
      // Everything else stays, bytes from 128 on included.
      {"Z1;pcs.-_,\x80\xff", "Z1;pcs.-_,\x80\xff"},
      // The name is taken whole, whatever its length.
      {letters150, letters150},
      {" " + letters149, "_" + letters149},
      {std::string(120, 'x') + " " + std::string(120, 'y'),
       std::string(120, 'x') + "_" + std::string(120, 'y')},
  };
  for (const KeyCase& c : cases) {
    EXPECT_EQ(ChannelKey(c.name), c.expected) << "name: \"" << c.name << "\"";
  }
}

struct XmlCase {
  std::string text;
  std::string expected;
};

// PRTG shows 2,000 characters of a message: the alarms come first, as
// many whole as fit beside the count of the rest and the summary.
TEST(PrtgMessageTest, KeepsWithinPrtgsTextCountingWhatDidNotFit) {
  const std::string summary = "(SPS) Press 4: 3 Values";
  EXPECT_EQ(PrtgMessage({}, " " + summary + " "), summary);
  EXPECT_EQ(PrtgMessage({"A = 1 (warn 0)", "B = 2 (crit 1)"}, summary),
            "A = 1 (warn 0); B = 2 (crit 1); " + summary);

  // 999 characters each with "; ": two fit beside the summary, a third not.
  const std::string alarm(997, 'a');
  std::string two = PrtgMessage({alarm, alarm}, "");
  EXPECT_EQ(two, alarm + "; " + alarm + ";");
  std::string three = PrtgMessage({alarm, alarm, alarm}, summary);
  EXPECT_EQ(three, alarm + "; ... and 2 more; " + summary);
  EXPECT_LE(HostCharacters(three), PrtgTextLimit);

  // A first alarm longer than PRTG shows is cut where it must be, said so,
  // in whole characters ("\xC2\xB0" is one).
  std::string degrees;
  for (int i = 0; i < 2100; ++i) degrees += "\xC2\xB0";
  std::string cut = PrtgMessage({degrees, "B = 2 (crit 1)"}, summary);
  EXPECT_EQ(HostCharacters(cut), PrtgTextLimit);
  const std::string end = "...; ... and 1 more; " + summary;
  ASSERT_GT(cut.size(), end.size());
  EXPECT_EQ(cut.substr(cut.size() - end.size()), end);
  EXPECT_EQ(cut.substr(0, 2), "\xC2\xB0");
  EXPECT_EQ(cut.size() % 2, end.size() % 2) << "a character split";
}

TEST(XmlTextTest, EscapesMarkupButKeepsWellFormedReferences) {
  const XmlCase cases[] = {
      {"", ""},
      {"Press & Stamp", "Press &amp; Stamp"},
      {"a<b>c", "a&lt;b&gt;c"},
      {"\"quoted\" 'text'", "\"quoted\" 'text'"},
      {"&amp; &lt; &gt; &quot; &apos;", "&amp; &lt; &gt; &quot; &apos;"},
      {"&#123; &#x7B; &#x7b; &#9; &#x10FFFF;", "&#123; &#x7B; &#x7b; &#9; &#x10FFFF;"},
      {"&", "&amp;"},
      {"& ", "&amp; "},
      {"&&amp;", "&amp;&amp;"},
      {"&amp", "&amp;amp"},
      {"&foo;", "&amp;foo;"},
      {"&AMP;", "&amp;AMP;"},
      {"&#;", "&amp;#;"},
      {"&#x;", "&amp;#x;"},
      {"&#12a;", "&amp;#12a;"},
      {"&#123", "&amp;#123"},
      // Only a lower-case x starts a hexadecimal reference.
      {"&#X7B;", "&amp;#X7B;"},
      // References to characters a document may not hold are not well-formed.
      {"&#0;", "&amp;#0;"},
      {"&#x1F;", "&amp;#x1F;"},
      {"&#xFFFE;", "&amp;#xFFFE;"},
      {"&#x110000;", "&amp;#x110000;"},
      {"&#99999999999999999999;", "&amp;#99999999999999999999;"},
      // More digits than any character needs: the text as it stands.
      {"&#x00000000000000006000C;", "&amp;#x00000000000000006000C;"},
      {"&#00000065;", "&amp;#00000065;"},
      {"&#0000065;", "&#0000065;"},
      {"&#x010FFFF;", "&#x010FFFF;"},
  };
  for (const XmlCase& c : cases) {
    EXPECT_EQ(XmlText(c.text), c.expected) << "text: \"" << c.text << "\"";
  }
}

TEST(XmlTextTest, WritesEveryOtherCharacterAsAsciiReference) {
  const XmlCase cases[] = {
      // A German profile saved as ANSI, and the same saved as UTF-8.
      {"Temp \xB0"
       "C",
       "Temp &#176;C"},
      {"Z\xE4hler", "Z&#228;hler"},
      {"Temp \xC2\xB0"
       "C Z\xC3\xA4hler",
       "Temp &#176;C Z&#228;hler"},
      {"\x80 \xE2\x82\xAC", "&#8364; &#8364;"},
      {"\x9F\xFF", "&#376;&#255;"},
      {"\xF0\x9F\x98\x80", "&#128512;"},
      // The five bytes Windows-1252 leaves unused.
      {"\x81\x8D\x8F\x90\x9D", "&#65533;&#65533;&#65533;&#65533;&#65533;"},
      // No well-formed UTF-8: overlong, surrogate, cut short, beyond U+10FFFF.
      {"\xC0\xAF", "&#192;&#175;"},
      {"\xED\xA0\x80", "&#237;&#160;&#8364;"},
      {"\xC3", "&#195;"},
      {"\xC3 ", "&#195; "},
      {"\xF4\x90\x80\x80", "&#244;&#65533;&#8364;&#8364;"},
      // Characters XML 1.0 does not allow, whatever their encoding.
      {std::string("a\0b", 3), "a&#65533;b"},
      {"\x01\x1F\x7F", "&#65533;&#65533;\x7F"},
      {"\xEF\xBF\xBE", "&#65533;"},
      {"tab\tstays", "tab\tstays"},
      // Line ends would split the host's lines.
      {"two\r\nlines\n", "two  lines "},
  };
  for (const XmlCase& c : cases) {
    EXPECT_EQ(XmlText(c.text), c.expected) << "text: \"" << c.text << "\"";
  }
}

// Hosts store the Plugin form's text as UTF-8 and read "|" as the start of
// the performance data.
TEST(PluginTextTest, WritesUtf8WithoutBarsOrControlCharacters) {
  const XmlCase cases[] = {
      {"Press 3 | hall B", "Press 3 / hall B"},
      {"Good|bad parts", "Good/bad parts"},
      // A profile saved as ANSI, and the same saved as UTF-8.
      {"\xB0"
       "C Z\xE4hler \x80",
       "\xC2\xB0"
       "C Z\xC3\xA4hler \xE2\x82\xAC"},
      {"\xC2\xB0"
       "C Z\xC3\xA4hler \xE2\x82\xAC",
       "\xC2\xB0"
       "C Z\xC3\xA4hler \xE2\x82\xAC"},
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
      // Bytes Windows-1252 leaves unused, and no well-formed UTF-8.
      {"\x81", "\xEF\xBF\xBD"},
      {"\xC3 \xED\xA0\x80", "\xC3\x83 \xC3\xAD\xC2\xA0\xE2\x82\xAC"},
      // Control characters, C1 ones too, but tab.
      {std::string("a\0b\x01\x1F\x7F", 6) + "\xC2\x85" + "c\td", "a b    c\td"},
  };
  for (const XmlCase& c : cases) {
    EXPECT_EQ(PluginText(c.text), c.expected) << "text: \"" << c.text << "\"";
  }
}

// Hosts chart a value by its unit and refuse an item with a unit they do
// not know, so only the Monitoring Plugins' units go into the item, in
// their exact letter case; the others stay in the channel's line alone.
TEST(PerformanceItemTest, CarriesOnlyTheUnitsTheMonitoringPluginsKnow) {
  const struct {
    const char* unit;
    const char* expected;
  } cases[] = {
      {"ms", "'T5 Cycle'=23400ms;~:190;~:200;;"},
      {"s", "'T5 Cycle'=23400s;~:190;~:200;;"},
      {"us", "'T5 Cycle'=23400us;~:190;~:200;;"},
      {"%", "'T5 Cycle'=23400%;~:190;~:200;;"},
      {"B", "'T5 Cycle'=23400B;~:190;~:200;;"},
      {"KB", "'T5 Cycle'=23400KB;~:190;~:200;;"},
      {"MB", "'T5 Cycle'=23400MB;~:190;~:200;;"},
      {"TB", "'T5 Cycle'=23400TB;~:190;~:200;;"},
      {" ms ", "'T5 Cycle'=23400ms;~:190;~:200;;"},
      // Another letter case is another unit: siemens, millisiemens, millibar.
      {"S", "'T5 Cycle'=23400;~:190;~:200;;"},
      {"mS", "'T5 Cycle'=23400;~:190;~:200;;"},
      {"MS", "'T5 Cycle'=23400;~:190;~:200;;"},
      {"mb", "'T5 Cycle'=23400;~:190;~:200;;"},
      {"kb", "'T5 Cycle'=23400;~:190;~:200;;"},
      // A counter that only grows is nothing a profile line says.
      {"c", "'T5 Cycle'=23400;~:190;~:200;;"},
      {"C", "'T5 Cycle'=23400;~:190;~:200;;"},
      {"pcs", "'T5 Cycle'=23400;~:190;~:200;;"},
      {"min", "'T5 Cycle'=23400;~:190;~:200;;"},
      {"ms/cycle", "'T5 Cycle'=23400;~:190;~:200;;"},
      {"", "'T5 Cycle'=23400;~:190;~:200;;"},
  };
  ChannelLimits limits;
  limits.Warn.Text = "~:190";
  limits.Crit.Text = "~:200";
  for (const auto& c : cases) {
    EXPECT_EQ(PerformanceItem("T5: Cycle", "23400", limits, c.unit), c.expected)
        << "unit \"" << c.unit << "\"";
  }
}

const char* FlavourName(OutputFlavour flavour) {
  switch (flavour) {
    case OutputFlavour::Xml:
      return "Xml";
    case OutputFlavour::Statistic:
      return "Statistic";
    default:
      return "ConText";
  }
}

struct OutputCase {
  const char* what;
  std::function<void(RunState&)> run;
  std::string xml;
  std::string statistic;
  std::string conText;
};

void ExpectOutputs(const OutputCase& c) {
  const std::pair<OutputFlavour, const std::string*> forms[] = {
      {OutputFlavour::Xml, &c.xml},
      {OutputFlavour::Statistic, &c.statistic},
      {OutputFlavour::ConText, &c.conText},
  };
  for (const auto& form : forms) {
    RunState state;
    state.Flavour = form.first;
    EXPECT_EQ(CapturedOutput([&] { c.run(state); }), *form.second)
        << c.what << ", " << FlavourName(form.first);
  }
}

void TwoChannelRun(RunState& state) {
  BeginResults(state);
  WriteChannel(state, "Z10: Parts good", "1234", "pcs");
  WriteChannel(state, "Z11: Rejects", "7", "");
  WriteSummary(state, "(SPS) Press 3: Counter-Values,Strt=10,No=2");
  EndResults(state);
}

TEST(ResultOutputTest, WholeRunsInEveryFlavour) {
  const OutputCase cases[] = {
      {"successful run", TwoChannelRun,
       Lines({"", "<Prtg>", "", "<Result><Channel>Z10: Parts good</Channel>", "<Unit>Custom</Unit>",
              "<CustomUnit>pcs</CustomUnit>", "<Value>1234</Value></Result>", "",
              "<Result><Channel>Z11: Rejects</Channel>", "<Value>7</Value></Result>", "",
              "<Text>(SPS) Press 3: Counter-Values,Strt=10,No=2</Text>", "", "</Prtg>", ""}),
       Lines({"Message.Z10__Parts_good: Z10: Parts good (pcs)", "Statistic.Z10__Parts_good: 1234",
              "", "Message.Z11__Rejects: Z11: Rejects (#)", "Statistic.Z11__Rejects: 7", "",
              "# (SPS) Press 3: Counter-Values,Strt=10,No=2", ""}),
       Lines({"ConText.Z10__Parts_good 1234, <Z10: Parts good (pcs)>",
              "ConText.Z11__Rejects 7, <Z11: Rejects (#)>",
              "# (SPS) Press 3: Counter-Values,Strt=10,No=2", ""})},
      {"missing profile",
       [](RunState& state) {
         ReportFatal(state, "Error 1006: Profile C:\\Sensors\\Line1.Prf missing...");
       },
       Lines({"<Prtg>", "", "<Error>1</Error>",
              "<Text>Error 1006: Profile C:\\Sensors\\Line1.Prf missing...</Text>", "", "</Prtg>"}),
       Lines({"Error 1006: Profile C:\\Sensors\\Line1.Prf missing..."}),
       Lines({"Error 1006: Profile C:\\Sensors\\Line1.Prf missing..."})},
      {"fatal message ending in a blank",
       [](RunState& state) { ReportFatal(state, "Error 1004: Invalid Starting-Path - "); },
       Lines({"<Prtg>", "", "<Error>1</Error>", "<Text>Error 1004: Invalid Starting-Path -</Text>",
              "", "</Prtg>"}),
       Lines({"Error 1004: Invalid Starting-Path - "}),
       Lines({"Error 1004: Invalid Starting-Path - "})},
      {"failed connection",
       [](RunState& state) {
         BeginResults(state);
         ReportError(state, "Unit Connection: SPS Library Error (-1)");
         EndResults(state);
       },
       Lines({"", "<Prtg>", "<Error>1</Error>",
              "<Text>Unit Connection: SPS Library Error (-1)</Text>", "", "", "</Prtg>", ""}),
       Lines({"# Error: Unit Connection: SPS Library Error (-1)", ""}),
       Lines({"# Error: Unit Connection: SPS Library Error (-1)", ""})},
      {"failed clock read",
       [](RunState& state) {
         BeginResults(state);
         ReportAbort(state, "Error 1008: SPS Date/Time failed...");
       },
       Lines({"", "<Prtg>", "<Error>1</Error>", "<Text>Error 1008: SPS Date/Time failed...</Text>",
              "", "</Prtg>"}),
       Lines({"# Error: Error 1008: SPS Date/Time failed..."}),
       Lines({"# Error: Error 1008: SPS Date/Time failed..."})},
      {"texts trimmed where the form trims",
       [](RunState& state) {
         WriteSummary(state, " \tsummary \r\n");
         ReportError(state, "  error  ");
         ReportAbort(state, "  abort  ");
       },
       Lines({"", "<Text>summary</Text>", "<Error>1</Error>", "<Text>error</Text>", "",
              "<Error>1</Error>", "<Text>abort</Text>", "", "</Prtg>"}),
       Lines({"# summary", "# Error: error", "# Error: abort"}),
       Lines({"# summary", "# Error: error", "# Error: abort"})},
      {"unit of one blank is not empty",
       [](RunState& state) { WriteChannel(state, "Z1", "5", " "); },
       Lines({"", "<Result><Channel>Z1</Channel>", "<Unit>Custom</Unit>",
              "<CustomUnit> </CustomUnit>", "<Value>5</Value></Result>"}),
       Lines({"Message.Z1: Z1 ( )", "Statistic.Z1: 5", ""}), Lines({"ConText.Z1 5, <Z1 ( )>"})},
      {"markup escaped in Xml only",
       [](RunState& state) {
         WriteChannel(state, "Press & Stamp <1>", "3", "m&m");
         WriteSummary(state, "(SPS) A&B &amp; C: Counter-Values,Strt=0");
         ReportError(state, "x < y");
         ReportFatal(state, "Error 1006: Profile /srv/R&D.Prf missing...");
       },
       Lines({"", "<Result><Channel>Press &amp; Stamp &lt;1&gt;</Channel>", "<Unit>Custom</Unit>",
              "<CustomUnit>m&amp;m</CustomUnit>", "<Value>3</Value></Result>", "",
              "<Text>(SPS) A&amp;B &amp; C: Counter-Values,Strt=0</Text>", "<Error>1</Error>",
              "<Text>x &lt; y</Text>", "", "<Prtg>", "", "<Error>1</Error>",
              "<Text>Error 1006: Profile /srv/R&amp;D.Prf missing...</Text>", "", "</Prtg>"}),
       Lines({"Message.Press_&_Stamp_<1>: Press & Stamp <1> (m&m)",
              "Statistic.Press_&_Stamp_<1>: 3", "", "# (SPS) A&B &amp; C: Counter-Values,Strt=0",
              "# Error: x < y", "Error 1006: Profile /srv/R&D.Prf missing..."}),
       Lines({"ConText.Press_&_Stamp_<1> 3, <Press & Stamp <1> (m&m)>",
              "# (SPS) A&B &amp; C: Counter-Values,Strt=0", "# Error: x < y",
              "Error 1006: Profile /srv/R&D.Prf missing..."})},
      {"line ends inside texts become blanks",
       [](RunState& state) {
         WriteChannel(state, "Z1: a\r\nb", "5", "u\nv");
         ReportFatal(state, "Error 1006: Profile /x\ny missing...");
       },
       Lines({"", "<Result><Channel>Z1: a  b</Channel>", "<Unit>Custom</Unit>",
              "<CustomUnit>u v</CustomUnit>", "<Value>5</Value></Result>", "<Prtg>", "",
              "<Error>1</Error>", "<Text>Error 1006: Profile /x y missing...</Text>", "",
              "</Prtg>"}),
       Lines({"Message.Z1__a  b: Z1: a  b (u v)", "Statistic.Z1__a  b: 5", "",
              "Error 1006: Profile /x y missing..."}),
       Lines({"ConText.Z1__a  b 5, <Z1: a  b (u v)>", "Error 1006: Profile /x y missing..."})},
  };
  for (const OutputCase& c : cases) ExpectOutputs(c);
}

TEST(ResultOutputTest, ErrorsAreMarkedInTheRunState) {
  for (OutputFlavour flavour :
       {OutputFlavour::Xml, OutputFlavour::Statistic, OutputFlavour::ConText}) {
    RunState fatal;
    fatal.Flavour = flavour;
    CapturedOutput([&] { ReportFatal(fatal, "Error 1007: Profile Parameters invalid..."); });
    EXPECT_FALSE(fatal.ErrorReported) << FlavourName(flavour);

    RunState error;
    error.Flavour = flavour;
    CapturedOutput([&] { ReportError(error, "Z-Read: SPS Library Error (-1)"); });
    EXPECT_TRUE(error.ErrorReported) << FlavourName(flavour);

    RunState abort;
    abort.Flavour = flavour;
    CapturedOutput([&] { ReportAbort(abort, "Error 1008: SPS Date/Time failed..."); });
    EXPECT_TRUE(abort.ErrorReported) << FlavourName(flavour);
  }
}

TEST(ResultOutputTest, StatisticKeepsTenChannels) {
  auto twelveChannels = [](RunState& state) {
    for (int i = 1; i <= 12; ++i) {
      WriteChannel(state, "Z" + std::to_string(i), std::to_string(i * 10), "");
    }
    WriteSummary(state, "(SPS) Line: Counter-Values,Strt=1,No=12");
    EndResults(state);
  };
  std::string statistic;
  std::string conText;
  std::string xml;
  for (int i = 1; i <= 12; ++i) {
    const std::string key = "Z" + std::to_string(i);
    const std::string value = std::to_string(i * 10);
    if (i <= 10) {
      statistic +=
          Lines({"Message." + key + ": " + key + " (#)", "Statistic." + key + ": " + value, ""});
    }
    conText += Lines({"ConText." + key + " " + value + ", <" + key + " (#)>"});
    xml += Lines(
        {"", "<Result><Channel>" + key + "</Channel>", "<Value>" + value + "</Value></Result>"});
  }
  statistic +=
      Lines({"# (SPS) Line: Counter-Values,Strt=1,No=12; 2 channels not shown (the "
             "Statistic form takes 10): Z11 and Z12",
             ""});
  conText += Lines({"# (SPS) Line: Counter-Values,Strt=1,No=12", ""});
  xml += Lines({"", "<Text>(SPS) Line: Counter-Values,Strt=1,No=12</Text>", "", "</Prtg>", ""});
  ExpectOutputs({"twelve channels", twelveChannels, xml, statistic, conText});

  for (OutputFlavour flavour :
       {OutputFlavour::Xml, OutputFlavour::Statistic, OutputFlavour::ConText}) {
    RunState state;
    state.Flavour = flavour;
    CapturedOutput([&] { twelveChannels(state); });
    EXPECT_EQ(state.ChannelCount, 12) << FlavourName(flavour);
  }
}

}  // namespace

namespace {

// What a console window shows of the check's and the discovery's text.
TEST(Utf8OfHostTextTest, KeepsUtf8AndReadsOtherBytesInTheCodePage) {
  const struct {
    std::string text;
    std::string expected;
  } cases[] = {
      {"Press 3\r\n", "Press 3\r\n"},
      {"Z\xC3\xA4hler", "Z\xC3\xA4hler"},
      {"Z\xE4hler \x80", "Z\xC3\xA4hler \xE2\x82\xAC"},
      // Half a character at the end is a byte of the code page too.
      {"Po\xC4", "Po\xC3\x84"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(Utf8OfHostText(c.text), c.expected) << c.text;
}

}  // namespace
