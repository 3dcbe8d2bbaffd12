// The three-way merge of an outside edit with the plug-in's own changes.
#include "config/settings_merge.h"

#include <gtest/gtest.h>

using nlohmann::json;

namespace {

// Texts stand for values; "-" for absent.
std::optional<json> Merge(const char* base, const char* mine, const char* theirs) {
  // A lone "-" is not valid JSON, so it can't be mistaken for a value; "null" would still parse to
  // a present null.
  auto parse = [](const char* text) -> std::optional<json> {
    if (std::string(text) == "-") return std::nullopt;
    return json::parse(text);
  };
  const auto b = parse(base), m = parse(mine), t = parse(theirs);
  // Absence is passed as a null pointer. The other pointers refer to the locals above, which live
  // until the call has returned.
  return MergeJson3Way(b ? &*b : nullptr, m ? &*m : nullptr, t ? &*t : nullptr);
}

}  // namespace

// A side equal to the base gives way to the other, and if both differ from it, mine wins. Absence
// counts as a value, so a removal beats an unchanged member. Objects are merged per member, even
// without a base: there `a` is 1 against 5 and mine stays, while `b` and `c` are both kept. Arrays
// are taken whole: the result is [1, 2, 4], not an element-wise [0, 2, 4].
TEST(MergeJson3Way, Cases) {
  struct Case {
    const char* name;
    const char* base;
    const char* mine;
    const char* theirs;
    const char* result;  // "-" for absent
  } cases[] = {
      {"only theirs changed", "1", "1", "2", "2"},
      {"only mine changed", "1", "2", "1", "2"},
      {"both the same change", "1", "2", "2", "2"},
      {"both changed differently: mine", "1", "2", "3", "2"},
      {"integer equals real", "3", "3.0", "5", "5"},
      {"they removed, I kept", "1", "1", "-", "-"},
      {"I removed, they kept", "1", "-", "1", "-"},
      {"they added", "-", "-", "7", "7"},
      {"no base, both objects",
       "-", R"({"a": 1, "b": 2})", R"({"a": 5, "c": 3})", R"({"a": 1, "b": 2, "c": 3})"},
      {"outside edit and inside change both kept",
       R"({"barSize": 3, "autoMode": false})", R"({"barSize": 3, "autoMode": true})",
       R"({"barSize": 5, "autoMode": false})", R"({"barSize": 5, "autoMode": true})"},
      {"they added an unknown member",
       R"({"a": 1})", R"({"a": 2})", R"({"a": 1, "x": 9})", R"({"a": 2, "x": 9})"},
      {"they removed a member I did not change",
       R"({"a": 1, "b": 1})", R"({"a": 2, "b": 1})", R"({"a": 1})", R"({"a": 2})"},
      {"nested objects merge member by member",
       R"({"p": {"x": 1, "y": 1}})", R"({"p": {"x": 2, "y": 1}})", R"({"p": {"x": 1, "y": 3}})",
       R"({"p": {"x": 2, "y": 3}})"},
      {"arrays are values",
       R"({"c": [1, 2, 3]})", R"({"c": [1, 2, 4]})", R"({"c": [0, 2, 3]})", R"({"c": [1, 2, 4]})"},
      {"object against non-object takes mine", R"({"a": 1})", R"({"a": 2})", "[1]", R"({"a": 2})"},
  };
  for (const Case& c : cases) {
    const std::optional<json> merged = Merge(c.base, c.mine, c.theirs);
    if (std::string(c.result) == "-") {
      EXPECT_FALSE(merged.has_value()) << c.name;
    } else {
      // ASSERT rather than EXPECT, since the next line dereferences the optional; a failure here
      // ends the test and skips the remaining cases.
      ASSERT_TRUE(merged.has_value()) << c.name;
      EXPECT_EQ(*merged, json::parse(c.result)) << c.name;
    }
  }
}
