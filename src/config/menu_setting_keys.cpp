/*
 * Links menu row ids to settings keys through one constant table, searched from the top in either
 * direction: by id to get the key, or by key to learn whether a row changes it. A new row needs
 * its pair here and the array's size raised to match.
 */
#include "config/menu_setting_keys.h"

#include <array>
#include <utility>

namespace {

// A constant table: nothing to build, so every thread may read it at once.
constexpr std::array<std::pair<std::string_view, std::string_view>, 27> kMenuSettingKeys{{
    {"auto", "autoMode"},
    {"vrntags", "showVrnTags"},
    {"barvis", "barStyle"},
    {"barsize", "barSize"},
    {"lvphide", "cat23OnlyInLvp"},
    {"aprondim", "apronDim"},
    {"nehide", "hideNoentry"},
    {"ihphide", "hideIhp"},
    {"unclhide", "hideUnclaimedBars"},
    {"ihpunclhide", "hideUnclaimedIhp"},
    {"ihpdisp", "ihpDisplay"},
    {"ihpdot", "ihpSize"},
    {"thlhz", "thlHorizon"},
    {"thlsound", "thlSound"},
    {"relcantic", "relCantic"},
    {"relairborne", "relAirborne"},
    {"reldepspd", "relDepSpd"},
    {"relarrwin", "relArrWin"},
    {"relshow", "relShow"},
    {"leadshow", "leadShow"},
    {"leadauto", "leadAuto"},
    {"leadoff", "leadOffMode"},
    {"leadminisec", "leadMiniSec"},
    {"fprollwin", "ftgRollingWindow"},
    {"fpbehind", "ftgBehind"},
    {"fpahead", "ftgAhead"},
    {"fpsugjoin", "ftgSuggestJoin"},
}};

}  // namespace

std::optional<std::string> SettingKeyForMenuId(std::string_view id) {
  // The whole id must match, including case: "barvis" gives "barStyle", "BarVis" gives nothing.
  for (const auto& [menuId, key] : kMenuSettingKeys)
    if (menuId == id) return std::string(key);
  return std::nullopt;
}

bool IsMenuSettingKey(std::string_view key) {
  // Compares the key half of each pair, so "thlHorizon" is found and the row id "thlhz" is not.
  for (const auto& entry : kMenuSettingKeys)
    if (entry.second == key) return true;
  return false;
}
