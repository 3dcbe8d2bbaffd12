// A plug-in folder of its own for each settings test, with the settings model,
// the token and the files' bookkeeping back at their start values.
#pragma once

#include <gtest/gtest.h>

#include <mutex>
#include <string>

#include "config/pinned_settings.h"
#include "config/settings.h"
#include "config/settings_store.h"
#include "config/token.h"
#include "state/shared_state.h"
#include "state/vacc_cache.h"
#include "support/temp_dir.h"
#include "util/paths.h"

// Gives a test a temporary folder as the plug-in folder and puts the shared globals back to their
// start values. Both happen before the test body, and the values are reset again afterwards, so
// one test's changes don't reach the next. The token helpers take stateMutex themselves, so a
// caller must not already hold it.
class SettingsFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    SetPluginFolderForTest(dir.path());
    Reset();
  }
  void TearDown() override {
    Reset();
    SetPluginFolderForTest("");
  }

  std::string SettingsPath() const { return dir.File("settings.json"); }
  std::string TokenPath() const { return dir.File("varnoke-token.txt"); }

  static std::string Token() {
    std::lock_guard<std::mutex> lock(stateMutex);
    return authToken;
  }
  static void SetTokenLocked(const std::string& token) {
    std::lock_guard<std::mutex> lock(stateMutex);
    SetToken(token);
  }

  TempDir dir;

 private:
  static void Reset() {
    RestoreDefaultSettingsForTest();
    ResetSettingsStoreForTest();
    SetTokenLocked("");
    vaccInForce = false;
    pinnedForcedSettings = nlohmann::json::object();
    pinnedUserValues = nlohmann::json::object();
    pinnedRevision.clear();
    // Taken only now because SetTokenLocked above locks the same non-recursive mutex; a guard at
    // the top would deadlock.
    std::lock_guard<std::mutex> lock(stateMutex);
    vaccSettings = VaccSettingsState{};
  }
};
