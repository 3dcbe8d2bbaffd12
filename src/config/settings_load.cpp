// Reading the token file and settings.json into the model.
#include <mutex>

#include "config/pinned_settings.h"
#include "config/settings_apply.h"
#include "config/settings_store.h"
#include "config/token.h"
#include "state/shared_state.h"
#include "util/log.h"
#include "util/outside_json.h"

using nlohmann::json;

namespace {

struct TokenFileRead {
  std::string token;      // empty when none was found or taken
  bool readable = true;   // false: the token stays as it is and settings.json's is not taken
  bool rejected = false;  // the file holds text that is no usable token
  bool oversized = false; // the file or its token is longer than a token can be
};

// The largest token file read: the token, a byte-order mark, blanks and line
// breaks. A larger one is no token file and is never read whole.
constexpr std::uint64_t kTokenFileMaxBytes = kMaxTokenBytes + 1024;

TokenFileRead ReadTokenFile() {
  TokenFileRead read;
  std::string raw;
  const int result = ReadFileUpTo(settingsStore.tokenPath, kTokenFileMaxBytes, raw);
  if (result == 0) {
    settingsStore.tokenInFile.clear();
  } else if (result < 0) {
    read.readable = false;
  } else if (result == 2) {
    // Too large to hold a token: left alone like one holding something else.
    read.readable = false;
    read.oversized = true;
  } else {
    // A token file others can read (an older version, a copy) is closed.
    RestrictFileToOwner(settingsStore.tokenPath);
    const std::string token = CleanTokenText(raw);
    if (token.size() > kMaxTokenBytes) {
      read.readable = false;
      read.oversized = true;
    } else if (token.empty() || IsUsableToken(token)) {
      read.token = token;
      settingsStore.tokenInFile = token;
    } else {
      // Treated like an unreadable file: the file stays as it is until a
      // token is set, and the current token is kept.
      read.readable = false;
      read.rejected = true;
    }
  }
  return read;
}

// The token settings.json carries while the token file is a link: it was set
// after the link's token was read (only a token the file does not hold goes
// into settings.json), so it is the one in force. Not from a settings.json
// that is itself a link: nothing of ours is ever written there. Empty when
// there is none to take.
std::string TokenKeptBesideLinkedFile(const TokenFileRead& tokenFile, const json& document) {
  if (!tokenFile.readable || !settingsStore.TokenFileIsLink() || IsSymbolicLink(settingsStore.settingsPath)) return {};
  const auto member = document.find("token");
  if (member == document.end() || !member->is_string()) return {};
  const std::string token = TrimTokenText(member->get<std::string>());
  return IsUsableToken(token) ? token : std::string();
}

// Says once per file that a settings file is a symbolic link: it is read
// through, but never written, replaced or changed (its permissions neither).
void NoteLinkedFiles() {
  for (const std::string* path : {&settingsStore.settingsPath, &settingsStore.tokenPath}) {
    if (!IsSymbolicLink(*path)) {
      settingsStore.linksNoticed.erase(*path);
      continue;
    }
    if (!settingsStore.linksNoticed.insert(*path).second) continue;
    const std::string name = path == &settingsStore.settingsPath ? "settings.json" : "varnoke-token.txt";
    settingsStore.notices.push_back(name + " is a symbolic link - Varnoke reads it but never writes it or "
                                           "changes its permissions.");
  }
}

}  // namespace

std::string LineColumnText(std::string_view text, size_t position) {
  size_t line = 1;
  size_t column = 1;
  const size_t before = position > 0 ? std::min(position - 1, text.size()) : 0;
  for (size_t i = 0; i < before; ++i) {
    if (text[i] == '\n') {
      ++line;
      column = 1;
    } else {
      ++column;
    }
  }
  return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

int ReadSettingsDocument(const std::string& path, nlohmann::json& document, std::string& error) {
  document = nullptr;
  // The size first: refusing a huge file must not read it.
  const FileStamp stamp = GetFileStamp(path);
  if (stamp.exists && stamp.size > kSettingsFileMaxBytes) {
    error = "larger than 1 MB (" + std::to_string(stamp.size) + " bytes)";
    return -1;
  }
  std::string text;
  const int read = ReadWholeFile(path, text);
  if (read == 0) return 0;
  if (read < 0) {
    error = "could not be opened";
    return -1;
  }
  if (text.size() > kSettingsFileMaxBytes) {  // it grew since the look at its size
    error = "larger than 1 MB (" + std::to_string(text.size()) + " bytes)";
    return -1;
  }
  if (!JsonNestingWithin(text)) {
    error = "nested deeper than " + std::to_string(kOutsideJsonMaxDepth) + " levels";
    return -1;
  }
  try {
    document = json::parse(text, nullptr, true, false);
  } catch (const json::parse_error& e) {
    error = "error at " + LineColumnText(text, e.byte);
  } catch (const std::exception&) {
    error = "not readable";
  }
  if (error.empty() && !document.is_object()) error = "not a JSON object";
  if (error.empty()) return 1;
  document = nullptr;
  return -1;
}

JsonFileResult SettingsStore::ReadJsonFile() {
  JsonFileResult result;
  knownStamp = GetFileStamp(settingsPath);
  lastSeenStamp = FileStamp{};
  const int read = ReadSettingsDocument(settingsPath, result.document, result.error);
  result.missing = read == 0;
  result.failed = read < 0;
  settingsBroken = result.failed;
  return result;
}

namespace {

SettingsLoadResult LoadSettingsFile() {
  EnsureSettingsPaths();
  SettingsLoadResult result;

  NoteLinkedFiles();
  TokenFileRead tokenFile = ReadTokenFile();
  result.tokenFileRejected = tokenFile.rejected;
  result.tokenFileOversized = tokenFile.oversized;
  const JsonFileResult file = settingsStore.ReadJsonFile();
  if (!file.missing && !file.failed) {
    if (std::string kept = TokenKeptBesideLinkedFile(tokenFile, file.document); !kept.empty()) {
      // Said at every load: a change to the link's file is not taken.
      result.settingsTokenOverLink = !tokenFile.token.empty() && kept != tokenFile.token;
      tokenFile.token = std::move(kept);
    }
  }
  if (!tokenFile.token.empty()) {
    {
      std::lock_guard<std::mutex> lock(stateMutex);
      SetToken(tokenFile.token);
    }
    WakePollThread();
  }

  result.missing = file.missing;
  result.failed = file.failed;
  result.error = file.error;
  if (file.missing || file.failed) return result;
  // A settings.json that carries the token is a secret too.
  if (file.document.contains("token")) RestrictFileToOwner(settingsStore.settingsPath);

  // Pinned values are not the user's: the file applies over the user's own
  // values, and the pins go back on top.
  if (vaccInForce) RestoreUserValuesOfPinnedSettings();
  SettingsReader reader(file.document);
  ApplySettings(reader, tokenFile.readable, tokenFile.token);
  if (vaccInForce) ReapplyPinnedSettings();

  result.ignored = std::move(reader.ignored);
  settingsStore.loadedDocument = BuildSettingsToSave();
  WakePollThread();
  return result;
}

}  // namespace

SettingsLoadResult LoadSettings() {
  SettingsLoadResult result = LoadSettingsFile();
  // Whatever the file said, the log switch is known now.
  SettleLogSwitch();
  if (result.settingsTokenOverLink) {
    WriteLogLine("token in force: the one in settings.json, not the one in varnoke-token.txt (a symbolic link, "
                 "never written: a token set here is kept in settings.json)");
  }
  return result;
}

std::vector<std::string> SettingsLoadMessages(const SettingsLoadResult& result) {
  std::vector<std::string> lines;
  if (result.failed) {
    lines.push_back("settings.json: " + result.error +
                    ". Fix and save it; nothing is written to it until then.");
  } else if (!result.ignored.empty()) {
    std::string paths;
    for (const std::string& path : result.ignored) paths += (paths.empty() ? "" : ", ") + path;
    lines.push_back("settings.json: ignored " + paths);
  }
  if (result.tokenFileOversized) {
    lines.push_back("varnoke-token.txt: ignored - a token is at most " + std::to_string(kMaxTokenBytes) +
                    " characters.");
  }
  if (result.settingsTokenOverLink) {
    lines.push_back(
        "the token kept in settings.json is in force, not the one in varnoke-token.txt: that file is a symbolic "
        "link, which Varnoke never writes, so a token set here is kept in settings.json - remove \"token\" from "
        "settings.json to use the link's.");
  }
  if (result.tokenFileRejected) {
    lines.push_back(
        "varnoke-token.txt: ignored - a token is one line of visible ASCII characters without "
        "blanks.");
  }
  return lines;
}
