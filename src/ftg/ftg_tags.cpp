#include "ftg/ftg_tags.h"

#include "config/edited_settings.h"

std::unordered_map<std::string, FtgStatusLabel> ftgStatusLabels;
std::unordered_map<std::string, std::int32_t> ftgTagChecks;
std::unordered_set<std::string> ftgShownRoutes;

// The functions act on drafts and sessions, which come with the route
// builder; until then a picked function changes nothing.
void OnFtgFunction(RevaDiridPlugIn::CPlugIn&, int, const std::string&, RECT) {}

// The numbers typed into the menu's edit boxes; the token and FTG answers
// come with the sign-in and the route builder.
void HandlePopupFunction(RevaDiridPlugIn::CPlugIn&, int functionId, const std::string& item, RECT) {
  ApplyEditedSetting(functionId, item);
}
