// What the settings targets share: a plug-in folder of their own and the
// settings model, token and pins back at their start values before each input.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>

#include "config/pinned_settings.h"
#include "config/settings.h"
#include "config/settings_store.h"
#include "config/token.h"
#include "state/shared_state.h"
#include "state/vacc_cache.h"
#include "util/paths.h"

// The folder, made once per process under TMPDIR (or /tmp) and removed with
// what it holds when the run ends.
inline const std::string& FuzzPluginFolder() {
  static const std::string folder = [] {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/varnoke-fuzz-XXXXXX";
    if (!mkdtemp(pattern.data())) __builtin_trap();
    SetPluginFolderForTest(pattern);
    return pattern;
  }();
  static const bool removedAtExit = std::atexit([] {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }) == 0;
  (void)removedAtExit;
  return folder;
}

inline void ResetSettingsModel() {
  FuzzPluginFolder();
  RestoreDefaultSettingsForTest();
  ResetSettingsStoreForTest();
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    SetToken("");
    vaccSettings = VaccSettingsState{};
  }
  vaccInForce = false;
  pinnedForcedSettings = nlohmann::json::object();
  pinnedUserValues = nlohmann::json::object();
  pinnedRevision.clear();
}

// Writes `bytes` as the file `name` of the folder, or removes it for none.
inline void PutFuzzFile(const char* name, const std::string_view* bytes) {
  const std::string path = FuzzPluginFolder() + "/" + name;
  std::remove(path.c_str());
  if (!bytes) return;
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) __builtin_trap();
  if (!bytes->empty() && std::fwrite(bytes->data(), 1, bytes->size(), file) != bytes->size()) __builtin_trap();
  std::fclose(file);
}
