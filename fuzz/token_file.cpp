// The token file ("varnoke-token.txt") as the plug-in reads it at load: the
// token is its first line cleaned, or nothing when that is no usable token;
// the file ends up readable by its owner only. A token the plug-in writes
// reads back the same.
#include <sys/stat.h>

#include <mutex>
#include <string>

#include "fuzz_input.h"
#include "settings_folder.h"

namespace {

std::string CurrentToken() {
  std::lock_guard<std::mutex> lock(stateMutex);
  return authToken;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = FuzzText(data, size);
  ResetSettingsModel();
  PutFuzzFile("settings.json", nullptr);
  PutFuzzFile("varnoke-token.txt", &text);

  const SettingsLoadResult loaded = LoadSettings();
  const std::string token = CurrentToken();
  const std::string cleaned = CleanTokenText(text);
  FuzzCheck(cleaned.find_first_of("\r\n") == std::string::npos);
  if (loaded.tokenFileRejected) {
    FuzzCheck(token.empty() && !cleaned.empty() && !IsUsableToken(cleaned));
  } else {
    FuzzCheck(token == cleaned && (token.empty() || IsUsableToken(token)));
  }
  struct stat info {};
  FuzzCheck(stat(settingsStore.tokenPath.c_str(), &info) == 0 && (info.st_mode & 077) == 0);
  if (token.empty()) return 0;

  // Written by the plug-in, read by the plug-in: the same token.
  ResetSettingsModel();
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    FuzzCheck(SetToken(token));
  }
  FuzzCheck(SaveSettings());
  ResetSettingsModel();
  LoadSettings();
  FuzzCheck(CurrentToken() == token);
  return 0;
}
