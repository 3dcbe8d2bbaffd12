// What settings persistence needs of pinned settings: dotted paths, the
// user's view that is saved, and loads and adopts that keep pins on top.
#include "config/pinned_settings.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <mutex>

#include "config/settings.h"
#include "config/settings_store.h"
#include "settings_fixture.h"
#include "support/temp_dir.h"

using nlohmann::json;

// A pinned value overrides what the program runs with, while the user's own value is kept aside
// and is what reaches disk. The plain tests use local documents: OverlayForcedSettings lays pins
// on top and fills `user`, ApplyDottedOverrides puts the user's values back, and OverlayJsonObject
// moves from one set of pins to the next. The PinnedSettingsFiles tests run SaveSettings and
// LoadSettings on globals that PinMinZoom must have set up first.
TEST(DottedPaths, SplitFindSetErase) {
  EXPECT_EQ(SplitDotted("a.b"), (std::vector<std::string>{"a", "b"}));
  // Empty parts are kept, so the three dots here give four parts, and an empty string gives one
  // empty part.
  EXPECT_EQ(SplitDotted("a..b."), (std::vector<std::string>{"a", "", "b", ""}));
  EXPECT_EQ(SplitDotted(""), std::vector<std::string>{""});

  json root = json::parse(R"({"a": {"b": 1}, "c": 2})");
  ASSERT_NE(FindJsonPath(root, "a.b"), nullptr);
  EXPECT_EQ(*FindJsonPath(root, "a.b"), 1);
  EXPECT_EQ(FindJsonPath(root, "a.x"), nullptr);
  // `c` holds the number 2, so there is nothing to descend into: the answer is null, as for a
  // missing key.
  EXPECT_EQ(FindJsonPath(root, "c.d"), nullptr);
  EXPECT_EQ(FindJsonPath(root, ""), &root);

  // Setting a path through a scalar replaces it: the 2 in `c` gives way to nested objects.
  SetJsonPath(root, "c.d.e", 3);
  EXPECT_EQ(root["c"], json::parse(R"({"d": {"e": 3}})"));
  SetJsonPath(root, "a.b", json::array());
  EXPECT_EQ(root["a"]["b"], json::array());

  // Only the last part of the path is removed, so the emptied `d` stays behind. A path that is not
  // there, such as x.y below, changes nothing.
  EraseJsonPath(root, "c.d.e");
  EXPECT_EQ(root["c"], json::parse(R"({"d": {}})"));
  EraseJsonPath(root, "x.y");
  EraseJsonPath(root, "a");
  EXPECT_EQ(root, json::parse(R"({"c": {"d": {}}})"));
}

TEST(PinnedOverlay, UserValuesAreSavedAndRestored) {
  const json forced = json::parse(
      R"({"minZoom": {"value": 10}, "barColors.line.on.brightness": {"value": 50},
          "nowhere": {"value": 1}})");
  json user = json::object();
  const json mine = json::parse(R"({"minZoom": 40, "barColors": {"line": {"on": {"brightness": 80}}}})");
  const json pinned = OverlayForcedSettings(mine, user, forced);
  EXPECT_EQ(pinned["minZoom"], 10);
  EXPECT_EQ(pinned["barColors"]["line"]["on"]["brightness"], 50);
  EXPECT_EQ(pinned["nowhere"], 1);
  // Own values are filed flat under the whole dotted path, not nested. `nowhere` gets no entry
  // because `mine` had no value for it.
  EXPECT_EQ(user, json::parse(R"({"minZoom": 40, "barColors.line.on.brightness": 80})"));

  // Needs both maps: minZoom goes from 10 back to 40 through `user`, while `nowhere` is in
  // `forced` but not in `user`, which marks it for removal.
  const json own = ApplyDottedOverrides(pinned, user, forced);
  EXPECT_EQ(own, mine) << "a pinned path the user never had is erased again";
}

TEST(PinnedOverlay, MovingFromOneDocumentToTheNextKeepsEachUsersValueOnce) {
  const json user40 = json::parse(R"({"minZoom": 40, "barSize": 3, "autoMode": false})");
  json user = json::object();
  const json first = json::parse(R"({"minZoom": {"value": 10}, "barSize": {"value": 5}, "gone": {"value": 1}})");
  // The null third argument stands for no earlier pins, just as a null fourth one further down
  // lifts them.
  json settings = OverlayJsonObject(user40, user, nullptr, first);
  EXPECT_EQ(settings, json::parse(R"({"minZoom": 10, "barSize": 5, "autoMode": false, "gone": 1})"));
  EXPECT_EQ(user, json::parse(R"({"minZoom": 40, "barSize": 3})")) << "a path the settings lack has no own value";

  // minZoom stays pinned (with another value): its own value is still 40,
  // not the pinned 10 the settings hold now; barSize is given back.
  const json second = json::parse(R"({"minZoom": {"value": 12}, "autoMode": {"value": true}})");
  settings = OverlayJsonObject(settings, user, first, second);
  EXPECT_EQ(settings["minZoom"], 12);
  EXPECT_EQ(settings["barSize"], 3);
  EXPECT_EQ(settings["autoMode"], true);
  // barSize left `user` once it was handed back, and autoMode's false was put aside before the
  // pinned true covered it.
  EXPECT_EQ(user, json::parse(R"({"minZoom": 40, "autoMode": false})"));

  // Lifted: everything back, nothing kept aside.
  settings = OverlayJsonObject(settings, user, second, nullptr);
  EXPECT_EQ(settings["minZoom"], 40);
  EXPECT_EQ(settings["autoMode"], false);
  EXPECT_EQ(user, json::object());
}

TEST(PinnedOverlay, OnlyDisplayAndAutomationSettingsMayBePinned) {
  // barColors may be pinned whole or by a path below it, but barStyle only whole. barColorsX shows
  // that sharing the first letters is not enough: a dot must follow.
  struct Case {
    const char* path;
    bool pinnable;
  } cases[] = {
      {"barStyle", true},         {"minZoom", true},        {"autoMode_time", true},
      {"apronDimOn", true},       {"ftgAhead", true},       {"leadMiniSec", true},
      {"barColors", true},        {"barColors.line.on.brightness", true},
      {"commonColors.rel", true}, {"token", false},         {"log", false},
      {"grpMaps", false},         {"hideBars", false},      {"btn_x", false},
      {"fp_y", false},            {"ftgColRoute", false},   {"barStyle.x", false},
      {"", false},                {"barColorsX", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsPinnableSettingPath(c.path), c.pinnable) << c.path;
}

class PinnedSettingsFiles : public SettingsFolder {
 protected:
  // Sets by hand the state an overlay would leave: the pin, the user's value behind it and the
  // running minZoom have to agree. `pinned` is what runs, `own` is what a save should write.
  void PinMinZoom(int pinned, int own) {
    vaccInForce = true;
    pinnedForcedSettings = {{"minZoom", {{"value", pinned}}}};
    pinnedUserValues = {{"minZoom", own}};
    std::lock_guard<std::mutex> lock(stateMutex);
    minZoom = pinned;
  }
};

TEST_F(PinnedSettingsFiles, OnlyInForcePinsCount) {
  PinMinZoom(10, 40);
  EXPECT_TRUE(IsSettingPinned("minZoom"));
  EXPECT_FALSE(IsSettingPinned("barSize"));
  // The pin tables stay filled here; clearing the flag alone is enough to unpin.
  vaccInForce = false;
  EXPECT_FALSE(IsSettingPinned("minZoom"));
}

TEST_F(PinnedSettingsFiles, TheFileKeepsTheUsersOwnValue) {
  PinMinZoom(10, 40);
  // The 40 is swapped in for the document only; the running minZoom is still 10 after the save.
  EXPECT_EQ(BuildSettingsToSave()["minZoom"], 40);
  ASSERT_TRUE(SaveSettings());
  EXPECT_EQ(json::parse(ReadFileOrEmpty(SettingsPath()))["minZoom"], 40);
  EXPECT_EQ(minZoom, 10);
}

TEST_F(PinnedSettingsFiles, LoadingAppliesTheFileUnderThePins) {
  WriteFileOrDie(SettingsPath(), R"({"minZoom": 70, "barSize": 2})");
  PinMinZoom(10, 40);
  EXPECT_TRUE(SettingsLoadMessages(LoadSettings()).empty());
  EXPECT_EQ(minZoom, 10);
  EXPECT_EQ(barSize.load(), 2);
  // The file's 70 replaces the 40 put aside earlier, so the next save would write 70 even though
  // 10 is running.
  EXPECT_EQ(pinnedUserValues["minZoom"], 70);
  EXPECT_EQ(settingsStore.loadedDocument["minZoom"], 70);
}

TEST_F(PinnedSettingsFiles, AnOutsideEditOfAPinnedKeyBecomesTheUsersValue) {
  PinMinZoom(10, 40);
  ASSERT_TRUE(SaveSettings());
  json edited = json::parse(ReadFileOrEmpty(SettingsPath()));
  edited["minZoom"] = 55;
  edited["barSize"] = 4;
  WriteFileOrDie(SettingsPath(), edited.dump());
  // The access time is left alone and the modification time is set far ahead, so it differs from
  // the one the first save left even if both writes fell in the same clock tick.
  const timespec times[2] = {{0, UTIME_OMIT}, {2100000000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, SettingsPath().c_str(), times, 0), 0);
  // This save takes in the outside edit before writing: 55 becomes the value behind the pin, and
  // the unpinned barSize goes straight into the model.
  ASSERT_TRUE(SaveSettings());
  EXPECT_EQ(minZoom, 10);
  EXPECT_EQ(barSize.load(), 4);
  EXPECT_EQ(json::parse(ReadFileOrEmpty(SettingsPath()))["minZoom"], 55);
}
