// The token file: the token's bytes and "\r\n", readable by its owner only.
#include "config/settings_store.h"

std::string CleanTokenText(std::string_view raw) {
  if (raw.substr(0, 3) == "\xEF\xBB\xBF") raw.remove_prefix(3);
  const auto start = raw.find_first_not_of(" \t\r\n");
  if (start == std::string_view::npos) return {};
  raw.remove_prefix(start);
  // Without a line break find_first_of gives npos and the whole text stays. " abc \r\nxyz" becomes
  // "abc " here and "abc" below.
  raw = raw.substr(0, raw.find_first_of("\r\n"));
  const auto end = raw.find_last_not_of(" \t");
  return std::string(raw.substr(0, end + 1));
}

bool SettingsStore::WriteTokenFile(const std::string& token) {
  if (token == tokenInFile) return true;
  if (!WriteFileAtomically(tokenPath, token + "\r\n", 0600)) {
    // Only 0 is raised to 1, so a warning already shown (2) is not repeated on further failures
    // until a write succeeds and resets it.
    if (tokenFileWarning == 0) tokenFileWarning = 1;
    return false;
  }
  tokenInFile = token;
  tokenFileWarning = 0;
  return true;
}

bool SettingsStore::TokenNeedsSettingsCopy(const std::string& token) const {
  return !token.empty() && token != tokenInFile;
}
