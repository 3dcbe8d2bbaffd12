// The nesting guard every reader of outside JSON goes through.
#include "util/outside_json.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/http/http_abort.h"

namespace {

std::string Nested(int depth, char open = '[', char close = ']') {
  return std::string(depth, open) + std::string(depth, close);
}

}  // namespace

TEST(OutsideJson, NestingIsCountedOutsideStringsAndComments) {
  struct Case {
    std::string text;
    bool within;
  } cases[] = {
      {Nested(64), true},
      {Nested(65), false},
      {Nested(64, '{', '}'), true},  // not JSON, but not too deep either
      {"{\"a\":" + Nested(63) + "}", true},
      {"{\"a\":" + Nested(64) + "}", false},
      {"[\"" + std::string(100, '[') + "\"]", true},
      {"[\"\\\"" + std::string(100, '[') + "\"]", true},  // an escaped quote does not end the string
      {"[\"\\\\\"," + Nested(64) + "]", false},          // an escaped backslash does
      {"// \"\n" + Nested(65), false},                     // a quote in a comment hides nothing
      {"/* \" */" + Nested(65), false},
      {"// [[[[\n[]", true},
      {"]]]]" + Nested(64), true},  // stray closers never go below the top
      {"", true},
  };
  for (const Case& c : cases) EXPECT_EQ(JsonNestingWithin(c.text), c.within) << c.text.substr(0, 80);
}

TEST(OutsideJson, ParsesOnlyWhatIsShallowAndWellFormed) {
  EXPECT_EQ(ParseOutsideJson("{\"a\": [1, 2]}")["a"][1], 2);
  EXPECT_TRUE(ParseOutsideJson(Nested(60000)).is_discarded());
  EXPECT_TRUE(ParseOutsideJson("{\"a\":").is_discarded());
  EXPECT_TRUE(ParseOutsideJson("{\"a\": 1 // c\n}").is_discarded());
  EXPECT_EQ(ParseOutsideJson("{\"a\": 1 // c\n}", true)["a"], 1);
}

// A document read while the plug-in unloads is given up, however large, so
// it cannot hold the unload.
TEST(OutsideJson, ADocumentReadWhileUnloadingIsGivenUp) {
  const std::string document = R"({"holds":[)" + std::string(100, ' ') + R"({"id":"B1"}]})";
  EXPECT_TRUE(ParseOutsideJson(document).is_object());
  AbortHttpTransfers();
  EXPECT_TRUE(ParseOutsideJson(document).is_discarded());
  ResumeHttpTransfers();
  EXPECT_TRUE(ParseOutsideJson(document).is_object());
}

// A line comment ends where the JSON library ends it: at a line feed, a
// carriage return or a NUL. Brackets after a carriage return count.
TEST(OutsideJson, ALineCommentEndsWhereTheLibraryEndsIt) {
  const std::string deep = std::string(100, '[') + std::string(100, ']');
  for (const std::string& end : {std::string("\n"), std::string("\r"), std::string(1, '\0')}) {
    const std::string text = "// a comment" + end + deep;
    EXPECT_FALSE(JsonNestingWithin(text)) << static_cast<int>(end[0]);
    EXPECT_TRUE(ParseOutsideJson(text, true).is_discarded());
  }
}
