#include "util/log.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "util/paths.h"
#include "util/text.h"
#include "util/tick_log.h"

namespace {

class LogFolder : public ::testing::Test {
 protected:
  void SetUp() override { SetPluginFolderForTest(dir.path()); }
  void TearDown() override {
    SetPluginFolderForTest("");
    logEnabled.store(false);
  }
  TempDir dir;
};

}  // namespace

// Every line starts with its stamp: a line break or another control byte in
// the text is dropped, and an endless text is cut.
TEST_F(LogFolder, LinesCarryAUtcStampAndTwoBlanks) {
  logEnabled.store(true);
  WriteLogLine("active airports: EDDF,EDDM");
  WriteLogLine("first\r\n2026-01-01 00:00:00 UTC  second\x1b[5m");
  WriteLogLine(std::string(100000, 'x'));
  const std::string text = ReadFileOrEmpty(dir.File("varnoke.log"));
  const std::regex form(
      "\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d UTC  active airports: EDDF,EDDM\n"
      "\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d UTC  first2026-01-01 00:00:00 UTC  second\\[5m\n"
      "\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d UTC  x{1997}\\.\\.\\.\n");
  EXPECT_TRUE(std::regex_match(text, form)) << text.substr(0, 300);
}

TEST_F(LogFolder, NothingIsWrittenWhileLoggingIsOff) {
  logEnabled.store(false);
  WriteLogLine("not written");
  EXPECT_FALSE(FileExists(dir.File("varnoke.log")));
}

// The workers' first lines come before settings.json said whether to log:
// held, then written in order when it says yes, dropped when it says no.
TEST_F(LogFolder, LinesBeforeTheSwitchIsKnownWaitForIt) {
  for (const bool on : {true, false}) {
    SCOPED_TRACE(on);
    std::remove(dir.File("varnoke.log").c_str());
    logEnabled.store(false);
    HoldLogLinesUntilSettled();
    WriteLogLine("es config rev 1");
    WriteLogLine("pilot roster: 0 callsigns");
    EXPECT_FALSE(FileExists(dir.File("varnoke.log")));
    logEnabled.store(on);
    SettleLogSwitch();
    WriteLogLine("after");
    const std::string text = ReadFileOrEmpty(dir.File("varnoke.log"));
    const std::regex written(".*  es config rev 1\n.*  pilot roster: 0 callsigns\n.*  after\n");
    EXPECT_EQ(std::regex_match(text, written), on) << text;
    if (!on) {
      EXPECT_EQ(text, "");
    }
  }
  // A line written once logging is on goes after the held ones.
  std::remove(dir.File("varnoke.log").c_str());
  logEnabled.store(false);
  HoldLogLinesUntilSettled();
  WriteLogLine("held");
  logEnabled.store(true);
  WriteLogLine("direct");
  SettleLogSwitch();
  EXPECT_TRUE(std::regex_match(ReadFileOrEmpty(dir.File("varnoke.log")), std::regex(".*  held\n.*  direct\n")));
}

TEST_F(LogFolder, EachLogHasItsFileInThePluginFolder) {
  EXPECT_EQ(TickLogPath(TickLog::kThl), dir.path() + "/THL.log");
  EXPECT_EQ(TickLogPath(TickLog::kRel), dir.path() + "/REL.log");
  EXPECT_EQ(TickLogPath(TickLog::kLead), dir.path() + "/LEAD.log");
  EXPECT_EQ(ProductLogPath(), dir.path() + "/varnoke.log");
}

// A tick's block keeps its lines; what a text brought into it (a callsign
// with control bytes and line breaks) cannot start a line of its own.
TEST(TickLogBlock, TextsCannotBreakOrForgeALine) {
  const std::string forged = "JBU1\x1b[2K\r\n[12:00:01] REL tick (0 tgt)\n12:00:01  TICK RevaDirid\x7f";
  struct Case {
    const char* name;
    std::string block;
    std::string written;
  } cases[] = {
      {"a plain block", "[12:00:00] REL tick (1 tgt)\n  TGT JBU1\n  KROC A1 ON \n",
       "[12:00:00] REL tick (1 tgt)\n  TGT JBU1\n  KROC A1 ON \n"},
      {"a forged callsign", "[12:00:00] REL tick (1 tgt)\n  TGT " + forged + " s=+1.0\n",
       "[12:00:00] REL tick (1 tgt)\n  TGT JBU1[2K[12:00:01] REL tick (0 tgt)12:00:01  TICK RevaDirid s=+1.0\n"},
      {"blank lines inside", "12:00:00  lead-on\n    a\n\n\nforged\n    b\n", "12:00:00  lead-on\n    aforged\n    b\n"},
      {"blank lines at the end kept", "12:00:00  lead-on\n    a\n\n", "12:00:00  lead-on\n    a\n\n"},
      {"no line feed at the end", "12:00:00  TICK\n    a", "12:00:00  TICK\n    a\n"},
      {"a control byte in the first line", "12:00:00\r  TICK\n", "12:00:00  TICK\n"},
      {"an endless line", "h\n  " + std::string(5000, 'x') + "\n", "h\n  " + std::string(1995, 'x') + "...\n"},
      {"nothing", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CleanTickLogBlock(c.block), c.written);
  }
}

// Each log rolls over before a block would take it past its size: the full
// file becomes "<name>.1", replacing the older one, and the block starts the
// new file whole.
TEST_F(LogFolder, ATickLogRollsOverAtItsSize) {
  SetLogRollBytesForTest(100);
  const std::string block = "12:00:00  TICK\n" + std::string(30, 'x').insert(0, "  ") + "\n";  // 48 bytes
  for (int i = 0; i < 5; ++i) WriteTickLog(TickLog::kRel, block);
  WriteTickLog(TickLog::kThl, block);
  SetLogRollBytesForTest(0);
  // 48 + 48 fit; the third block rolls; the fifth rolls again.
  EXPECT_EQ(ReadFileOrEmpty(dir.File("REL.log")), block);
  EXPECT_EQ(ReadFileOrEmpty(dir.File("REL.log.1")), block + block);
  EXPECT_EQ(ReadFileOrEmpty(dir.File("THL.log")), block) << "each file on its own";
  EXPECT_FALSE(std::ifstream(dir.File("THL.log.1")).good());
  EXPECT_EQ(kLogRollBytes, 16u * 1024u * 1024u);
}

// The product log rolls over as the tick logs do, so a session with logging
// on keeps at most twice the roll size of it; lines held until the switch
// was known count with the line that writes them.
TEST_F(LogFolder, TheProductLogRollsOverAtItsSize) {
  SetLogRollBytesForTest(150);
  logEnabled.store(true);
  const std::string text(20, 'x');  // with its digit, stamp, blanks and line feed: 47 bytes
  for (int i = 0; i < 4; ++i) WriteLogLine(text + std::to_string(i));
  logEnabled.store(false);
  HoldLogLinesUntilSettled();
  WriteLogLine(text + "4");
  WriteLogLine(text + "5");
  logEnabled.store(true);
  SettleLogSwitch();
  WriteLogLine(text + "6");
  SetLogRollBytesForTest(0);
  const auto lines = [](const std::string& file) {
    std::vector<std::string> tails;
    std::istringstream in(file);
    for (std::string line; std::getline(in, line);) tails.push_back(line.substr(line.size() - 21));
    return tails;
  };
  // 0, 1, 2 fit (141 bytes) and 3 rolls them over; the held 4 and 5 join
  // 3 (141 bytes again), and 6 rolls those over, replacing 0, 1, 2.
  EXPECT_EQ(lines(ReadFileOrEmpty(dir.File("varnoke.log.1"))),
            (std::vector<std::string>{text + "3", text + "4", text + "5"}));
  EXPECT_EQ(lines(ReadFileOrEmpty(dir.File("varnoke.log"))), (std::vector<std::string>{text + "6"}));
}

// A plug-in folder that is gone is not made anew for a log line.
TEST_F(LogFolder, UnwritableFolderLosesTheLineQuietly) {
  SetPluginFolderForTest(dir.path() + "/missing/folder");
  logEnabled.store(true);
  EXPECT_NO_THROW(WriteLogLine("lost"));
  EXPECT_NO_THROW(WriteTickLog(TickLog::kLead, "lost\n"));
  EXPECT_TRUE(std::filesystem::is_empty(dir.path())) << "a folder or file was made";
}

TEST(LogStamp, FormatsCalendarTimeInUtc) {
  EXPECT_EQ(FormatLogStamp(784111777), "1994-11-06 08:49:37 UTC");
  EXPECT_TRUE(std::regex_match(UtcClockText(), std::regex("\\d\\d:\\d\\d:\\d\\d")));
}

TEST(Clock, NowSecondsNeverGoesBack) {
  const double a = NowSeconds();
  const double b = NowSeconds();
  EXPECT_LE(a, b);
}

TEST(Text, TrimBlanksKeepsInnerBlanksAndOtherWhiteSpace) {
  EXPECT_EQ(TrimBlanks(" \t \t"), "");
  EXPECT_EQ(TrimBlanks("\tXY Z "), "XY Z");
  EXPECT_EQ(TrimBlanks("\r\nA\r\n"), "\r\nA\r\n");
  EXPECT_EQ(TrimBlanks(""), "");
}

TEST(Text, SplitAtSlashDropsEmptyParts) {
  EXPECT_EQ(SplitAtSlash("a//b/"), (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(SplitAtSlash("").empty());
  EXPECT_TRUE(SplitAtSlash("///").empty());
  EXPECT_EQ(SplitAtSlash("04/22"), (std::vector<std::string>{"04", "22"}));
}

TEST(Text, StripLeadingZerosKeepsTheLastCharacter) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {{"0", "0"}, {"", ""}, {"00", "0"}, {"007", "7"}, {"09L", "9L"}, {"10", "10"}};
  for (const auto& c : cases) EXPECT_EQ(StripLeadingZeros(c.in), c.out) << c.in;
}

TEST(Text, FormatFixedTakesAsLongAsTheNumberNeeds) {
  const struct {
    double value;
    int decimals;
    const char* text;
  } cases[] = {{3.0, 1, "3.0"},   {8.0000001, 0, "8"}, {-0.2, 0, "0"},   {-0.04, 1, "0.0"},
               {-2.5, 1, "-2.5"}, {299.5, 0, "300"}, {1.25, -3, "1"}};
  for (const auto& c : cases) EXPECT_EQ(FormatFixed(c.value, c.decimals), c.text) << c.value;
  // Every digit of the double nearest 1e300: 301 of them.
  const std::string huge = FormatFixed(1e300, 0);
  EXPECT_EQ(huge.size(), 301u);
  EXPECT_EQ(huge.substr(0, 16), "1000000000000000");
  EXPECT_EQ(FormatFixed(-1.7976931348623157e308, 1).size(), 1u + 309 + 2);
  EXPECT_EQ(FormatFixed(std::numeric_limits<double>::infinity(), 0), "-");
  EXPECT_EQ(FormatFixed(std::numeric_limits<double>::quiet_NaN(), 1), "-");
}
