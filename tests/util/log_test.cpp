#include "util/log.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <limits>
#include <regex>

#include "support/temp_dir.h"
#include "util/paths.h"
#include "util/text.h"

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

TEST_F(LogFolder, LeadLogTakesTextUnchanged) {
  WriteLeadLog("block one");
  WriteLeadLog(" and two\n");
  EXPECT_EQ(ReadFileOrEmpty(dir.File("LEAD.log")), "block one and two\n");
  EXPECT_EQ(LeadLogPath(), dir.path() + "/LEAD.log");
  EXPECT_EQ(ProductLogPath(), dir.path() + "/varnoke.log");
}

// A plug-in folder that is gone is not made anew for a log line.
TEST_F(LogFolder, UnwritableFolderLosesTheLineQuietly) {
  SetPluginFolderForTest(dir.path() + "/missing/folder");
  logEnabled.store(true);
  EXPECT_NO_THROW(WriteLogLine("lost"));
  EXPECT_NO_THROW(WriteLeadLog("lost"));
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
