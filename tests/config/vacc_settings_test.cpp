// The host timer's side of pinned settings: a new document generation is
// applied over the user's settings and lifted again, settings.json keeps the
// user's own values, and each change is logged once.
#include "config/vacc_settings.h"

#include <mutex>

#include "config/menu_setting_keys.h"
#include "config/settings.h"
#include "config/settings_store.h"
#include "settings_fixture.h"
#include "util/log.h"

namespace {

using nlohmann::json;

class PinnedSettingsApply : public SettingsFolder {
 protected:
  void SetUp() override {
    SettingsFolder::SetUp();
    logEnabled.store(true);
  }
  void TearDown() override {
    logEnabled.store(false);
    SettingsFolder::TearDown();
  }

  // The worker stored `forced` as revision `rev`.
  static void Offer(const std::string& rev, const json& forced, std::vector<std::string> policies = {"EDGG"}) {
    std::lock_guard<std::mutex> lock(stateMutex);
    StoreVaccDocument(VaccSettingsDoc{rev, forced, std::move(policies)});
  }
  // A state push announced that nothing is pinned.
  static void Withdraw() {
    std::lock_guard<std::mutex> lock(stateMutex);
    NoteVaccAnnouncement(std::nullopt);
  }
  std::vector<std::string> Log() const { return ProductLogLines(dir.File("varnoke.log"), "vACC settings"); }
  static std::int32_t MinZoom() {
    std::lock_guard<std::mutex> lock(stateMutex);
    return minZoom;
  }
  static void SetMinZoom(std::int32_t value) {
    std::lock_guard<std::mutex> lock(stateMutex);
    minZoom = value;
  }

  std::int64_t generation_ = 0;
};

TEST_F(PinnedSettingsApply, PinsWinUntilLiftedAndTheFileKeepsTheUsersValues) {
  barStyle.store(2);
  SetMinZoom(40);
  Offer("7", json::parse(R"({"barStyle": {"value": 3}, "minZoom": {"value": 10, "note": "region rule"}})"),
        {"EDGG", "LOVV"});
  const PinnedSettingsChange applied = ApplyVaccSettings(generation_);
  EXPECT_TRUE(applied.changed);
  EXPECT_FALSE(applied.ftgWindowChanged);
  EXPECT_EQ(barStyle.load(), 3);
  EXPECT_EQ(MinZoom(), 10);
  EXPECT_TRUE(vaccInForce);
  EXPECT_TRUE(IsSettingPinned("barStyle"));
  EXPECT_TRUE(IsSettingPinned(*SettingKeyForMenuId("barvis")));
  EXPECT_EQ(pinnedUserValues, json::parse(R"({"barStyle": 2, "minZoom": 40})"));
  EXPECT_EQ(BuildSettingsToSave()["barStyle"], 2);
  ASSERT_TRUE(SaveSettings());
  const json saved = json::parse(ReadFileOrEmpty(SettingsPath()));
  EXPECT_EQ(saved["barStyle"], 2);
  EXPECT_EQ(saved["minZoom"], 40);

  // The same generation again: nothing.
  EXPECT_FALSE(ApplyVaccSettings(generation_).changed);

  Withdraw();
  EXPECT_TRUE(ApplyVaccSettings(generation_).changed);
  EXPECT_EQ(barStyle.load(), 2);
  EXPECT_EQ(MinZoom(), 40);
  EXPECT_FALSE(vaccInForce);
  EXPECT_FALSE(IsSettingPinned("barStyle"));
  EXPECT_EQ(pinnedUserValues, json::object());
  EXPECT_EQ(Log(), (std::vector<std::string>{"vACC settings: rev 7, 2 forced by EDGG, LOVV", "vACC settings: lifted"}));
}

TEST_F(PinnedSettingsApply, AValueOfTheWrongTypeIsNamedAndTheOthersApply) {
  Offer("8", json::parse(R"({"barSize": {"value": "big"}, "ftgAhead": {"value": 400}})"));
  const PinnedSettingsChange applied = ApplyVaccSettings(generation_);
  EXPECT_TRUE(applied.ftgWindowChanged) << "the greens' windows go out again with the pinned distance";
  EXPECT_EQ(ftgAhead, 400);
  EXPECT_EQ(barSize.load(), 3);
  EXPECT_EQ(Log(), (std::vector<std::string>{"vACC settings: rev 8, 2 forced by EDGG, not applied: barSize"}));
}

TEST_F(PinnedSettingsApply, ANewRevisionMovesThePinsAndTheSameRevisionChangesNothing) {
  SetMinZoom(40);
  Offer("1", json::parse(R"({"minZoom": {"value": 10}, "barStyle": {"value": 4}})"));
  ApplyVaccSettings(generation_);
  // The document goes and comes back with its revision (a 304): the pins
  // already in force stay as they are.
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    ResetVaccSettings();
  }
  Offer("1", json::parse(R"({"minZoom": {"value": 10}, "barStyle": {"value": 4}})"));
  EXPECT_FALSE(ApplyVaccSettings(generation_).changed);

  Offer("2", json::parse(R"({"minZoom": {"value": 20}})"));
  EXPECT_TRUE(ApplyVaccSettings(generation_).changed);
  EXPECT_EQ(MinZoom(), 20);
  EXPECT_EQ(barStyle.load(), 1) << "no longer pinned: the user's own value";
  EXPECT_EQ(pinnedUserValues, json::parse(R"({"minZoom": 40})"));
  EXPECT_EQ(Log().back(), "vACC settings: rev 2, 1 forced by EDGG");
}

// The engines' parameters that settings set follow pins too, and the
// user's own values come back when the pins are lifted.
TEST_F(PinnedSettingsApply, PinsReachTheEnginesParameters) {
  Offer("3", json::parse(R"({"thlHorizon": {"value": 20}, "relCantic": {"value": 5}, "relAirborne": {"value": 400},
                             "relDepSpd": {"value": 10}, "relArrWin": {"value": 60}})"));
  ASSERT_TRUE(ApplyVaccSettings(generation_).changed);
  EXPECT_EQ(thlEngine.horizon, 20.0);
  EXPECT_EQ(relEngine.relCantic, 5.0);
  EXPECT_EQ(relEngine.relAirborne, 400.0);
  EXPECT_NEAR(relEngine.relDepSpd, 10 * 0.514444, 1e-12);
  EXPECT_EQ(relEngine.relArrWin, 60.0);
  for (const char* key : {"thlHorizon", "relCantic", "relAirborne", "relDepSpd", "relArrWin"}) {
    EXPECT_TRUE(IsSettingPinned(key)) << key;
  }
  // The fixed parameters beside them keep their values.
  EXPECT_EQ(relEngine.fastSpeed, RelEngine{}.fastSpeed);
  EXPECT_EQ(thlEngine.minDwell, ThlEngine{}.minDwell);

  Withdraw();
  ASSERT_TRUE(ApplyVaccSettings(generation_).changed);
  EXPECT_EQ(thlEngine.horizon, 12.0);
  EXPECT_EQ(relEngine.relCantic, 3.0);
  EXPECT_EQ(relEngine.relAirborne, 300.0);
  EXPECT_NEAR(relEngine.relDepSpd, 8 * 0.514444, 1e-12);
  EXPECT_EQ(relEngine.relArrWin, 30.0);
}

}  // namespace
