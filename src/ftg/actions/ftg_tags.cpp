#include "ftg/actions/ftg_tags.h"

#include <mutex>

#include "config/edited_settings.h"
#include "config/pinned_settings.h"
#include "config/settings_store.h"
#include "config/token.h"
#include "ftg/actions/ftg_actions.h"
#include "ftg/actions/menu_tag_functions.h"
#include "state/ftg_outbox.h"
#include "state/shared_state.h"

namespace {

constexpr int kTokenTyped = 7101;
constexpr int kTokenEditBox = 7103;

}  // namespace

void OnFtgFunction(RevaDiridPlugIn::CPlugIn& plugin, int functionId, const std::string& item, RECT area) {
  OnFtgTagFunction(plugin, functionId, item, area);
}

// The numbers typed into the menu's and the FTG list panel's edit boxes, the
// token's edit box, and the FTG actions.
void HandlePopupFunction(RevaDiridPlugIn::CPlugIn& plugin, int functionId, const std::string& item, RECT area) {
  if (functionId == kFtgActionFunction) {
    RunFtgAction(plugin, item);
    return;
  }
  if (functionId == kTokenEditBox) {
    std::string token;
    {
      std::lock_guard<std::mutex> lock(stateMutex);
      token = authToken;
    }
    plugin.OpenPopupEdit(area, kTokenTyped, token.c_str());
    return;
  }
  if (functionId == kTokenTyped) {
    {
      std::lock_guard<std::mutex> lock(stateMutex);
      SetToken(item);
    }
    WakePollThread();
    SaveSettings();
    return;
  }
  const bool windowDistance = functionId == kEditFtgBehind || functionId == kEditFtgAhead;
  if (windowDistance && IsSettingPinned(functionId == kEditFtgBehind ? "ftgBehind" : "ftgAhead")) return;
  ApplyEditedSetting(functionId, item);
  if (windowDistance) {
    // Every window goes out again with the new distance, also after a text
    // that held no number.
    std::lock_guard<std::mutex> lock(stateMutex);
    ftgWindowTables.windowSent.clear();
    ftgWindowTables.windowSentBar.clear();
  }
}
