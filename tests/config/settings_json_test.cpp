// Building settings.json from the model and laying it out.
#include <gtest/gtest.h>

#include <mutex>

#include "config/palette.h"
#include "config/settings.h"
#include "config/settings_apply.h"
#include "config/settings_build.h"
#include "config/settings_layout.h"
#include "config/settings_store.h"
#include "settings_fixture.h"
#include "state/shared_state.h"
#include "support/temp_dir.h"
#include "support/test_paths.h"

using nlohmann::json;

namespace {

// Built from the source directory, so the test finds the file whatever its working directory is.
const std::string kGoldenDefault =
    std::string(VARNOKE_SOURCE_DIR) + "/tests/config/golden/settings-default.json";

// Lays out with an indent step of 2. `depth` is the level the value is taken to stand at, which
// decides both its indentation and whether a flat container may share one line.
std::string Layout(const json& value, int depth = 0) {
  std::string out;
  WritePrettyJson(value, 2, depth, out);
  return out;
}

using SettingsJson = SettingsFolder;

}  // namespace

TEST_F(SettingsJson, DefaultModelMatchesTheGoldenFile) {
  const std::string text = SettingsFileText(BuildSettingsJson());
  const std::string golden = ReadFileOrEmpty(kGoldenDefault);
  if (text != golden) WriteFileOrDie(dir.File("settings-default.actual.json"), text);
  EXPECT_EQ(text, golden) << "written for comparison: " << dir.File("settings-default.actual.json");
}

// The strict comparison starts from an empty string, so an empty key would fail too. The member
// count is fixed here and must follow when a setting is added or removed.
TEST_F(SettingsJson, MembersStandInAscendingKeyOrder) {
  const json doc = BuildSettingsJson();
  std::string previous;
  for (const auto& [key, value] : doc.items()) {
    EXPECT_LT(previous, key);
    previous = key;
  }
  EXPECT_FALSE(doc.contains("token"));
  EXPECT_EQ(doc.size(), 47u);
}

// Applies loosely written input, builds the document, then applies that result again. The second
// pass must ignore nothing and build an equal document, so the built form is a fixed point of
// apply and build.
TEST_F(SettingsJson, ApplyingTheBuiltDocumentChangesNothingAndNotesNothing) {
  const json chosen = json::parse(R"({"barSize": 5, "relDepSpd": 10, "thlHorizon": 12.7,
      "hideIhp": "auto", "ihpDisplay": "combined", "leadOffMode": 2, "grpMaps": "C:/maps",
      "ftgColRoute": "#0a0B0c",
      "barColors": {"saab": {"on": {"color": [1, 2, 3], "brightness": 40},
                             "glow": {"size": 150, "strength": 20}}},
      "commonColors": {"thl": {"color": "#ff8000"}}})");
  SettingsReader first(chosen);
  ApplySettings(first, false, "");
  ASSERT_TRUE(first.ignored.empty());
  const json built = BuildSettingsJson();
  EXPECT_EQ(built["relDepSpd"], json(10.0));
  // Compared as text because json equality treats 12 and 12.0 as the same number; the dump shows
  // that 12.7 was cut to an integer.
  EXPECT_EQ(built["thlHorizon"].dump(), "12");
  // The hex digits are read in either case: 0a, 0B and 0c become 10, 11 and 12. This setting is
  // written as an array, while the thl colour below stays a string in upper case.
  EXPECT_EQ(built["ftgColRoute"], json::parse("[10, 11, 12]"));
  EXPECT_EQ(built["barColors"]["saab"]["on"]["color"], json::parse("[1, 2, 3]"));
  EXPECT_EQ(built["commonColors"]["thl"]["color"], "#FF8000");

  SettingsReader again(built);
  ApplySettings(again, false, "");
  EXPECT_TRUE(again.ignored.empty());
  EXPECT_EQ(BuildSettingsJson(), built);
}

TEST(SettingsLayout, ScalarsAreCompactAndRealsKeepTheirPoint) {
  EXPECT_EQ(Layout(json(3.0)), "3.0");
  EXPECT_EQ(Layout(json(8.0)), "8.0");
  // A computed real must also come out short, without a tail of rounding digits.
  EXPECT_EQ(Layout(json(5.14444 / 0.514444)), "10.0");
  EXPECT_EQ(Layout(json("a\"b\\c\n")), "\"a\\\"b\\\\c\\n\"");
  EXPECT_EQ(Layout(json("Zürich")), "\"Zürich\"");
  EXPECT_EQ(Layout(json(nullptr)), "null");
}

// A filled container at depth 0 is broken over lines. Below that, one holding only scalars stays
// on one line, and one holding another container is broken. At depth 1 the members get 4 spaces
// and the closing bracket 2.
TEST(SettingsLayout, ContainerShapes) {
  struct Case {
    const char* name;
    const char* value;
    int depth;
    const char* text;
  } cases[] = {
      {"empty object", "{}", 0, "{}"},
      {"empty array", "[]", 1, "[]"},
      {"flat array below top", "[1, 2, 3]", 1, "[1, 2, 3]"},
      {"flat object below top", R"({"b": null, "a": 100})", 1, R"({ "a": 100, "b": null })"},
      {"flat object at top", R"({"a": 1, "b": true})", 0, "{\n  \"a\": 1,\n  \"b\": true\n}"},
      {"nested array", R"({"color": [1, 2, 3], "brightness": 100})", 1,
       "{\n    \"brightness\": 100,\n    \"color\": [1, 2, 3]\n  }"},
      {"array of arrays", "[[1], []]", 1, "[\n    [1],\n    []\n  ]"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Layout(json::parse(c.value), c.depth), c.text) << c.name;
  }
}

TEST(SettingsLayout, FileTextEndsWithOneLineFeedAndNoCarriageReturn) {
  const std::string text = SettingsFileText(json::parse(R"({"a": {"b": [1, {"c": 2}]}})"));
  EXPECT_EQ(text,
            "{\n  \"a\": {\n    \"b\": [\n      1,\n      { \"c\": 2 }\n    ]\n  }\n}\n");
}

// 0xC3 opens a two-byte sequence, but "(" is no continuation byte. The json value accepts such
// bytes unchecked, so the error comes only when the text is laid out.
TEST(SettingsLayout, TextThatIsNotUtf8IsRefused) {
  EXPECT_THROW(Layout(json("\xC3(")), json::type_error);
}
