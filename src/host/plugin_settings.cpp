// CVrnPlugIn's settings operations: the file work is in config/, the chat
// and the screens are here.
#include <mutex>

#include "config/settings_store.h"
#include "host/plugin.h"
#include "host/screen.h"
#include "state/shared_state.h"
#include "util/product.h"

namespace {

void ShowSettingsLine(CVrnPlugIn& plugin, const std::string& text) {
  plugin.DisplayUserMessage(pluginName, "", text.c_str(), true, true, false, false, false);
}

}  // namespace

void CVrnPlugIn::ReloadSettings() {
  for (const std::string& line : SettingsLoadMessages(LoadSettings())) {
    ShowSettingsLine(*this, line);
  }
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    ++changeCounter;
  }
  for (CVrnScreen* screen : liveScreens) screen->RequestRefresh();
}

void CVrnPlugIn::WatchSettingsFile() {
  if (SettingsFileChangeSettled()) ReloadSettings();
  for (const std::string& line : TakeSettingsNotices()) ShowSettingsLine(*this, line);
}
