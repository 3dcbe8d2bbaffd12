#include "ftg/views/list_panel.h"

#include <algorithm>

#include "ftg/views/aircraft_menu.h"

namespace {

std::string Status(const FtgServerState& state, const FtgSession& session, const std::string& callsign,
                   const std::string& me) {
  if (session.disc) return "DISC";
  if (!session.stop.empty()) return session.stop == "offrte" ? "OFF RTE" : "STOP";
  if (session.orphan) return "ADOPT?";
  if (!session.ho.empty()) return session.ho == me ? "HANDOFF?" : "HO->" + session.ho.substr(0, 10);
  if (!session.by.empty() && session.by != me) return session.by.substr(0, 9);
  const auto route = state.routes.find(callsign);
  if (route != state.routes.end() && !route->second.empty()) return "SENT";
  return "Accepted";
}

}  // namespace

std::vector<FtgPanelRow> CollectFtgPanelRows(const FtgPanelSources& in) {
  std::vector<FtgPanelRow> rows;
  std::unordered_set<std::string> seen;
  const auto text = [&](const std::string& icao, const std::vector<std::int32_t>& edges) {
    return in.routeText ? in.routeText(icao, edges) : std::string("-");
  };
  for (const auto& [icao, state] : in.states) {
    for (const std::string& callsign : state.active) {
      if (!seen.insert(callsign).second) continue;
      FtgPanelRow row{callsign, icao};
      row.group = 0;
      row.listed = true;
      const auto found = state.sessions.find(callsign);
      const FtgSession session = found == state.sessions.end() ? FtgSession{} : found->second;
      row.status = Status(state, session, callsign, in.me);
      row.by = session.by;
      row.ho = session.ho;
      row.stop = session.stop;
      row.disc = session.disc;
      row.orphan = session.orphan;
      if (const auto route = state.routes.find(callsign); route != state.routes.end()) {
        row.route = text(icao, route->second);
      } else if (const auto stop = in.stops.find(icao + "|" + callsign); stop != in.stops.end()) {
        row.route = text(icao, stop->second);
      } else {
        row.route = "-";
      }
      rows.push_back(std::move(row));
    }
    for (const std::string& callsign : state.requests) {
      if (!seen.insert(callsign).second) continue;
      FtgPanelRow row{callsign, icao, "Pending", "-"};
      row.group = 1;
      row.listed = true;
      rows.push_back(std::move(row));
    }
    for (const std::string& callsign : state.declined) {
      if (!seen.insert(callsign).second) continue;
      FtgPanelRow row{callsign, icao, "REJECTED", "-"};
      row.group = 1;
      row.listed = true;
      row.rejected = true;
      rows.push_back(std::move(row));
    }
  }
  for (const auto& [key, edges] : in.drafts) {
    const std::size_t bar = key.find('|');
    if (bar == std::string::npos) continue;
    const std::string callsign = key.substr(bar + 1);
    if (!seen.insert(callsign).second) continue;
    FtgPanelRow row{callsign, key.substr(0, bar), "Draft", text(key.substr(0, bar), edges)};
    row.group = 1;
    row.draft = true;
    rows.push_back(std::move(row));
  }
  for (const std::string& callsign : in.pilots) {
    if (seen.count(callsign) || !in.capable.count(callsign)) continue;
    if (!in.nearbyTraffic || !in.nearbyTraffic(callsign)) continue;
    seen.insert(callsign);
    FtgPanelRow row{callsign, "", "-", "-"};
    rows.push_back(std::move(row));
  }
  return rows;
}

bool KeepRowWhenMineOnly(const FtgPanelRow& row, const std::unordered_map<std::string, FtgServerState>& states,
                         const std::string& me) {
  if (row.draft) return true;
  if (me.empty()) return false;
  if (row.by == me || row.ho == me) return true;
  const auto state = states.find(row.icao);
  if (state == states.end()) return false;
  const auto by = state->second.reqBy.find(row.callsign);
  return by != state->second.reqBy.end() && by->second == me;
}

void SortFtgPanelRows(std::vector<FtgPanelRow>& rows) {
  std::sort(rows.begin(), rows.end(), [](const FtgPanelRow& a, const FtgPanelRow& b) {
    return a.group != b.group ? a.group < b.group : a.callsign < b.callsign;
  });
}

PanelRowsView ViewPanelRows(std::size_t count, std::int32_t& scroll) {
  const auto last = static_cast<std::int32_t>(count > kPanelRowsShown ? count - kPanelRowsShown : 0);
  scroll = std::clamp(scroll, 0, last);
  return {static_cast<std::size_t>(scroll), std::min(count, kPanelRowsShown)};
}

std::string ListRouteText(const TaxiNetwork* network, const std::vector<std::int32_t>& edges) {
  const std::string names = ScreenRouteNames(network, edges, 8, 28);
  return names.empty() ? "-" : names;
}

std::string CutRouteText(const std::string& text) { return text.size() > 28 ? text.substr(0, 26) + ".." : text; }
