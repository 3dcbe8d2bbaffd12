#include "util/paths.h"

#include <mutex>

#include "platform/sys/files.h"

const void* moduleHandle = nullptr;

namespace {
std::mutex pathsMutex;
std::string folderOverride;   // guarded by pathsMutex
// The module's folder, resolved at its first use for `resolvedFor`: the
// folder of a loaded module cannot move, and resolving it asks the system
// several times (dladdr, realpath), which a timer call must not pay.
std::string resolvedFolder;           // guarded by pathsMutex
const void* resolvedFor = nullptr;    // guarded by pathsMutex
bool resolved = false;                // guarded by pathsMutex

std::string ModuleFolder() {
  std::lock_guard<std::mutex> lock(pathsMutex);
  if (!folderOverride.empty()) return folderOverride;
  if (!resolved || resolvedFor != moduleHandle) {
    const std::string module = ModuleFilePath(moduleHandle);
    resolvedFolder = module.empty() ? std::string(".") : FolderOfPath(module);
    resolvedFor = moduleHandle;
    resolved = true;
  }
  return resolvedFolder;
}
}  // namespace

std::string SettingsFilePath() { return ModuleFolder() + "/settings.json"; }

std::string TokenFilePath() { return PluginFolder() + "/varnoke-token.txt"; }

std::string PluginFolder() { return ModuleFolder(); }

void SetPluginFolderForTest(const std::string& folder) {
  std::lock_guard<std::mutex> lock(pathsMutex);
  folderOverride = folder;
}
