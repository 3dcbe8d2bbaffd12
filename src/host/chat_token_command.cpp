// ".vrn token" and ".vrn reload": the service token and the settings file.
#include <mutex>

#include "config/settings_store.h"
#include "config/token.h"
#include "host/chat_commands.h"
#include "host/chat_words.h"
#include "host/plugin.h"
#include "state/active_airports.h"
#include "state/shared_state.h"
#include "util/log.h"

void RunTokenCommand(const ChatCommand& command) {
  // The rest of the line: a token may hold what the word split would cut.
  // SetToken clears the token for an empty text, so what trims to nothing
  // must stop here.
  const std::string typed = TrimTokenText(TokenFromChatText(TextAfterWords(command.line, 2)));
  std::string token;
  bool accepted = false;
  if (!typed.empty()) {
    std::lock_guard<std::mutex> lock(stateMutex);
    // A token the header and the token file cannot carry (control bytes,
    // blanks, non-ASCII) is refused and the old one kept.
    accepted = SetToken(typed);
    token = authToken;
  }
  if (!accepted) {
    ChatReply("usage: .vrn token <your token>");
    return;
  }
  WakePollThread();
  const bool settingsWritten = SaveSettings();
  // The reply says where the token went; the watcher need not say it again.
  if (settingsStore.tokenFileWarning != 0) settingsStore.tokenFileWarning = 2;
  if (token == settingsStore.tokenInFile) {
    ChatReply("token saved.");
  } else if (!settingsWritten) {
    // Broken or not writable: either way the token lives in memory only.
    ChatReply("token set for this session only - neither file could be written.");
  } else if (settingsStore.TokenFileIsLink()) {
    // Kept there for good: the link's own token no longer counts.
    ChatReply("token kept in settings.json - varnoke-token.txt is a symbolic link, which Varnoke never writes; "
              "this token is in force over the link's until \"token\" is removed from settings.json.");
    WriteLogLine("token in force: the one just set, kept in settings.json (varnoke-token.txt is a symbolic link, "
                 "never written)");
  } else {
    ChatReply("token kept in settings.json - varnoke-token.txt could not be written.");
  }
}

void RunReloadCommand(const ChatCommand& command) {
  command.plugin.ReloadSettings();
  RefreshActiveAirports(command.plugin);
  // A broken settings.json was reported by the reload itself.
  if (!settingsStore.settingsBroken) ChatReply("reloaded (settings + active airports).");
}
