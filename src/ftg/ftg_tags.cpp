#include "ftg/ftg_tags.h"

#include <mutex>

#include "config/edited_settings.h"
#include "config/pinned_settings.h"
#include "ftg/menu_tag_functions.h"
#include "state/ftg_outbox.h"
#include "state/shared_state.h"

std::unordered_map<std::string, FtgStatusLabel> ftgStatusLabels;
std::unordered_map<std::string, std::int32_t> ftgTagChecks;
std::unordered_set<std::string> ftgShownRoutes;

// The functions that open the aircraft menu; the others act on drafts and
// sessions with the FTG actions, and until then change nothing.
void OnFtgFunction(RevaDiridPlugIn::CPlugIn& plugin, int functionId, const std::string&, RECT area) {
  if (functionId == kFtgMenuFunction || functionId == kFtgHandoffMenuFunction) OpenFtgMenuFromTag(plugin, functionId, area);
}

// The numbers typed into the menu's and the FTG list panel's edit boxes; the
// token and FTG answers come with the sign-in and the route builder.
void HandlePopupFunction(RevaDiridPlugIn::CPlugIn&, int functionId, const std::string& item, RECT) {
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
