// The numbers typed into the menu's edit boxes: read from the start of the
// text, limited to the setting's range, saved; text without a number leaves
// the setting (and is saved all the same); a pinned setting is left alone and
// nothing is written. Also which setting each menu row changes.
#include <cmath>
#include <cstdio>
#include <string>

#include <nlohmann/json.hpp>

#include "config/edited_settings.h"
#include "config/menu_setting_keys.h"
#include "settings_fixture.h"
#include "support/temp_dir.h"

namespace {

using nlohmann::json;

// Feeds typed text to ApplyEditedSetting under a menu function id and checks the return value, the
// setting in memory and the settings file. True means that the id belongs to an edit box, not that
// a value changed: unusable text and a pinned setting return true as well. The menu row test at
// the end needs no settings folder, since it only looks up keys by row id.
class EditedSettings : public SettingsFolder {
 protected:
  // Reads the file afresh on each call. Parsing empty text throws, so a save that did not happen
  // fails the test instead of passing unnoticed.
  json Saved() const { return json::parse(ReadFileOrEmpty(SettingsPath())); }
};

TEST_F(EditedSettings, ATypedNumberIsLimitedStoredAndSaved) {
  const struct {
    int functionId;
    const char* text;
    const char* key;
    // The JSON type of this value picks the comparison below: 20 is compared exactly, 150.0 within
    // a tolerance. The horizon is cut to a whole number, 12.9 to 12, and kept within limits, so 45
    // becomes 30 and 1 becomes 3.
    json saved;
  } cases[] = {
      {7104, "20", "thlHorizon", 20},         {7104, " 45", "thlHorizon", 30},    {7104, "1", "thlHorizon", 3},
      {7104, "12.9", "thlHorizon", 12},       {7120, "0", "leadMiniSec", 0},      {7120, "9999", "leadMiniSec", 600},
      {7120, "\t30 s", "leadMiniSec", 30},    {7108, "2.5", "relCantic", 2.5},    {7108, "99", "relCantic", 8.0},
      {7110, "150", "relAirborne", 150.0},    {7110, "1e6", "relAirborne", 600.0}, {7111, "5", "relArrWin", 10.0},
      {7109, "12", "relDepSpd", 12.0},        {7109, "-4", "relDepSpd", 0.0},
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(ApplyEditedSetting(c.functionId, c.text));
    const json saved = Saved()[c.key];
    if (c.saved.is_number_float()) EXPECT_NEAR(saved.get<double>(), c.saved.get<double>(), 1e-9) << c.text;
    else EXPECT_EQ(saved, c.saved) << c.key << " from \"" << c.text << "\"";
  }
  // The cases run in order on the same settings, so the last row for each id decides: "\t30 s" for
  // this one and "12.9" for the horizon.
  EXPECT_EQ(leadMiniSec.load(), 30);
  EXPECT_DOUBLE_EQ(thlEngine.horizon, 12.0);
}

TEST_F(EditedSettings, TextWithoutAUsableNumberChangesNothingButIsSaved) {
  for (const char* text : {"", "abc", "  ", "inf", "nan", "-", "+", "."}) {
    // Without the file from the pass before, the values read below must come from a save made in
    // this pass.
    std::remove(SettingsPath().c_str());
    EXPECT_TRUE(ApplyEditedSetting(7104, text));
    EXPECT_TRUE(ApplyEditedSetting(7108, text));
    EXPECT_EQ(Saved()["thlHorizon"], 12) << "\"" << text << "\"";
    EXPECT_EQ(Saved()["relCantic"], 3.0) << "\"" << text << "\"";
  }
  // Beyond what the type holds: not a huge or infinite setting, no setting.
  EXPECT_TRUE(ApplyEditedSetting(7120, "99999999999"));
  // A number too large for a double counts as no number, so 300 stays, whereas 1e6 in the test
  // above is readable and is limited to 600.
  EXPECT_TRUE(ApplyEditedSetting(7110, "1e999"));
  EXPECT_TRUE(ApplyEditedSetting(7110, "-1e999"));
  EXPECT_EQ(Saved()["leadMiniSec"], 5);
  EXPECT_EQ(Saved()["relAirborne"], 300.0);
  EXPECT_TRUE(std::isfinite(relEngine.relCantic));
}

TEST_F(EditedSettings, APinnedSettingIsNeitherChangedNorSavedAndOtherIdsAreNotEdits) {
  vaccInForce = true;
  pinnedForcedSettings["thlHorizon"] = {{"value", 10}};
  EXPECT_TRUE(ApplyEditedSetting(7104, "25"));
  // The edit is refused but the pinned 10 is not put in either; the setting keeps the 12 it had.
  EXPECT_DOUBLE_EQ(thlEngine.horizon, 12.0);
  EXPECT_EQ(ReadFileOrEmpty(SettingsPath()), "");
  // 7103 and 7105 lie on either side of the horizon's 7104, so an id must match exactly.
  for (int other : {7101, 7103, 7105, 7121, 0})
    EXPECT_FALSE(ApplyEditedSetting(other, "25")) << other;
  EXPECT_EQ(ReadFileOrEmpty(SettingsPath()), "");
}

TEST(MenuSettingKeys, EveryRowThatChangesASettingNamesItsKey) {
  const struct {
    const char* id;
    const char* key;
  } rows[] = {{"auto", "autoMode"},           {"vrntags", "showVrnTags"},     {"barvis", "barStyle"},
              {"barsize", "barSize"},         {"lvphide", "cat23OnlyInLvp"},  {"aprondim", "apronDim"},
              {"nehide", "hideNoentry"},      {"ihphide", "hideIhp"},         {"unclhide", "hideUnclaimedBars"},
              {"ihpunclhide", "hideUnclaimedIhp"}, {"ihpdisp", "ihpDisplay"}, {"ihpdot", "ihpSize"},
              {"thlhz", "thlHorizon"},        {"thlsound", "thlSound"},       {"relcantic", "relCantic"},
              {"relairborne", "relAirborne"}, {"reldepspd", "relDepSpd"},     {"relarrwin", "relArrWin"},
              {"relshow", "relShow"},         {"leadshow", "leadShow"},       {"leadauto", "leadAuto"},
              {"leadoff", "leadOffMode"},     {"leadminisec", "leadMiniSec"}, {"fprollwin", "ftgRollingWindow"},
              {"fpbehind", "ftgBehind"},      {"fpahead", "ftgAhead"},        {"fpsugjoin", "ftgSuggestJoin"}};
  for (const auto& row : rows) EXPECT_EQ(SettingKeyForMenuId(row.id), std::optional<std::string>(row.key)) << row.id;
  // Ids match whole and by case, so "barvis2" and "BARVIS" find nothing. The literal with \x1F is
  // split because b and a are hex digits and would otherwise be read as part of the escape.
  for (const char* id : {"", "lvp", "token", "barvis2", "BARVIS", "sect\x1F" "bar", "leadclose"})
    EXPECT_EQ(SettingKeyForMenuId(id), std::nullopt) << id;
}

}  // namespace
