#include "setup/profile_check.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

namespace {

RunState Window(int32_t start, int32_t count, OutputFlavour flavour = OutputFlavour::Xml) {
  RunState state;
  state.Start = start;
  state.TableBase = start;
  state.Count = count;
  state.Flavour = flavour;
  return state;
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

const char* const GoodHead =
    "IP-Addr....: 127.0.0.5\r\nSPS-Rack...: 0\r\nSPS-Slot...: 2\r\nSPS-Type...: S7 - 300\r\n";

TEST(ProfileEncodingTest, NamesWhatNotepadSaved) {
  EXPECT_EQ(ProfileEncoding("IP-Addr....: 1\r\n"), "ASCII");
  EXPECT_EQ(ProfileEncoding("\xEF\xBB\xBFIP"), "UTF-8 with a byte-order mark");
  EXPECT_EQ(ProfileEncoding("* Z1: Temperatur \xC2\xB0"
                            "C"),
            "UTF-8");
  EXPECT_EQ(ProfileEncoding("* Z1: Temperatur \xB0"
                            "C"),
            "8-bit (the ANSI code page)");
  EXPECT_EQ(ProfileEncoding(std::string("\xFF\xFEI\0P\0", 6)).substr(0, 6), "UTF-16");
}

TEST(NearestKeyTest, FindsTheKeyATypoMeant) {
  EXPECT_EQ(NearestKey("IP-Adr....:"), "IP-Addr....:");
  EXPECT_EQ(NearestKey("SPS-Slott..:"), "SPS-Slot...:");
  EXPECT_EQ(NearestKey("sps-rack...:"), "SPS-Rack...:");
  EXPECT_EQ(NearestKey("Descripton:"), "Description:");
  EXPECT_EQ(NearestKey("Comment:"), "");
}

TEST(ProfileFindingsTest, ShowsEveryKeyWithItsLine) {
  std::string findings = Joined(ProfileFindings(
      std::string("\xEF\xBB\xBF") + GoodHead + "Description: Press 3\r\n* Z10: Parts;pcs\r\n",
      Window(10, 1)));
  EXPECT_EQ(findings,
            "line 1: IP-Addr....: 127.0.0.5\n"
            "line 2: SPS-Rack...: 0\n"
            "line 3: SPS-Slot...: 2\n"
            "line 4: SPS-Type...: S7 - 300\n"
            "line 5: Description: Press 3\n"
            "line 6: Z10: Parts;pcs\n");
}

TEST(ProfileFindingsTest, NamesWhatMakesTheRunFailOrReadOtherNumbers) {
  const struct {
    const char* Profile;
    const char* Finding;
  } cases[] = {
      {"IP-Adr....: 127.0.0.5\r\nSPS-Rack...: 0\r\nSPS-Slot...: 2\r\n",
       "line 1: unknown key \"IP-Adr....:\": ignored; did you mean \"IP-Addr....:\"?"},
      {"IP-Adr....: 127.0.0.5\r\nSPS-Rack...: 0\r\nSPS-Slot...: 2\r\n",
       "IP-Addr....: missing: the sensor run reports Error 1007"},
      {"IP-Addr....:127.0.0.5\r\n",
       "line 1: \"IP-Addr....:\" needs exactly one blank after its colon: ignored"},
      {"IP-Addr....: 1\r\nSPS-Rack...: 0\r\nSPS-Slot...: 32\r\n",
       "SPS-Slot...: 32 is outside 0..31: the sensor run reports Error 1007"},
      {"IP-Addr....: 1\r\nSPS-Rack...: 8\r\nSPS-Slot...: 2\r\n",
       "SPS-Rack...: 8 is outside 0..7: the sensor run reports Error 1007"},
      {"IP-Addr....: 1\r\nSPS-Rack...: O\r\nSPS-Slot...: 2\r\n",
       "SPS-Rack...: \"O\" is no whole number: the sensor run stops on it"},
      {"* Z10: Parts;pcs;bcd\r\n", "line 1: \";bcd\" is not \";Bcd\": Z10 is read as Int"},
      {"* Z10: Parts;pcs; Bcd\r\n", "line 1: \"; Bcd\" is not \";Bcd\": Z10 is read as Int"},
      {"*Z10: Parts\r\n",
       "line 1: \"*Z10: Parts\" is no counter line (one begins \"* Z\" and the number, e.g. \"* "
       "Z10: Parts good;pcs\"): ignored"},
      {"* Z10 Parts\r\n",
       "line 1: \"* Z10 Parts\" has no \": \" after its number: the sensor run stops on it"},
      {"* Z1x: Parts\r\n",
       "line 1: counter number \"1x\" is no whole number: the sensor run stops on it"},
      {"* Z10: A\r\n* Z10: B\r\n",
       "line 2: Z10 has a line already (line 1): this later line counts"},
      {"* Z30: Far\r\n", "line 1: Z30: Far  (outside the window: not read)"},
      {"SPS-Type...: LOGO! 8\r\n",
       "SPS-Type...: \"LOGO! 8\" is not exactly \"LOGO!\": the sensor connects by rack and "
       "slot, as to an S7 CPU"},
      {"SPS-Type...: LOGO!\r\nSPS-Local..: 1000\r\nSPS-Remote.: 20.00\r\n",
       "line 2: SPS-Local..: \"1000\" is no TSAP in the form hh.hh (e.g. 02.00): it is sent as "
       "00.00"},
      {"SPS-Type...: LOGO!\r\nSPS-Local..: 1G.00\r\nSPS-Remote.: 20.00\r\n",
       "line 2: SPS-Local..: \"1G.00\" is no TSAP in the form hh.hh (e.g. 02.00): it is sent as "
       "10.00"},
      {"SPS-Type...: LOGO!\r\nSPS-Remote.: 20.00\r\n",
       "SPS-Local..: missing: a LOGO! is reached by its TSAPs; it is sent as 00.00"},
      {"SPS-ConTyp.: Q\r\n",
       "line 1: SPS-ConTyp.: \"Q\" names no connection type (P for PG, O for OP, S for S7 "
       "Basic): the sensor asks for type 0, which a CPU may refuse"},
      // The connection line: exact values only, with the one meant where
      // only the letters' case is wrong.
      {"Connection.: op\r\n",
       "line 1: Connection.: \"op\" names no connection type: write OP: the sensor run reports "
       "Error 1007"},
      {"Connection.: PD\r\n",
       "line 1: Connection.: \"PD\" names no connection type: write PG, OP or Basic: the sensor "
       "run reports Error 1007"},
      {"Connection.: \r\n",
       "line 1: Connection.: \"\" names no connection type: write PG, OP or Basic: the sensor "
       "run reports Error 1007"},
      {"SPS-Type...: LOGO!\r\nSPS-Local..: 01.00\r\nSPS-Remote.: 02.00\r\nConnection.: OP\r\n",
       "line 4: Connection.: OP has no effect on a LOGO!: it is reached by its TSAPs "
       "(SPS-Local..: and SPS-Remote.:), which the connection's type is part of"},
      {"Connection.: OP\r\nSPS-ConTyp.: P\r\n",
       "line 1: Connection.: OP and SPS-ConTyp.: \"P\" (line 2) disagree: Connection.: decides, "
       "the sensor connects as OP; delete the SPS-ConTyp.: line"},
      {"IP-Addr....: 1\r\nIP-Addr....: 2\r\n",
       "line 2: IP-Addr....: again (line 1 had it): this later value counts"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> findings = ProfileFindings(c.Profile, Window(10, 8));
    EXPECT_NE(Joined(findings).find(std::string(c.Finding) + "\n"), std::string::npos)
        << c.Profile << "\n--- found:\n"
        << Joined(findings);
  }
}

TEST(ProfileFindingsTest, QuietWhereTheSensorReadsWhatWasMeant) {
  std::string findings = Joined(ProfileFindings(
      std::string(GoodHead) +
          "SPS-ConTyp.: S\r\nConnection.: Basic\r\nFree text: a note\r\n* Z10: Parts;pcs;Bcd\r\n"
          "* Z11: Rejects\r\n",
      Window(10, 2)));
  EXPECT_EQ(findings.find("disagree"), std::string::npos) << findings;
  EXPECT_EQ(findings.find("missing"), std::string::npos) << findings;
  EXPECT_EQ(findings.find("is not"), std::string::npos) << findings;
  EXPECT_EQ(findings.find("names no"), std::string::npos) << findings;
  EXPECT_NE(findings.find("unknown key \"Free text:\": ignored\n"), std::string::npos) << findings;
}

TEST(ProfileFindingsTest, HostStandsInForTheAddress) {
  RunState state = Window(0, 4);
  state.HostGiven = true;
  state.HostParameter = "press-7";
  std::string findings = Joined(ProfileFindings("SPS-Rack...: 0\r\nSPS-Slot...: 2\r\n", state));
  EXPECT_NE(findings.find("IP-Addr....: Host=press-7 stands in its place\n"), std::string::npos);
  EXPECT_EQ(findings.find("missing"), std::string::npos) << findings;
}

TEST(ProfileFindingsTest, WarnsOfChannelsTheHostDrops) {
  std::string xml = Joined(ProfileFindings(GoodHead, Window(0, 51)));
  EXPECT_NE(xml.find("No=51: PRTG shows at most 50 channels per sensor"), std::string::npos);
  EXPECT_EQ(Joined(ProfileFindings(GoodHead, Window(0, 50))).find("No="), std::string::npos);
  std::string statistic =
      Joined(ProfileFindings(GoodHead, Window(0, 11, OutputFlavour::Statistic)));
  EXPECT_NE(statistic.find("No=11: the Statistic form shows the first 10 channels"),
            std::string::npos);
}

// Value lines as the run parses them: sound ones listed, each faulty one
// named once, with the run's reason and what to write instead.
TEST(ProfileFindingsTest, NamesEachFaultyValueLineWithTheFormMeant) {
  const struct {
    const char* Line;
    const char* Finding;
  } cases[] = {
      {"* DB5.DBW4: Parts good;pcs;Int", "line 5: DB5.DBW4: Parts good;pcs;Int"},
      // A name beginning with Z is no counter line's.
      {"* MW20: Zaehler", "line 5: MW20: Zaehler"},
      {"* DB5.DW4: Parts",
       "line 5: DB5.DW4 is no address; write DB5.DBW4: the sensor run "
       "reports Error 1009"},
      {"* db5.dbw4: Parts",
       "line 5: db5.dbw4 is no address; write DB5.DBW4: the sensor run "
       "reports Error 1009"},
      {"* MX1.0: Lamp",
       "line 5: MX1.0 is no address; write M1.0: the sensor run reports Error "
       "1009"},
      {"* DB5.DBX0.8: Lamp",
       "line 5: DB5.DBX0.8 is no address; an address is written in "
       "capitals as DB5.DBW4, DB5.DBX0.3, MW20, IW64 or QB0: the sensor "
       "run reports Error 1009"},
      {"* DB5.DBW4: Energy;kWh;Real",
       "line 5: Real does not fit DB5.DBW4: a Real at byte 4 is DB5.DBD4 (DB5.DBW4 itself takes "
       "Word, Int, UInt, Bcd or S5Time): the sensor run reports Error 1009"},
      {"* DB5.DBW8: Energy;kWh;LReal",
       "line 5: LReal does not fit DB5.DBW8: an LReal at byte 8 is DB5.DBD8 (DB5.DBW8 itself "
       "takes Word, Int, UInt, Bcd or S5Time): the sensor run reports Error 1009"},
      {"* DB5.DBX4.0: Parts good;pcs;Int",
       "line 5: Int does not fit DB5.DBX4.0: an Int at byte 4 is DB5.DBW4 (DB5.DBX4.0 itself "
       "takes Bool): the sensor run reports Error 1009"},
      {"* MD8: Energy;kWh;real",
       "line 5: real is no type; write Real (type names are "
       "case-sensitive): the sensor run reports Error 1009"},
      {"* MD8: Energy;kWh;Float",
       "line 5: Float is no type; MD8 takes DWord, DInt, UDInt, Real, Time, Bcd, LInt, ULInt "
       "or LReal: the sensor run reports Error 1009"},
      {"* MD8: Energy;kWh;Lreal",
       "line 5: Lreal is no type; write LReal (type names are case-sensitive): the sensor run "
       "reports Error 1009"},
      {"* VW0: Level",
       "line 5: VW0 is V memory, which only a LOGO! has; a LOGO!'s profile says "
       "SPS-Type...: LOGO!: the sensor run reports Error 1009"},
      // Meant as values: read, or refused with what to write.
      {"*DB5.DBW4: Parts", "line 5: DB5.DBW4: Parts"},
      {" * DB5.DBW 4: Parts", "line 5: DB5.DBW 4: Parts"},
      {"* Production.PartsGood: Parts",
       "line 5: Production.PartsGood is a symbolic name, which the sensor cannot read: write its "
       "absolute address; in TIA Portal untick the DB's \"Optimized block access\" (Properties, "
       "Attributes), compile, and take the tag's offset from the DB editor's Offset column (an "
       "Int at offset 4.0 of DB5 is DB5.DBW4); a PLC tag's address stands in the tag table "
       "(%MW20 is MW20): the sensor run reports Error 1009"},
      // Every line the run passes over is named as such.
      {"* Motor1: old drive", "line 5: remark, not read: * Motor1: old drive"},
      {"; * DB1.DBW0: Parts good;pcs;Int",
       "line 5: remark, not read: ; * DB1.DBW0: Parts good;pcs;Int"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> findings =
        ProfileFindings(std::string(GoodHead) + c.Line + "\r\n", Window(0, 4));
    std::string text = Joined(findings);
    EXPECT_NE(text.find(std::string(c.Finding) + "\n"), std::string::npos)
        << c.Line << "\n--- found:\n"
        << text;
    // One finding per mistake.
    EXPECT_EQ(std::count_if(findings.begin(), findings.end(),
                            [](const std::string& f) { return f.rfind("line 5: ", 0) == 0; }),
              1)
        << text;
  }
}

TEST(ProfileFindingsTest, ValueLinesFollowTheTypeOfTheWholeProfile) {
  // SPS-Type may come after the V address that needs it.
  std::string logo = Joined(
      ProfileFindings("IP-Addr....: 1\r\n* VW0: Level;mm\r\nSPS-Type...: LOGO!\r\n", Window(0, 4)));
  EXPECT_NE(logo.find("line 2: VW0: Level;mm\n"), std::string::npos) << logo;
}

TEST(ProfileFindingsTest, CountersBesideValueLinesNeedAWindow) {
  const std::string profile = std::string(GoodHead) + "* Z10: Parts\r\n* DB5.DBW4: Good;pcs\r\n";
  std::string unread = Joined(ProfileFindings(profile, Window(0, 4)));
  EXPECT_NE(unread.find("line 5: Z10: Parts  (no window on the command line: not read beside "
                        "value lines)\n"),
            std::string::npos)
      << unread;
  RunState window = Window(10, 1);
  window.WindowGiven = true;
  std::string read = Joined(ProfileFindings(profile, window));
  EXPECT_NE(read.find("line 5: Z10: Parts\n"), std::string::npos) << read;
}

TEST(ProfileFindingsTest, CountsValueLinesAgainstTheLimits) {
  std::string profile = GoodHead;
  for (int i = 0; i < 128; ++i) profile += "* MW" + std::to_string(2 * i) + ": V\r\n";
  std::string findings = Joined(ProfileFindings(profile, Window(0, 4)));
  EXPECT_NE(findings.find("line 132: more than 127 value lines: the sensor run reports Error "
                          "1009\n"),
            std::string::npos)
      << findings;
  EXPECT_NE(findings.find("128 channels (128 value lines): PRTG shows at most 50 channels per "
                          "sensor"),
            std::string::npos)
      << findings;
  // The window's counters and the values share the form's channels.
  std::string lines = GoodHead;
  for (int i = 0; i < 8; ++i) lines += "* MB" + std::to_string(i) + ": V\r\n";
  RunState statistic = Window(10, 4, OutputFlavour::Statistic);
  statistic.WindowGiven = true;
  std::string shared = Joined(ProfileFindings(lines, statistic));
  EXPECT_NE(shared.find("12 channels (8 value lines and the window's counters): the Statistic "
                        "form shows the first 10 channels"),
            std::string::npos)
      << shared;
  EXPECT_EQ(
      Joined(ProfileFindings(lines, Window(10, 4, OutputFlavour::Statistic))).find("channels ("),
      std::string::npos);
}

}  // namespace
