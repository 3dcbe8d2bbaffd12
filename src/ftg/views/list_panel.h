// The FTG list panel: a movable window listing every flight this scope can do
// follow-the-greens with (sessions, pending or declined requests, this
// scope's drafts, other FTG-capable pilots near an airport), one row each
// with its status, controller and route and buttons to show, stop, resume
// and end it; its top bar holds the emergency stop and the FTG settings.
// DrawFtgListPanel (ftg_view.h) draws it from copies, by the pure pieces
// below: the rows of the states' lists are kept from draw to draw until
// the screen's copy of the states changes, the few others are built fresh.
// Host thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "state/ftg_state.h"
#include "state/taxi_network.h"

inline constexpr std::size_t kPanelRowsShown = 10;

// One row of the list.
struct FtgPanelRow {
  std::string callsign;
  std::string icao;  // empty for other traffic
  std::string status;
  std::string route;
  std::string by;
  std::string ho;
  std::string stop;
  int group = 2;          // 0 active session, 1 request or draft, 2 other traffic
  bool listed = false;    // from the state's "active", "requests" or "declined"
  bool disc = false;
  bool orphan = false;
  bool rejected = false;
  bool draft = false;
};

// What the rows are built from: copies of the shared tables, this scope's
// drafts and saved stops, and how the route texts are read.
struct FtgPanelSources {
  std::unordered_map<std::string, FtgServerState> states;
  std::unordered_set<std::string> pilots;   // pilotClientCallsigns
  std::unordered_set<std::string> capable;  // ftgCapableCallsigns
  std::string me;
  // Flight key -> edges of the draft / the saved stop.
  std::unordered_map<std::string, std::vector<std::int32_t>> drafts;
  std::unordered_map<std::string, std::vector<std::int32_t>> stops;
  // The route text of an airport's edges (ListRouteText).
  std::function<std::string(const std::string& icao, const std::vector<std::int32_t>& edges)> routeText;
  // Whether an FTG-capable pilot not listed otherwise is shown: on radar,
  // at most 180 kt, near an airport.
  std::function<bool(const std::string& callsign)> nearbyTraffic;
};

// The rows: the sessions, then the requests and refusals of each airport,
// then the drafts, then the other traffic; each callsign once, the first
// row made for it winning. Not yet filtered or sorted, and without their
// route texts: only the rows shown need one (FtgPanelRouteText). The rows
// of the states' lists (CollectListedPanelRows) followed by the others
// (CollectUnlistedPanelRows).
std::vector<FtgPanelRow> CollectFtgPanelRows(const FtgPanelSources& sources);

// The rows of the states' lists: per airport its sessions, then its
// requests and refusals; each callsign once. `listed` gets every callsign.
std::vector<FtgPanelRow> CollectListedPanelRows(const std::unordered_map<std::string, FtgServerState>& states,
                                                const std::string& me, std::unordered_set<std::string>& listed);

// The rows of the drafts, then of the other traffic, for the callsigns not
// `listed` by the states; each callsign once.
std::vector<FtgPanelRow> CollectUnlistedPanelRows(const FtgPanelSources& sources,
                                                  const std::unordered_set<std::string>& listed);

// The route text of a collected row: a session's route as the state holds
// it, else its saved stop's; a draft's edges; "-" for every other row.
std::string FtgPanelRouteText(const FtgPanelSources& sources, const FtgPanelRow& row);

// With "Mine only": drafts, rows this controller runs or is offered, and
// requests it made stay.
bool KeepRowWhenMineOnly(const FtgPanelRow& row, const std::unordered_map<std::string, FtgServerState>& states,
                         const std::string& me);

// The part of `count` rows shown from `scroll`, which is kept within the
// list: first and number shown.
struct PanelRowsView {
  std::size_t first = 0;
  std::size_t shown = 0;
};
PanelRowsView ViewPanelRows(std::size_t count, std::int32_t& scroll);

// By group, then callsign: the panel's order.
bool PanelRowBefore(const FtgPanelRow& a, const FtgPanelRow& b);

// The rows of the view as the panel's order puts `sorted` (in that order
// already) and `others` (in none) together, no callsign being in both: the
// others are moved out, the sorted rows copied. A panel shows ten rows of
// thousands: only the others, which are few, are sorted.
std::vector<FtgPanelRow> TakeShownPanelRows(const std::vector<FtgPanelRow>& sorted,
                                            std::vector<FtgPanelRow>& others, const PanelRowsView& view);
// The same for rows in no order.
std::vector<FtgPanelRow> TakeShownPanelRows(std::vector<FtgPanelRow>& rows, const PanelRowsView& view);

// The rows of the states' lists as the panel keeps them from draw to draw:
// in the panel's order, with "Mine only" applied, made again only when what
// they come from changed (the screen's state copy, by its revision; this
// controller; "Mine only"). Thousands of unchanged sessions then cost a
// draw nothing.
struct ListedPanelRows {
  bool made = false;
  std::uint64_t revision = 0;
  std::string me;
  bool mineOnly = false;
  std::vector<FtgPanelRow> rows;
  std::unordered_set<std::string> callsigns;  // every callsign listed, "Mine only" or not
};
void KeepListedPanelRows(ListedPanelRows& kept, const std::unordered_map<std::string, FtgServerState>& states,
                         std::uint64_t revision, const std::string& me, bool mineOnly);

// The route's distinct taxiway names on `network` in order, joined by one
// blank, until 8 names or 28 characters; "-" when none.
std::string ListRouteText(const TaxiNetwork* network, const std::vector<std::int32_t>& edges);

// The route column's text: longer than 28 characters gives the first 26
// and "..".
std::string CutRouteText(const std::string& text);
