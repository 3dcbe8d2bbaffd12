// Reading the words, numbers and arguments of a typed ".vrn" line.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "host/chat_words.h"

namespace {

using Words = std::vector<std::string>;

// Runs of blanks count as one gap and leave no empty words. ".vrnhelp" stays a single word, so a
// name run together with the prefix is not split off as a sub-command.
TEST(ChatWords, SplitAtAnyWhiteSpace) {
  EXPECT_EQ(SplitChatWords(".vrn  token\tabc \r\n"), (Words{".vrn", "token", "abc"}));
  EXPECT_EQ(SplitChatWords("   "), Words{});
  EXPECT_EQ(SplitChatWords(".vrnhelp"), Words{".vrnhelp"});
}

// The text starts right after the last counted word, blanks included, so a quoted token keeps its
// inner blanks, which splitting into words would lose. Too few words give "". Blanks before the
// first word are not counted as a word.
TEST(ChatWords, TextAfterWordsKeepsTheRestOfTheLineAsTyped) {
  EXPECT_EQ(TextAfterWords(".vrn token  \"a b\" ", 2), "  \"a b\" ");
  EXPECT_EQ(TextAfterWords(".vrn token", 2), "");
  EXPECT_EQ(TextAfterWords(".vrn", 2), "");
  EXPECT_EQ(TextAfterWords("  .vrn   token x", 1), "   token x");
}

// As a stream's integer extraction reads a word.
TEST(ChatWords, NumbersAreReadFromTheStartOfAWord) {
  // An empty optional means no number. Reading stops at the first character that does not fit, so
  // "0x10" gives 0, and a value too large for int gives none instead of a clamped one.
  const struct {
    const char* word;
    std::optional<int> number;
  } cases[] = {
      {"60", 60},         {"+7", 7},        {"-5", -5},           {"12abc", 12},
      {"0x10", 0},        {"abc", {}},      {"", {}},             {"+", {}},
      {"-", {}},          {"+-3", {}},      {"99999999999", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(ReadChatNumber(c.word), c.number) << '"' << c.word << '"';
}

// Outer blanks go first, then one pair of quotes, and only if both ends have one: a lone quote
// stays.
TEST(ChatWords, TokenTextLosesBlanksAndOnePairOfQuotes) {
  const struct {
    const char* rest;
    const char* token;
  } cases[] = {
      {" \tabc123 \t", "abc123"},
      {"\"abc123\"", "abc123"},
      {"  \"a b\"  ", "a b"},
      {"\"\"abc\"\"", "\"abc\""},  // one pair only
      {"\"\"", ""},
      {"\"", "\""},
      {"   ", ""},
      {"\" padded \"", " padded "},  // nothing trimmed after the quotes went
  };
  for (const auto& c : cases) EXPECT_EQ(TokenFromChatText(c.rest), c.token) << '"' << c.rest << '"';
}

// Ranges are not checked here: the 5 in "dim 5 50" comes through as read, and it is the command
// that answers it with the usage text.
TEST(ChatWords, ApronArguments) {
  const struct {
    Words args;
    const char* word;
    std::optional<int> off;
    std::optional<int> on;
  } cases[] = {
      {{}, "", {}, {}},
      {{"DIM"}, "dim", {}, {}},
      {{"normal", "20", "30"}, "normal", 20, 30},
      {{"dim", "x", "30"}, "dim", {}, {}},  // the second number only after the first
      {{"50"}, "", 50, {}},
      {{"50", "60"}, "", 50, 60},
      {{"dim", "5", "50"}, "dim", 5, 50},
      {{"xyz", "50"}, "", {}, 50},  // a word that is no number still leaves one for "on"
  };
  for (const auto& c : cases) {
    const ApronArguments parsed = ReadApronArguments(c.args);
    EXPECT_EQ(parsed.word, c.word) << ::testing::PrintToString(c.args);
    EXPECT_EQ(parsed.off, c.off) << ::testing::PrintToString(c.args);
    EXPECT_EQ(parsed.on, c.on) << ::testing::PrintToString(c.args);
  }
}

// Either "cancel" or "off", in any case, marks a withdrawal wherever it stands after the callsign,
// and is not taken for an airport. Callsign and airport come back in upper case. An unusable
// callsign becomes empty without costing the airport, as the 17-letter case shows.
TEST(ChatWords, FtgArguments) {
  const struct {
    Words args;
    const char* callsign;
    const char* airport;
    bool cancel;
  } cases[] = {
      {{}, "", "", false},
      {{"dlh123"}, "DLH123", "", false},
      {{"dlh123", "eddf"}, "DLH123", "EDDF", false},
      {{"dlh123", "cancel", "eddf"}, "DLH123", "EDDF", true},
      {{"dlh123", "eddf", "Off"}, "DLH123", "EDDF", true},
      {{"dlh123", "off"}, "DLH123", "", true},
      {{"dlh123", "off", "cancel"}, "DLH123", "", true},
      {{"dlh_12-3"}, "DLH_12-3", "", false},
      // What cannot be a callsign is none: never sent, never echoed.
      {{std::string(17, 'd'), "eddf"}, "", "EDDF", false},
      {{"dlh\x1b[5m1"}, "", "", false},
      {{"dlh1\r\nforged"}, "", "", false},
  };
  for (const auto& c : cases) {
    const FtgArguments parsed = ReadFtgArguments(c.args);
    EXPECT_EQ(parsed.callsign, c.callsign) << ::testing::PrintToString(c.args);
    EXPECT_EQ(parsed.airport, c.airport) << ::testing::PrintToString(c.args);
    EXPECT_EQ(parsed.cancel, c.cancel) << ::testing::PrintToString(c.args);
  }
}

}  // namespace
