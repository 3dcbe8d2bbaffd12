// Applying a settings object to the model: conversions, defaults, clamps,
// legacy keys, the ignored-key list and the token.
#include "config/settings_apply.h"

#include <gtest/gtest.h>

#include <functional>
#include <mutex>

#include "config/palette.h"
#include "config/settings.h"
#include "config/settings_build.h"
#include "settings_fixture.h"
#include "state/shared_state.h"
#include "util/log.h"

using nlohmann::json;

namespace {

// Feeds JSON text through a SettingsReader and ApplySettings into the global model, then checks
// the globals, the rebuilt document or the list of keys the reader refused. The model outlives a
// single Apply, so the number and text tables restore the defaults before a row, while other tests
// apply twice on purpose to see what an absent key keeps. The reader tests at the start need no
// model and cover the conversions on which the rest builds.
class ApplySettingsTest : public SettingsFolder {
 protected:
  // Applies `text` and returns what was ignored.
  std::vector<std::string> Apply(const std::string& text, bool takeToken = false,
                                 const std::string& fileToken = "") {
    const json settings = json::parse(text);
    SettingsReader reader(settings);
    ApplySettings(reader, takeToken, fileToken);
    return reader.ignored;
  }
  // The built document's value of `key`, the model as settings.json sees it.
  static json Built(const std::string& key) { return BuildSettingsJson().at(key); }
};

}  // namespace

TEST(SettingsReaderTest, ConversionsByKind) {
  const json settings = json::parse(R"({"i": 7, "r": -2.9, "b": true, "s": "x", "n": null,
      "big": 9223372036854775807, "small": -9223372036854775807, "u": 18446744073709551615,
      "hugeReal": 1e300, "tinyReal": -1e300})");
  SettingsReader reader(settings);
  EXPECT_EQ(reader.ReadIntSetting("i", 0), 7);
  // Reals are cut toward zero, so -2.9 gives -2 and not -3.
  EXPECT_EQ(reader.ReadIntSetting("r", 0), -2);
  EXPECT_EQ(reader.ReadIntSetting("b", 0), 1);
  // A null behaves like a missing key: the fallback is returned and nothing is noted as ignored.
  EXPECT_EQ(reader.ReadIntSetting("n", 5), 5);
  EXPECT_EQ(reader.ReadIntSetting("missing", 5), 5);
  // Values beyond int stop at its limits. Keeping just the low 32 bits would turn this one into -1
  // and the next into 1.
  EXPECT_EQ(reader.ReadIntSetting("big", 0), 2147483647);
  EXPECT_EQ(reader.ReadIntSetting("small", 0), -2147483648);
  EXPECT_EQ(reader.ReadIntSetting("u", 0), 2147483647);
  // Converting a double that int cannot hold is undefined in C++, so the limit has to be applied
  // before the cast.
  EXPECT_EQ(reader.ReadIntSetting("hugeReal", 0), 2147483647);
  EXPECT_EQ(reader.ReadIntSetting("tinyReal", 0), -2147483648);
  EXPECT_DOUBLE_EQ(reader.ReadRealSetting("i", 0), 7.0);
  EXPECT_DOUBLE_EQ(reader.ReadRealSetting("r", 0), -2.9);
  EXPECT_EQ(reader.ReadTextSetting("s", ""), "x");
  EXPECT_TRUE(reader.ReadFlagSetting("b", false));
  EXPECT_TRUE(reader.ignored.empty());

  // From here the kinds do not match: the fallback is returned and the key is noted. A flag may be
  // read as an integer, but not as a real, and an integer may not be read as a flag.
  EXPECT_EQ(reader.ReadIntSetting("s", 3), 3);
  EXPECT_DOUBLE_EQ(reader.ReadRealSetting("b", 1.5), 1.5);
  EXPECT_EQ(reader.ReadTextSetting("i", "d"), "d");
  EXPECT_FALSE(reader.ReadFlagSetting("i", false));
  // `i` appears twice because two reads refused it; the list is not made unique.
  EXPECT_EQ(reader.ignored, (std::vector<std::string>{"s", "b", "i", "i"}));

  // A document that is not an object acts like an empty one, so nothing is noted.
  const json notObject = json::array({1});
  SettingsReader arrayReader(notObject);
  EXPECT_EQ(arrayReader.ReadIntSetting("i", 4), 4);
  EXPECT_TRUE(arrayReader.ignored.empty());
}

TEST(SettingsReaderTest, ColourKeys) {
  const json settings = json::parse(R"({"a": "#0A0B0C", "b": [1.4, 2.6, 300], "c": "red"})");
  SettingsReader reader(settings);
  EXPECT_EQ(ReadColourSetting(reader, "a", 0), RGB(10, 11, 12));
  // Colour parts are rounded and then limited to 255, unlike integer settings, which are cut: 1.4,
  // 2.6 and 300 become 1, 3 and 255.
  EXPECT_EQ(ReadColourSetting(reader, "b", 0), RGB(1, 3, 255));
  EXPECT_EQ(ReadColourSetting(reader, "c", RGB(1, 2, 3)), RGB(1, 2, 3));
  EXPECT_EQ(reader.ignored, std::vector<std::string>{"c"});
  EXPECT_EQ(ColourToJson(RGB(60, 200, 120)), json::parse("[60, 200, 120]"));
}

TEST_F(ApplySettingsTest, EmptyObjectResetsConstantDefaultsAndKeepsTheRest) {
  const std::string changed = R"({"ftgRollingWindow": false, "ftgSuggestJoin": true,
      "ftgAhead": 400, "ftgBehind": 100, "thlHorizon": 20, "relCantic": 5, "relAirborne": 500,
      "relDepSpd": 20, "relArrWin": 60, "relShow": false, "leadShow": 2, "leadAuto": false,
      "leadOffMode": 2, "fp_x": 10, "fp_y": 20, "fpMin": true,
      "autoMode": true, "autoMode_time": 20, "minZoom": 90, "barSize": 5, "barStyle": 4,
      "btn_x": 5, "btn_y": 6, "grpMaps": "maps", "log": true, "leadMiniSec": 30,
      "barColors": {"line": {"on": {"color": "#010203"}}}})";
  // Moves the model away from its defaults first; an ignored key here would make the checks below
  // prove nothing for it.
  ASSERT_TRUE(Apply(changed).empty());
  const std::uint32_t generation = paletteGeneration;
  EXPECT_TRUE(Apply("{}").empty());

  EXPECT_TRUE(ftgRollingWindow.load());
  EXPECT_FALSE(ftgSuggestJoin.load());
  EXPECT_EQ(ftgAhead, 250);
  EXPECT_EQ(ftgBehind, 30);
  EXPECT_DOUBLE_EQ(thlEngine.horizon, 12.0);
  EXPECT_DOUBLE_EQ(relEngine.relCantic, 3.0);
  EXPECT_DOUBLE_EQ(relEngine.relAirborne, 300.0);
  // The setting is in knots and the engine holds metres per second, so the default 8 becomes about
  // 4.1156.
  EXPECT_DOUBLE_EQ(relEngine.relDepSpd, 8 * 0.514444);
  EXPECT_DOUBLE_EQ(relEngine.relArrWin, 30.0);
  EXPECT_TRUE(relShow.load());
  EXPECT_EQ(leadShow.load(), 1);
  EXPECT_TRUE(leadAuto.load());
  EXPECT_EQ(leadOffMode.load(), 0);
  // The fp_x and fp_y pair falls back to -1 when absent, while btn_x and btn_y below keep their
  // values.
  EXPECT_EQ(fp_x.load(), -1);
  EXPECT_EQ(fp_y.load(), -1);
  EXPECT_FALSE(fpMin);
  EXPECT_FALSE(lightPalette.styleEntries[0].hasColour);
  // Losing the line colour raises the generation by one for the whole apply.
  EXPECT_EQ(paletteGeneration, generation + 1);

  // These keys have no fixed default on apply: when absent, they keep what the model already
  // holds.
  EXPECT_TRUE(autoMode);
  EXPECT_EQ(autoMode_time, 20);
  EXPECT_EQ(minZoom, 90);
  EXPECT_EQ(barSize.load(), 5);
  EXPECT_EQ(barStyle.load(), 4);
  EXPECT_EQ(btn_x.load(), 5);
  EXPECT_EQ(btn_y.load(), 6);
  EXPECT_EQ(grpMapsSetting, "maps");
  EXPECT_TRUE(logEnabled.load());
  EXPECT_EQ(leadMiniSec.load(), 30);
}

// A number is first cut to an int and then limited to its setting's range: 29.9 becomes 29 and
// then 30, and true becomes 1 and then 30. Text is refused even if it spells a number, so "300"
// yields the default 250 and a note.
TEST_F(ApplySettingsTest, IntegerRowsClampSaturateAndNote) {
  // The row with 4294967396 is 2^32 + 100: wrapped to 32 bits it would be 100, a valid ftgAhead,
  // so the expected 600 shows that the value saturates instead. autoMode_time and minZoom stop
  // only at the limits of int.
  struct Case {
    const char* settings;
    const char* key;  // read back from the built document
    json expected;
    std::vector<std::string> ignored;
  } cases[] = {
      {R"({"ftgAhead": 1000})", "ftgAhead", 600, {}},
      {R"({"ftgAhead": 29.9})", "ftgAhead", 30, {}},
      {R"({"ftgAhead": true})", "ftgAhead", 30, {}},
      {R"({"ftgAhead": "300"})", "ftgAhead", 250, {"ftgAhead"}},
      {R"({"ftgAhead": 1e300})", "ftgAhead", 600, {}},
      {R"({"ftgAhead": -1e300})", "ftgAhead", 30, {}},
      {R"({"ftgAhead": 9223372036854775807})", "ftgAhead", 600, {}},
      {R"({"ftgAhead": 4294967396})", "ftgAhead", 600, {}},
      {R"({"ftgBehind": -5})", "ftgBehind", 0, {}},
      {R"({"barSize": -9223372036854775807})", "barSize", 1, {}},
      {R"({"barSize": 18446744073709551615})", "barSize", 5, {}},
      {R"({"autoMode_time": 5})", "autoMode_time", 5, {}},
      {R"({"autoMode_time": 1e30})", "autoMode_time", 2147483647, {}},
      {R"({"minZoom": 0})", "minZoom", 0, {}},
      {R"({"minZoom": -1e30})", "minZoom", -2147483647 - 1, {}},
      {R"({"apronDimOff": 5, "apronDimOn": 500})", "apronDimOff", 10, {}},
      {R"({"apronDimOn": 500})", "apronDimOn", 100, {}},
      {R"({"leadMiniSec": 601})", "leadMiniSec", 600, {}},
      {R"({"leadOffMode": 3})", "leadOffMode", 2, {}},
      {R"({"leadOffMode": "all"})", "leadOffMode", 0, {"leadOffMode"}},
      {R"({"thlHorizon": 12.7})", "thlHorizon", 12, {}},
      {R"({"thlHorizon": 99})", "thlHorizon", 30, {}},
      {R"({"thlHorizon": 1e300})", "thlHorizon", 30, {}},
      {R"({"ihpSize": 0})", "ihpSize", 1, {}},
      {R"({"ftgRouteWidth": 9})", "ftgRouteWidth", 6, {}},
  };
  for (const Case& c : cases) {
    // Without this, a row could pass on a value left by an earlier one, as keys such as barSize
    // survive an apply that lacks them.
    RestoreDefaultSettingsForTest();
    EXPECT_EQ(Apply(c.settings), c.ignored) << c.settings;
    EXPECT_EQ(Built(c.key), c.expected) << c.settings;
  }
}

// Reals are limited but not cut to whole numbers. A flag is no real, so relArrWin given true ends
// at its default 30.
TEST_F(ApplySettingsTest, RealRows) {
  struct Case {
    const char* settings;
    const char* key;
    json expected;
  } cases[] = {
      {R"({"relDepSpd": 10})", "relDepSpd", 10.0},
      {R"({"relDepSpd": 31})", "relDepSpd", 30.0},
      {R"({"relDepSpd": 0})", "relDepSpd", 0.0},
      {R"({"relCantic": 0.5})", "relCantic", 1.0},
      {R"({"relCantic": 1e308})", "relCantic", 8.0},
      {R"({"relAirborne": 50})", "relAirborne", 100.0},
      {R"({"relArrWin": 121})", "relArrWin", 120.0},
      {R"({"relArrWin": true})", "relArrWin", 30.0},
  };
  for (const Case& c : cases) {
    RestoreDefaultSettingsForTest();
    Apply(c.settings);
    // relDepSpd goes to metres per second and back on the way here, yet must come out as exactly
    // 10.0, with no rounding remainder in the file.
    EXPECT_EQ(Built(c.key), c.expected) << c.settings;
  }
  Apply(R"({"relDepSpd": 10})");
  EXPECT_NEAR(relEngine.relDepSpd, 5.14444, 1e-12);
}

TEST_F(ApplySettingsTest, TextAndLegacyRows) {
  // Text is matched with its exact case, so "ALL" counts as unknown and gives none. An older key
  // such as ftgRouteW is used only when the newer one is absent: with 4 and 3 given, 3 wins, and
  // an explicit "none" likewise beats hideAutoIhpOff.
  struct Case {
    const char* settings;
    const char* key;
    json expected;
  } cases[] = {
      {R"({"hideIhp": "ALL"})", "hideIhp", "none"},
      {R"({"hideIhp": "all"})", "hideIhp", "all"},
      {R"({"hideIhp": "auto"})", "hideIhp", "auto"},
      {R"({"hideIhp": null})", "hideIhp", "none"},
      {R"({"hideAutoIhpOff": true})", "hideIhp", "auto"},
      {R"({"hideAutoIhpOff": true, "hideIhp": "all"})", "hideIhp", "all"},
      {R"({"hideAutoIhpOff": true, "hideIhp": "none"})", "hideIhp", "none"},
      {R"({"ihpDisplay": "color"})", "ihpDisplay", "color"},
      {R"({"ihpDisplay": "combined"})", "ihpDisplay", "combined"},
      {R"({"ihpDisplay": "Color"})", "ihpDisplay", "dots"},
      {R"({"ftgBubble": false})", "ftgRollingWindow", false},
      {R"({"ftgBubble": false, "ftgRollingWindow": true})", "ftgRollingWindow", true},
      {R"({"ftgRouteW": 4})", "ftgRouteWidth", 4},
      {R"({"ftgRouteW": 4, "ftgRouteWidth": 3})", "ftgRouteWidth", 3},
      {R"({"ihpDotSize": 5})", "ihpSize", 5},
      {R"({"ihpDotSize": 5, "ihpSize": 2})", "ihpSize", 2},
      {R"({"leadShow": true})", "leadShow", 1},
      {R"({"leadShow": false})", "leadShow", 0},
      {R"({"leadShow": 7})", "leadShow", 7},
      {R"({"ftgColDraft": "#102030"})", "ftgColDraft", json::parse("[16, 32, 48]")},
  };
  for (const Case& c : cases) {
    RestoreDefaultSettingsForTest();
    // Unknown text is still of the right kind, so it falls back without a note; only a wrong kind
    // is reported.
    EXPECT_TRUE(Apply(c.settings).empty()) << c.settings;
    EXPECT_EQ(Built(c.key), c.expected) << c.settings;
    // The older key is read but not written back, so a save moves the user to the newer name.
    EXPECT_FALSE(BuildSettingsJson().contains("ftgBubble"));
  }
}

TEST_F(ApplySettingsTest, IhpDisplayKeepsItsValueWhenAbsentAndHideIhpWhenBothAreMissing) {
  Apply(R"({"ihpDisplay": "combined", "hideIhp": "all"})");
  // Holds neither key, so both must keep what the first apply set: 2 stands for combined in one
  // and for all in the other.
  Apply(R"({"barSize": 2})");
  EXPECT_EQ(ihpDisplay.load(), 2);
  EXPECT_EQ(hideIhp.load(), 2);
}

TEST_F(ApplySettingsTest, ButtonMovesOnlyAsAPair) {
  // One coordinate alone is dropped, which avoids a button placed by half a position.
  Apply(R"({"btn_x": 100})");
  EXPECT_EQ(btn_x.load(), -1);
  // A null still counts as present, so the pair is complete: x is taken, and y reads as its
  // fallback -1.
  Apply(R"({"btn_x": 100, "btn_y": null})");
  EXPECT_EQ(btn_x.load(), 100);
  EXPECT_EQ(btn_y.load(), -1);
  Apply(R"({"btn_x": 1, "btn_y": 2})");
  // The fp pair has no such rule: x moves alone and y takes -1.
  Apply(R"({"fp_x": 7})");
  EXPECT_EQ(fp_x.load(), 7);
  EXPECT_EQ(fp_y.load(), -1);
}

TEST_F(ApplySettingsTest, WrongTypesAreNotedInOrderAndTheRestIsApplied) {
  const auto ignored = Apply(R"({"autoMode": 1, "barSize": "big", "minZoom": 40,
      "ftgColRoute": "#12", "grpMaps": 5, "barColors": [], "leadAuto": "yes"})");
  // The order is that in which ApplySettings reads the keys, not that of the text, where autoMode
  // comes first. A malformed colour such as "#12" is noted too.
  EXPECT_EQ(ignored, (std::vector<std::string>{"ftgColRoute", "autoMode", "barSize", "leadAuto",
                                               "grpMaps", "barColors"}));
  EXPECT_EQ(minZoom, 40);
  // The refused "big" leaves barSize at 3, and the valid minZoom beside it is still applied.
  EXPECT_EQ(barSize.load(), 3);
}

TEST_F(ApplySettingsTest, DocumentApplyNeverChangesHideBars) {
  hideBars.store(true);
  // hideBars is passed over without a note, while the bad minZoom in the same document is
  // reported.
  const auto ignored = ApplySettingsDocument(json::parse(R"({"hideBars": false, "minZoom": "x"})"));
  EXPECT_TRUE(hideBars.load());
  EXPECT_EQ(ignored, std::vector<std::string>{"minZoom"});
}

TEST_F(ApplySettingsTest, MergedApplyCollectsIgnoredKeys) {
  ApplyMergedSettings(json::parse(R"({"barSize": "x"})"));
  ApplyMergedSettings(json::parse(R"({"relShow": 1, "token": "abc"})"));
  // The second apply adds to the list rather than replacing it. The token is neither taken nor
  // noted on this path.
  EXPECT_EQ(ignoredKeys, (std::vector<std::string>{"barSize", "relShow"}));
  EXPECT_EQ(Token(), "");
}

TEST_F(ApplySettingsTest, TokenSources) {
  // A token from the token file wins over the one in the settings, which is trimmed before use.
  // With neither present the old token is cleared, but an unusable one (inner blank, non-ASCII
  // letter, control character or not text) is noted and leaves the old token standing.
  struct Case {
    const char* settings;
    const char* fileToken;
    const char* before;
    const char* after;
    std::vector<std::string> ignored;
  } cases[] = {
      {R"({"token": "B"})", "A", "", "A", {}},
      {R"({"token": "B"})", "", "", "B", {}},
      {R"({"token": "  B \t"})", "", "", "B", {}},
      {R"({})", "", "old", "", {}},
      {R"({"token": ""})", "", "old", "", {}},
      {R"({"token": "two words"})", "", "old", "old", {"token"}},
      {R"({"token": "caf\u00e9"})", "", "old", "old", {"token"}},
      {R"({"token": "a\u0001b"})", "", "old", "old", {"token"}},
      {R"({"token": 5})", "", "old", "old", {"token"}},
  };
  for (const Case& c : cases) {
    // The token is global, so the row sets its own starting value instead of inheriting the last
    // row's result.
    SetTokenLocked(c.before);
    EXPECT_EQ(Apply(c.settings, true, c.fileToken), c.ignored) << c.settings;
    EXPECT_EQ(Token(), c.after) << c.settings;
  }
  SetTokenLocked("kept");
  // Without takeToken the key is not looked at, so the current token stays.
  Apply(R"({"token": "other"})", false);
  EXPECT_EQ(Token(), "kept");
}
