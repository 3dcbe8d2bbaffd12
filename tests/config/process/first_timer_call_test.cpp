// The plug-in's first host-timer calls in an empty plug-in folder, in
// process on a fake host: what the controller sees and what lands on disk.
#include <gtest/gtest.h>

#include <memory>
#include <mutex>

#include "../settings_fixture.h"
#include "host/plugin.h"
#include "platform/sys/files.h"
#include "support/fake_host.h"
#include "support/test_paths.h"

using nlohmann::json;

namespace {

// Drives the plug-in through OnHostTimer and judges it by the fake host's chat lines, the files on
// disk and a few globals. Tests that need a token or settings file write it before Start. After
// that, a call with settingsDirty set tries to save, while a settings.json changed from outside is
// only noticed by one call and reloaded by the next, so the number of calls between steps matters.
class FirstTimerCall : public SettingsFolder {
 protected:
  void Start() {
    // The host scope is entered before the plug-in is built, and TearDown leaves it only after the
    // plug-in is gone.
    scope_ = std::make_unique<FakeHostScope>(host_);
    plugin_ = std::make_unique<CVrnPlugIn>();
    // A plain pointer for the code that looks the plug-in up globally; plugin_ keeps ownership.
    pluginInstance = plugin_.get();
  }
  void TearDown() override {
    // A test that stopped before Start has no plug-in to take down.
    if (plugin_) {
      SetTokenLocked("");  // no final release request leaves the test
      pluginInstance = nullptr;
      plugin_.reset();
    }
    scope_.reset();
    SettingsFolder::TearDown();
  }

  // Declared first so that it outlives the scope made from it: members are destroyed in reverse
  // order.
  FakeHost host_;
  std::unique_ptr<FakeHostScope> scope_;
  std::unique_ptr<CVrnPlugIn> plugin_;
};

const std::string kGoldenDefault =
    std::string(VARNOKE_SOURCE_DIR) + "/tests/config/golden/settings-default.json";

}  // namespace

TEST_F(FirstTimerCall, EmptyFolderGivesTheTokenHintAndADefaultFile) {
  Start();
  plugin_->OnHostTimer();

  ASSERT_EQ(host_.chat.size(), 1u) << testing::PrintToString(host_.ChatTexts());
  const FakeChatLine& line = host_.chat[0];
  EXPECT_EQ(line.text, "loaded - click the Varnoke button to set your token");
  EXPECT_EQ(line.handler, "Varnoke");
  EXPECT_EQ(line.sender, "");
  const bool flags[5] = {true, true, false, false, false};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(line.flags[i], flags[i]) << "flag " << i;

  // The whole text is compared, so key order, spacing and line ends count as well as values.
  EXPECT_EQ(ReadFileOrEmpty(SettingsPath()), ReadFileOrEmpty(kGoldenDefault));
  EXPECT_FALSE(FileExists(TokenPath()));
  EXPECT_FALSE(FileExists(dir.File("varnoke.log")));

  const FileStamp written = GetFileStamp(SettingsPath());
  // Two calls, because a changed file is acted on at the second sighting: one call could not show
  // that the plug-in does not take its own write for an outside edit.
  plugin_->OnHostTimer();
  plugin_->OnHostTimer();
  EXPECT_EQ(GetFileStamp(SettingsPath()), written) << "later calls do not rewrite the file";
  EXPECT_EQ(host_.chat.size(), 1u);
}

TEST_F(FirstTimerCall, TokenFileWithMarkAndSecondLineSaysLoaded) {
  // The byte order mark, the blanks around the token and everything after the first line are
  // dropped, which leaves abc.
  WriteFileOrDie(TokenPath(), "\xEF\xBB\xBF  abc \r\ndef");
  Start();
  plugin_->OnHostTimer();
  EXPECT_EQ(host_.ChatTexts(), std::vector<std::string>{"loaded."});
  EXPECT_EQ(Token(), "abc");
}

TEST_F(FirstTimerCall, AnEmptySettingsFileIsReportedLeftEmptyAndReloadedOnceFixed) {
  // An empty file is not treated like a missing one: it counts as broken, and no defaults are
  // written over it.
  WriteFileOrDie(SettingsPath(), "");
  Start();
  plugin_->OnHostTimer();
  EXPECT_EQ(host_.ChatTexts(),
            (std::vector<std::string>{"settings.json: error at line 1, column 1. Fix and save it; "
                                      "nothing is written to it until then.",
                                      "loaded."}));
  // Asks for a save, which the broken file must hold back.
  settingsDirty.store(true);
  plugin_->OnHostTimer();
  EXPECT_EQ(ReadFileOrEmpty(SettingsPath()), "");

  // An editor saves the fixed file; the second call that sees it reloads.
  WriteFileOrDie(SettingsPath() + ".new", "{}");
  // The rename swaps in the finished file in one step, so the plug-in cannot read it half written.
  ASSERT_EQ(::rename((SettingsPath() + ".new").c_str(), SettingsPath().c_str()), 0);
  host_.chat.clear();
  plugin_->OnHostTimer();
  EXPECT_TRUE(settingsStore.settingsBroken);
  plugin_->OnHostTimer();
  EXPECT_FALSE(settingsStore.settingsBroken);
  EXPECT_TRUE(host_.chat.empty());
  // Reloading alone writes nothing back, even though the file lacks all the keys.
  EXPECT_EQ(ReadFileOrEmpty(SettingsPath()), "{}");

  settingsDirty.store(true);
  plugin_->OnHostTimer();
  // A save writes the full set of keys, not just those the file had.
  EXPECT_EQ(json::parse(ReadFileOrEmpty(SettingsPath())).size(), 47u);
}

TEST_F(FirstTimerCall, AnOutsideEditBeforeTheWatcherReloadsIsMergedWithAnInsideChange) {
  Start();
  plugin_->OnHostTimer();
  json edited = json::parse(ReadFileOrEmpty(SettingsPath()));
  edited["barSize"] = 5;
  WriteFileOrDie(SettingsPath() + ".new", edited.dump(2));
  ASSERT_EQ(::rename((SettingsPath() + ".new").c_str(), SettingsPath().c_str()), 0);

  plugin_->OnHostTimer();  // first sighting only
  {
    // The block releases the lock before OnHostTimer runs on this same thread, since a std::mutex
    // cannot be taken twice by one thread.
    std::lock_guard<std::mutex> lock(stateMutex);
    autoMode = true;
  }
  settingsDirty.store(true);
  plugin_->OnHostTimer();  // the save merges before the watcher would reload

  const json written = json::parse(ReadFileOrEmpty(SettingsPath()));
  EXPECT_EQ(written["barSize"], 5);
  EXPECT_EQ(written["autoMode"], true);
  plugin_->OnHostTimer();
  plugin_->OnHostTimer();
  {
    // An unrelated change forces another full save. The values 5 and true survive it only if the
    // merge also reached the model, not just the file.
    std::lock_guard<std::mutex> lock(stateMutex);
    minZoom = 12;
  }
  settingsDirty.store(true);
  plugin_->OnHostTimer();
  EXPECT_EQ(json::parse(ReadFileOrEmpty(SettingsPath()))["barSize"], 5);
  EXPECT_EQ(json::parse(ReadFileOrEmpty(SettingsPath()))["autoMode"], true);
}
