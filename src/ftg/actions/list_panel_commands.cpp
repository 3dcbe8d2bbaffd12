/*
 * Carries out the text commands of the follow-the-greens list panel: the word before the first
 * kKeySeparator picks the handler, and what follows it names the flight. Panel switches and
 * scrolling are handled here, while stop, go, end and emergency stop are passed on to functions
 * that lock stateMutex themselves and so must be called without it. Settings are likewise saved
 * only after the lock is released. The result tells the caller whether the command calls for a
 * refresh.
 */
#include "ftg/actions/list_panel_commands.h"

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <string_view>

#include "config/edited_settings.h"
#include "config/settings.h"
#include "config/settings_store.h"
#include "ftg/actions/ftg_stop_go.h"
#include "ftg/actions/ftg_tags.h"
#include "ftg/builder/join_builder.h"
#include "ftg/builder/open_menu_and_pick_join.h"
#include "ftg/builder/route_builder_state.h"
#include "ftg/builder/std_route_preview.h"
#include "ftg/session/upkeep.h"
#include "platform/host/RevaDiridPlugIn.h"
#include "scope/ftg_overlay.h"
#include "scope/scope_screen.h"
#include "state/ftg_outbox.h"
#include "state/geometry.h"
#include "state/keys.h"
#include "state/shared_state.h"
#include "util/loaded_plugin.h"
#include "util/log.h"

std::int32_t ftgPanelScroll = 0;

namespace {

constexpr AfterCommand kRefresh = AfterCommand::kRefresh;
constexpr AfterCommand kNoRefresh = AfterCommand::kNoRefresh;

void Flip(std::atomic<bool>& flag) { flag.exchange(!flag.load()); }

// Requests the active airports on closing as well as on opening.
AfterCommand ToggleListPanel() {
  ftgPanelOpen = !ftgPanelOpen;
  std::lock_guard<std::mutex> lock(stateMutex);
  for (const std::string& airport : activeAirports) ftgRequestedKeys.insert(airport);
  return kRefresh;
}

AfterCommand ToggleMinimised() {
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    fpMin = !fpMin;
  }
  SaveSettings();
  return kRefresh;
}

AfterCommand ToggleRollingWindow() {
  // The switch changes before the tables are cleared; the other way round, a window sent in
  // between could be recorded under the old rule and not go out again.
  Flip(ftgRollingWindow);
  {
    // Every window goes out again with the new rule.
    std::lock_guard<std::mutex> lock(stateMutex);
    ftgWindowTables.windowSent.clear();
    ftgWindowTables.windowSentBar.clear();
  }
  SaveSettings();
  return kRefresh;
}

// Suggested joins switched while a standard route is built: the way in is
// worked out again, unless the controller already chose one.
AfterCommand ToggleSuggestJoin(ScopeScreen& screen) {
  const bool wasOn = ftgSuggestJoin.load();
  Flip(ftgSuggestJoin);
  SaveSettings();
  const FtgRouteBuildState& build = ftgRouteBuild;
  const TaxiNetwork* network = ScreenNetwork(screen, ftgPreviewIcao);
  // Without a network for the previewed airport only the setting changes. Switching on also drops
  // manualJoin; switching off leaves it, but the joins and the preview are still worked out again.
  if (build.Building() && !build.joinChosen && network) {
    if (!wasOn) ftgRouteBuild.manualJoin = false;
    SuggestJoinRoutes(screen, *network);
    ComposeStdRoutePreview(screen);
  }
  return kRefresh;
}

// Changes no setting itself: the box opens with the current distance, and the typed answer comes
// back later under functionId.
AfterCommand OpenDistanceEdit(ScopeScreen& screen, const CommandCall& call, int functionId, std::int32_t metres) {
  RevaDiridPlugIn::CPlugIn* plugin = screen.GetPlugIn();
  if (plugin) plugin->OpenPopupEdit(call.area, functionId, std::to_string(metres).c_str());
  return kRefresh;
}

// "fpcs": the row's flight in the aircraft menu, beside the row. A pilot
// listed without an airport is placed at the nearest one.
AfterCommand OpenMenuFromRow(const CommandCall& call) {
  std::string icao;
  std::string callsign;
  if (!SplitFlightCommand(call.text, icao, callsign)) return kNoRefresh;
  if (icao.empty()) {
    RevaDiridPlugIn::CPlugIn* plugin = LoadedPlugIn();
    const RevaDiridPlugIn::CRadarTarget target =
        plugin ? plugin->RadarTargetSelect(callsign.c_str()) : RevaDiridPlugIn::CRadarTarget();
    if (target.IsValid() && target.GetPosition().IsValid()) {
      const RevaDiridPlugIn::CPosition at = target.GetPosition().GetPosition();
      icao = FindNearestAirport(at.m_Latitude, at.m_Longitude);
    }
  }
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    if (icao.empty()) {
      AddFtgNotice("FTG: " + callsign + " is not at an active airport");
      return kNoRefresh;
    }
    ftgRequestedKeys.insert(icao);
  }
  // Set only once an airport is known, so a refused command leaves the menu's previous flight in
  // place.
  ftgPanelCallsign = callsign;
  ftgPanelIcao = icao;
  ftgMenuPos = FtgMenuPos{call.area.right + 4, call.area.top, call.area.top};
  ftgMenuFromTag = false;
  ftgAircraftMenuOpen = true;
  return kRefresh;
}

// The caller passes only three words, so the last line is the GO. Every outcome but kResumed gives
// no refresh, even when a saved stop was dropped.
AfterCommand FlightCommand(ScopeScreen& screen, const CommandCall& call, std::string_view word) {
  std::string icao;
  std::string callsign;
  if (!SplitFlightCommand(call.text, icao, callsign)) return kNoRefresh;
  if (word == "fpstop") return StopFtgRoute(icao, callsign) ? kRefresh : kNoRefresh;
  if (word == "fpterm") return EndFtgSession(icao, callsign) ? kRefresh : kNoRefresh;
  return ResumeFtgRoute(screen, icao, callsign) == FtgResume::kResumed ? kRefresh : kNoRefresh;
}

// The view points into `text`, which must outlive it. Without a separator the whole text is the
// word.
std::string_view WordOf(const std::string& text) {
  const std::size_t separator = text.find(kKeySeparator);
  return std::string_view(text).substr(0, separator);
}

}  // namespace

// Writing / for the separator, "fpgo/EHAM/KLM12" has separators at 4 and 9, giving "EHAM" and
// "KLM12". "fpcs//KLM12" is accepted with an empty icao, which callers must expect. A further
// separator stays in the callsign.
bool SplitFlightCommand(const std::string& text, std::string& icao, std::string& callsign) {
  const std::size_t first = text.find(kKeySeparator);
  if (first == std::string::npos) return false;
  const std::size_t second = text.find(kKeySeparator, first + 1);
  if (second == std::string::npos) return false;
  icao = text.substr(first + 1, second - first - 1);
  callsign = text.substr(second + 1);
  return !callsign.empty();
}

AfterCommand HandleFtgListCommand(ScopeScreen& screen, const CommandCall& call) {
  const std::string_view word = WordOf(call.text);
  if (word == "ftgpanel") return ToggleListPanel();
  if (word == "fpclose") {
    ftgPanelOpen = false;
    return kRefresh;
  }
  if (word == "fpmin") return ToggleMinimised();
  if (word == "fpmine") {
    Flip(ftgMineOnly);
    SaveSettings();
    return kRefresh;
  }
  if (word == "fprollwin") return ToggleRollingWindow();
  if (word == "fpsugjoin") return ToggleSuggestJoin(screen);
  if (word == "fpbehind") return OpenDistanceEdit(screen, call, kEditFtgBehind, ftgBehind);
  if (word == "fpahead") return OpenDistanceEdit(screen, call, kEditFtgAhead, ftgAhead);
  if (word == "fpsup") {
    // Stops at the top: from 2 it goes to 0, not -1.
    ftgPanelScroll = std::max(0, ftgPanelScroll - 3);
    return kRefresh;
  }
  if (word == "fpsdn") {
    // The next draw keeps it within the list.
    if (ftgPanelScroll < INT32_MAX - 3) ftgPanelScroll += 3;
    return kRefresh;
  }
  if (word == "fpshow") {
    // This command carries no airport, only the callsign after the separator. The min keeps a bare
    // "fpshow" from starting past the end, where substr would throw; it yields an empty callsign
    // instead.
    const std::string callsign = call.text.substr(std::min(call.text.size(), word.size() + 1));
    if (callsign.empty()) return kNoRefresh;
    // Erase returns 0 when the callsign was not shown, and only then is it inserted, so each
    // command toggles it.
    if (!ftgShownRoutes.erase(callsign)) ftgShownRoutes.insert(callsign);
    return kRefresh;
  }
  // Refreshes even when nothing was stopped, since a notice is added either way.
  if (word == "fpemer") {
    EmergencyStopFtg();
    return kRefresh;
  }
  if (word == "fpcs") return OpenMenuFromRow(call);
  if (word == "fpgo" || word == "fpstop" || word == "fpterm") return FlightCommand(screen, call, word);
  WriteLogLine("screen command ignored: " + KeyForDisplay(call.text));
  return kNoRefresh;
}
