// settings.json as the plug-in reads it from disk (size, nesting, comments,
// then every key applied to the settings model), and what it writes back: a
// broken file is never written over, a file it loaded saves without error and
// that save loads again clean to the same settings.
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>

#include "fuzz_input.h"
#include "settings_folder.h"

namespace {

std::string CurrentToken() {
  std::lock_guard<std::mutex> lock(stateMutex);
  return authToken;
}

std::string FileText(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = FuzzText(data, size);
  ResetSettingsModel();
  PutFuzzFile("varnoke-token.txt", nullptr);
  PutFuzzFile("settings.json", &text);

  const SettingsLoadResult loaded = LoadSettings();
  FuzzCheck(!loaded.missing);
  FuzzCheck(!loaded.failed || !loaded.error.empty());
  SettingsLoadMessages(loaded);
  const std::string token = CurrentToken();
  FuzzCheck(token.empty() || IsUsableToken(token));
  if (loaded.failed) {
    // Nothing is written over a file the user has to fix.
    FuzzCheck(!SaveSettings());
    FuzzCheck(FileText(settingsStore.settingsPath) == text);
    return 0;
  }

  const nlohmann::json model = BuildSettingsToSave();
  FuzzCheck(SaveSettings());
  ResetSettingsModel();
  const SettingsLoadResult again = LoadSettings();
  FuzzCheck(!again.missing && !again.failed && again.ignored.empty());
  FuzzCheck(BuildSettingsToSave() == model);
  FuzzCheck(CurrentToken() == token);
  return 0;
}
