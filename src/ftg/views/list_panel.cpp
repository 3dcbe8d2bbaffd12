/*
 * Builds, filters and orders the flight list's rows as plain data, taking no lock and drawing
 * nothing. Rows from the server states are collected first and their callsigns recorded, so that
 * drafts and other traffic collected afterwards can skip them. The state rows are cached in sorted
 * order, and the other rows are merged into that order only for the places in view. Route texts
 * come last, one row at a time, through the callback in the sources.
 */
#include "ftg/views/list_panel.h"

#include <algorithm>
#include <iterator>
#include <numeric>
#include <unordered_set>

#include "ftg/views/aircraft_menu.h"

namespace {

// The order of the tests is the precedence: a session with disc set reads DISC even if it is also
// stopped, and a stop hides a handoff. Another controller's name is shown only when none of these
// apply, and the route decides between SENT and Accepted last.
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
  std::unordered_set<std::string> listed;
  std::vector<FtgPanelRow> rows = CollectListedPanelRows(in.states, in.me, listed);
  std::vector<FtgPanelRow> others = CollectUnlistedPanelRows(in, listed);
  rows.insert(rows.end(), std::make_move_iterator(others.begin()), std::make_move_iterator(others.end()));
  return rows;
}

std::vector<FtgPanelRow> CollectListedPanelRows(const std::unordered_map<std::string, FtgServerState>& states,
                                                const std::string& me, std::unordered_set<std::string>& listed) {
  std::vector<FtgPanelRow> rows;
  listed.clear();
  std::size_t count = 0;
  // An upper bound, since a callsign found in several lists gets one row; it only spares the set
  // and the vector from growing.
  for (const auto& [icao, state] : states) count += state.active.size() + state.requests.size() + state.declined.size();
  listed.reserve(count);
  rows.reserve(count);
  // Stands in for an active callsign without a session entry, so that it still gets a row.
  static const FtgSession kNoSession;
  for (const auto& [icao, state] : states) {
    for (const std::string& callsign : state.active) {
      // Within one airport an active entry beats a request, and a request beats a refusal. Between
      // airports the one the map yields first wins, and that order is not fixed.
      if (!listed.insert(callsign).second) continue;
      FtgPanelRow row{callsign, icao};
      row.group = 0;
      row.listed = true;
      const auto found = state.sessions.find(callsign);
      const FtgSession& session = found == state.sessions.end() ? kNoSession : found->second;
      row.status = Status(state, session, callsign, me);
      row.by = session.by;
      row.ho = session.ho;
      row.stop = session.stop;
      row.disc = session.disc;
      row.orphan = session.orphan;
      rows.push_back(std::move(row));
    }
    for (const std::string& callsign : state.requests) {
      if (!listed.insert(callsign).second) continue;
      FtgPanelRow row{callsign, icao, "Pending", "-"};
      row.group = 1;
      row.listed = true;
      rows.push_back(std::move(row));
    }
    for (const std::string& callsign : state.declined) {
      if (!listed.insert(callsign).second) continue;
      FtgPanelRow row{callsign, icao, "REJECTED", "-"};
      row.group = 1;
      row.listed = true;
      row.rejected = true;
      rows.push_back(std::move(row));
    }
  }
  return rows;
}

std::vector<FtgPanelRow> CollectUnlistedPanelRows(const FtgPanelSources& in,
                                                  const std::unordered_set<std::string>& listed) {
  std::vector<FtgPanelRow> rows;
  std::unordered_set<std::string> seen;  // made here
  for (const auto& [key, edges] : in.drafts) {
    const std::size_t bar = key.find('|');
    if (bar == std::string::npos) continue;
    std::string callsign = key.substr(bar + 1);
    // The set takes its own copy of the callsign here, before the row below moves it away. A
    // flight drafted at two airports keeps only the first key met.
    if (listed.count(callsign) || !seen.insert(callsign).second) continue;
    FtgPanelRow row{std::move(callsign), key.substr(0, bar), "Draft"};
    row.group = 1;
    row.draft = true;
    rows.push_back(std::move(row));
  }
  for (const std::string& callsign : in.pilots) {
    // The set lookups come before the callback because the callback may have to query the radar
    // target. Without a callback no such rows are made.
    if (listed.count(callsign) || seen.count(callsign) || !in.capable.count(callsign)) continue;
    if (!in.nearbyTraffic || !in.nearbyTraffic(callsign)) continue;
    seen.insert(callsign);
    FtgPanelRow row{callsign, "", "-", "-"};
    rows.push_back(std::move(row));
  }
  return rows;
}

std::string FtgPanelRouteText(const FtgPanelSources& in, const FtgPanelRow& row) {
  const auto text = [&](const std::vector<std::int32_t>& edges) {
    return in.routeText ? in.routeText(row.icao, edges) : std::string("-");
  };
  const std::string key = row.icao + "|" + row.callsign;
  if (row.draft) {
    const auto draft = in.drafts.find(key);
    return draft == in.drafts.end() ? "-" : text(draft->second);
  }
  if (row.group != 0) return "-";
  // A route entry in the state wins even when its edge list is empty; the saved stop is read only
  // when the state has no entry for the callsign.
  if (const auto state = in.states.find(row.icao); state != in.states.end()) {
    if (const auto route = state->second.routes.find(row.callsign); route != state->second.routes.end())
      return text(route->second);
  }
  const auto stop = in.stops.find(key);
  return stop == in.stops.end() ? "-" : text(stop->second);
}

bool KeepRowWhenMineOnly(const FtgPanelRow& row, const std::unordered_map<std::string, FtgServerState>& states,
                         const std::string& me) {
  if (row.draft) return true;
  // Without this test an empty `me` would equal the empty `by` of every unowned row and let them
  // all through.
  if (me.empty()) return false;
  if (row.by == me || row.ho == me) return true;
  const auto state = states.find(row.icao);
  if (state == states.end()) return false;
  const auto by = state->second.reqBy.find(row.callsign);
  return by != state->second.reqBy.end() && by->second == me;
}

PanelRowsView ViewPanelRows(std::size_t count, std::int32_t& scroll) {
  // The comparison keeps the unsigned subtraction from wrapping on short lists. With 25 rows the
  // last start is 15, so a scroll of 20 is set back to 15 and rows 15 to 24 are shown; with 7 rows
  // the scroll becomes 0.
  const auto last = static_cast<std::int32_t>(count > kPanelRowsShown ? count - kPanelRowsShown : 0);
  scroll = std::clamp(scroll, 0, last);
  return {static_cast<std::size_t>(scroll), std::min(count, kPanelRowsShown)};
}

bool PanelRowBefore(const FtgPanelRow& a, const FtgPanelRow& b) {
  return a.group != b.group ? a.group < b.group : a.callsign < b.callsign;
}

std::vector<FtgPanelRow> TakeShownPanelRows(const std::vector<FtgPanelRow>& sorted,
                                            std::vector<FtgPanelRow>& others, const PanelRowsView& view) {
  std::vector<FtgPanelRow> shown;
  // A view reaching past both lists gives no rows, which also keeps the merge below from indexing
  // beyond either one.
  if (view.shown == 0 || view.first + view.shown > sorted.size() + others.size()) return shown;
  std::sort(others.begin(), others.end(), PanelRowBefore);
  // The k-th other row takes place k + the number of sorted rows before it;
  // every other place is the next sorted row's. Each callsign is listed
  // once, so the order is total.
  std::vector<std::size_t> placeOf(others.size());
  for (std::size_t k = 0; k < others.size(); ++k) {
    // The binary search relies on `sorted` already being in PanelRowBefore order.
    const auto at = std::lower_bound(sorted.begin(), sorted.end(), others[k], PanelRowBefore);
    placeOf[k] = static_cast<std::size_t>(at - sorted.begin()) + k;
  }
  // With A, C, E sorted and B, D as the others, B and D take places 1 and 3. A view starting at
  // place 2 passes over B, so k is 1 and the next sorted row is 2 - 1 = 1, which is C.
  std::size_t k = 0;
  while (k < others.size() && placeOf[k] < view.first) ++k;
  std::size_t next = view.first - k;
  shown.reserve(view.shown);
  for (std::size_t place = view.first; place < view.first + view.shown; ++place) {
    if (k < others.size() && placeOf[k] == place) {
      shown.push_back(std::move(others[k++]));
    } else {
      // Copied because the caller's sorted rows are a cache that later draws read again.
      shown.push_back(sorted[next++]);
    }
  }
  return shown;
}

// With an empty sorted list every place falls to `rows`, which is sorted as a whole and loses the
// rows shown.
std::vector<FtgPanelRow> TakeShownPanelRows(std::vector<FtgPanelRow>& rows, const PanelRowsView& view) {
  return TakeShownPanelRows({}, rows, view);
}

void KeepListedPanelRows(ListedPanelRows& kept, const std::unordered_map<std::string, FtgServerState>& states,
                         std::uint64_t revision, const std::string& me, bool mineOnly) {
  // The revision stands for the contents of `states`, which are not compared: a change without a
  // new revision leaves the old rows in place.
  if (kept.made && kept.revision == revision && kept.me == me && kept.mineOnly == mineOnly) return;
  // The callsigns are recorded before the filter runs, so a session hidden by "Mine only" does not
  // come back as a draft or other traffic.
  std::vector<FtgPanelRow> rows = CollectListedPanelRows(states, me, kept.callsigns);
  if (mineOnly) std::erase_if(rows, [&](const FtgPanelRow& row) { return !KeepRowWhenMineOnly(row, states, me); });
  // Thousands of rows of seven texts each: their places are sorted, and
  // each row moved once.
  std::vector<std::uint32_t> order(rows.size());
  // Only the indexes move during the sort, because the comparison reads the rows through them; the
  // rows must stay put until the loop below.
  std::iota(order.begin(), order.end(), std::uint32_t{0});
  std::sort(order.begin(), order.end(),
            [&rows](std::uint32_t a, std::uint32_t b) { return PanelRowBefore(rows[a], rows[b]); });
  kept.rows.clear();
  kept.rows.reserve(rows.size());
  for (const std::uint32_t at : order) kept.rows.push_back(std::move(rows[at]));
  kept.made = true;
  kept.revision = revision;
  kept.me = me;
  kept.mineOnly = mineOnly;
}

std::string ListRouteText(const TaxiNetwork* network, const std::vector<std::int32_t>& edges) {
  const std::string names = ScreenRouteNames(network, edges, 8, 28);
  return names.empty() ? "-" : names;
}

// A text of 29 characters becomes 26 plus the two dots, so the result never exceeds 28.
std::string CutRouteText(const std::string& text) { return text.size() > 28 ? text.substr(0, 26) + ".." : text; }
