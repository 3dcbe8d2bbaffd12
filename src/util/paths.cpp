#include "util/paths.h"

#include <mutex>

#include "platform/sys/files.h"

const void* moduleHandle = nullptr;

namespace {
std::mutex overrideMutex;
std::string folderOverride;

std::string ModuleFolder() {
  {
    std::lock_guard<std::mutex> lock(overrideMutex);
    if (!folderOverride.empty()) return folderOverride;
  }
  const std::string module = ModuleFilePath(moduleHandle);
  return module.empty() ? std::string(".") : FolderOfPath(module);
}
}  // namespace

std::string SettingsFilePath() { return ModuleFolder() + "/settings.json"; }

std::string TokenFilePath() { return PluginFolder() + "/varnoke-token.txt"; }

std::string PluginFolder() { return FolderOfPath(SettingsFilePath()); }

void SetPluginFolderForTest(const std::string& folder) {
  std::lock_guard<std::mutex> lock(overrideMutex);
  folderOverride = folder;
}
