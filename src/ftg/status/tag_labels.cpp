/*
 * Turns the service's FTG state and this scope's own tables into one label per callsign.
 * UpdateFtgStatusLabels copies the shared state under stateMutex, refreshing the tag checks and
 * edge names in the same locked block, then builds the labels unlocked and swaps the finished
 * table in. BuildFtgStatusLabels goes from the service's flights to local drafts and then the
 * edited flight, and an earlier label is not replaced. Route texts are remembered between calls by
 * FtgRouteTexts, which relies on edgeNamesVersion to notice changed taxiway names.
 */
#include "ftg/status/tag_labels.h"

#include <algorithm>
#include <mutex>

#include "ftg/builder/route_builder_state.h"
#include "ftg/session/ftg_radar.h"
#include "ftg/session/rolling_window.h"
#include "ftg/session/upkeep.h"
#include "platform/gdi/wintypes.h"
#include "scope/ftg_overlay.h"
#include "state/shared_state.h"
#include "state/taxi_network.h"
#include "util/log.h"

std::unordered_map<std::string, FtgStatusLabel> ftgStatusLabels;
std::unordered_map<std::string, std::int32_t> ftgTagChecks;

namespace {

constexpr std::size_t kRouteTextMax = 15;
constexpr std::size_t kAtcNameMax = 7;

constexpr COLORREF kRed = RGB(230, 60, 60);
constexpr COLORREF kAmber = RGB(230, 170, 40);
constexpr COLORREF kGreen = RGB(60, 200, 90);
constexpr COLORREF kBlue = RGB(90, 140, 255);
constexpr COLORREF kEditCyan = RGB(80, 200, 220);
constexpr COLORREF kHandoffMagenta = RGB(220, 70, 220);
constexpr COLORREF kHandoffBlink = RGB(238, 240, 243);
constexpr COLORREF kAtEndOrange = RGB(255, 140, 0);

FtgStatusLabel Label(const std::string& text, COLORREF colour, const std::string& icao) {
  FtgStatusLabel label;
  label.text = text;
  label.colour = colour;
  label.applyColour = true;
  label.airport = icao;
  return label;
}

// The result points into the caller's table and holds only while that entry stays. A missing table
// counts as one without the key.
const FtgDraft* DraftOf(const FtgLabelInputs& in, const std::string& key) {
  if (!in.drafts) return nullptr;
  const auto draft = in.drafts->find(key);
  return draft == in.drafts->end() ? nullptr : &draft->second;
}

const FtgStopSaved* StopOf(const FtgLabelInputs& in, const std::string& key) {
  if (!in.stops) return nullptr;
  const auto stop = in.stops->find(key);
  return stop == in.stops->end() ? nullptr : &stop->second;
}

// The status of an active flight, by the first row of the precedence that
// holds.
FtgStatusLabel ActiveStatus(const FtgLabelInputs& in, const std::string& icao, const FtgLabelFlight& flight,
                            const std::string& key) {
  const FtgSession& s = flight.session;
  if (s.disc) return Label("DISC", kRed, icao);
  // The exact value "stop" has to be tested first, because any other non-empty stop reads as
  // OFFRTE.
  if (s.stop == "stop") return Label("STOP", kRed, icao);
  if (!s.stop.empty()) return Label("OFFRTE", kRed, icao);
  if (s.orphan) return Label("ADOPT?", kAmber, icao);
  // The test for an empty ho matters when myCallsign is empty too: the two would match and every
  // such flight would blink HO?.
  if (!s.ho.empty() && s.ho == in.myCallsign) {
    FtgStatusLabel label = Label("HO?", kHandoffMagenta, icao);
    label.blinks = true;
    label.blinkColour = kHandoffBlink;
    return label;
  }
  // A handoff to this controller has returned above, so this one goes to somebody else: ho
  // "EDDF_GND" shows "HO>GND".
  if (!s.ho.empty()) return Label("HO>" + ShortAtcName(s.ho, kAtcNameMax), kAmber, icao);
  // Past this row the flight has no owner or is this controller's own, so the rows below, such as
  // EDIT and SEND?, are not shown for a flight held by another.
  if (!s.by.empty() && s.by != in.myCallsign) {
    std::string owner(1, '@');  // appended, not "@" + ...: GCC 12 warns falsely on that in Release
    owner += ShortAtcName(s.by, kAtcNameMax);
    FtgStatusLabel label = Label(owner, 0, icao);
    // The colour 0 passed above is only a filler; clearing applyColour marks it as not to be used.
    label.applyColour = false;
    return label;
  }
  if (in.editing.editing && in.editing.callsign == flight.callsign && in.editing.icao == icao) {
    return Label("EDIT", kEditCyan, icao);
  }
  if (in.offNetwork && in.offNetwork->count(key)) return Label("OFFNET", kAmber, icao);
  if (in.atEndSince) {
    const auto since = in.atEndSince->find(key);
    // A start time of 0 or less counts as not at the end. The difference makes sense only if
    // atEndSince holds times of the same clock as `now`.
    if (since != in.atEndSince->end() && since->second > 0.0 &&
        in.now - since->second >= kFtgAtEndShownAfterSeconds) {
      FtgStatusLabel label = Label("AT END", kAtEndOrange, icao);
      label.blinks = true;
      label.blinkColour = kGreen;
      return label;
    }
  }
  // Without a route from the service, an unsent draft asks to be sent, and otherwise the flight is
  // merely accepted. The draft's age is judged by wallClock, not by `now`.
  if (flight.route.empty()) {
    const FtgDraft* draft = DraftOf(in, key);
    return Label(draft && IsDraftUnsent(*draft, in.wallClock) ? "SEND?" : "ACC", kGreen, icao);
  }
  return Label("SENT", kGreen, icao);
}

}  // namespace

// Only the first "_" splits: "LANGEN_EAST_CTR" with a maximum of 7 becomes "EAST_CTR" and is then
// cut to "EAST_CT".
std::string ShortAtcName(const std::string& callsign, std::size_t maxLength) {
  const size_t bar = callsign.find('_');
  std::string name = bar == std::string::npos ? callsign : callsign.substr(bar + 1);
  if (name.size() > maxLength) name.resize(maxLength);
  return name;
}

// Ids without a name are passed over, and a name is dropped wherever it comes again, not just next
// to itself: A, A, B, A gives "A B". ALPHA, BRAVO, CHARLIE grows to 19 characters, ends the loop
// and is cut to "ALPHA BRAVO CHA".
std::string BuildFtgRouteText(const AirportEdgeNames& names, const std::string& icao,
                              const std::vector<std::int32_t>& edges) {
  const auto airport = names.find(icao);
  if (airport == names.end()) return {};
  std::string text;
  // Pointers into `names` spare copying the strings. A linear search is enough, since the loop
  // ends at 15 characters, which eight one-letter names with their blanks already reach.
  std::vector<const std::string*> seen;
  for (std::int32_t id : edges) {
    const auto name = airport->second.find(id);
    if (name == airport->second.end()) continue;
    const std::string& taxiway = name->second;
    if (std::any_of(seen.begin(), seen.end(), [&taxiway](const std::string* s) { return *s == taxiway; })) continue;
    seen.push_back(&taxiway);
    if (!text.empty()) text += ' ';
    text += taxiway;
    if (text.size() >= kRouteTextMax) break;
  }
  if (text.size() > kRouteTextMax) text.resize(kRouteTextMax);
  return text;
}

// The text is worked out again when the edges or the names version differ from those remembered.
// `icao` is not compared, so the key must already imply the airport. The returned reference lasts
// until the entry is rebuilt or EndPass drops it.
const std::string& FtgRouteTexts::Of(const std::string& key, const std::string& icao,
                                     const std::vector<std::int32_t>& edges, std::uint64_t namesVersion) {
  Entry& entry = memory_[key];
  entry.pass = pass_;
  // A new entry has no edges and version 0, so it passes as current only for an empty route at
  // version 0, whose text is empty anyway.
  if (entry.namesVersion != namesVersion || entry.edges != edges) {
    entry.edges = edges;
    entry.namesVersion = namesVersion;
    entry.text = BuildFtgRouteText(names_, icao, edges);
  }
  return entry.text;
}

// Each lookup stamps its entry with the running pass, so an older stamp means nobody asked this
// time. Without this the memory would keep growing with flights that are gone.
void FtgRouteTexts::EndPass() {
  std::erase_if(memory_, [this](const auto& entry) { return entry.second.pass != pass_; });
}

std::unordered_map<std::string, FtgStatusLabel> BuildFtgStatusLabels(const FtgLabelInputs& in,
                                                                     FtgRouteTexts& texts,
                                                                     std::uint64_t namesVersion) {
  std::unordered_map<std::string, FtgStatusLabel> labels;
  texts.StartPass();
  // label.airport must be set before this is called, as it selects the name table. The kind is
  // appended to the flight key, as in "EDDF|DLH1232" for a draft of DLH123, which keeps the texts
  // of different kinds apart.
  const auto routeText = [&](FtgStatusLabel& label, const std::string& key, char kind, std::int32_t routeKind,
                             const std::vector<std::int32_t>& edges) {
    std::string memoKey = key;
    memoKey += kind;
    label.route = texts.Of(memoKey, label.airport, edges, namesVersion);
    label.routeKind = routeKind;
  };
  for (const FtgLabelAirport& airport : in.airports) {
    const std::string& icao = airport.icao;
    for (const FtgLabelFlight& flight : airport.active) {
      if (labels.count(flight.callsign)) continue;
      const std::string key = icao + "|" + flight.callsign;
      FtgStatusLabel label = ActiveStatus(in, icao, flight, key);
      // What the service holds comes first, then the route saved at a stop, then a local draft;
      // routeKind tells them apart as 1, 3 and 2.
      if (!flight.route.empty()) {
        routeText(label, key, '1', 1, flight.route);
      } else if (const FtgStopSaved* stop = StopOf(in, key)) {
        routeText(label, key, '3', 3, stop->edges);
      } else if (const FtgDraft* draft = DraftOf(in, key)) {
        routeText(label, key, '2', 2, draft->edges);
      }
      labels.emplace(flight.callsign, std::move(label));
    }
    for (const auto& [callsign, requester] : airport.requests) {
      if (labels.count(callsign)) continue;
      const std::string key = icao + "|" + callsign;
      // An unknown requester is shown like one's own request, as plain "REQ"; another controller's
      // adds the short name, such as "REQ@GND".
      const bool byOther = !requester.empty() && requester != in.myCallsign;
      FtgStatusLabel label = Label(byOther ? "REQ@" + ShortAtcName(requester, kAtcNameMax) : "REQ", kAmber, icao);
      if (const FtgDraft* draft = DraftOf(in, key)) routeText(label, key, '2', 2, draft->edges);
      labels.emplace(callsign, std::move(label));
    }
    for (const std::string& callsign : airport.declined) {
      // Declined comes last within an airport, so a callsign that is also active or requested
      // there keeps that label.
      if (!labels.count(callsign)) labels.emplace(callsign, Label("REJ", kRed, icao));
    }
  }
  // Only drafts of flights not labelled so far get here; for the others the draft was already
  // considered above.
  if (in.drafts) {
    for (const auto& [key, draft] : *in.drafts) {
      const size_t bar = key.find('|');
      if (bar == std::string::npos) continue;
      const std::string callsign = key.substr(bar + 1);
      if (labels.count(callsign)) continue;
      FtgStatusLabel label = Label("DRAFT", kBlue, key.substr(0, bar));
      routeText(label, key, '2', 2, draft.edges);
      labels.emplace(callsign, std::move(label));
    }
  }
  // This covers a flight that has nothing but the editing; an active one gets its EDIT in
  // ActiveStatus. No route text is set.
  if (in.editing.editing && !in.editing.callsign.empty() && !labels.count(in.editing.callsign)) {
    labels.emplace(in.editing.callsign, Label("EDIT", kEditCyan, in.editing.icao));
  }
  // This must follow the last lookup: ending the pass before the drafts' loop would drop their
  // texts and rebuild them on every call.
  texts.EndPass();
  return labels;
}

namespace {

// Per airport, the edge names of the network last seen, and what it was.
struct HeldNames {
  std::string pubRev;
  std::int64_t receivedAt = 0;
};
// routeTexts keeps a reference to this table, so it has to be declared first and is changed in
// place. It holds copies of the names, so label building needs no access to taxiNetworks.
AirportEdgeNames edgeNames;
std::unordered_map<std::string, HeldNames> edgeNamesOf;
std::uint64_t edgeNamesVersion = 0;
FtgRouteTexts routeTexts(edgeNames);

// Brings the edge names up to date with the networks of the airports with
// FTG state. Caller holds stateMutex.
void RefreshEdgeNames() {
  bool changed = false;
  // Names go when the airport has lost either its FTG state or its network. edgeNames is erased
  // first because it->first is gone once the iterator's entry is erased.
  for (auto it = edgeNamesOf.begin(); it != edgeNamesOf.end();) {
    if (ftgStateByAirport.count(it->first) && taxiNetworks.count(it->first)) {
      ++it;
      continue;
    }
    edgeNames.erase(it->first);
    it = edgeNamesOf.erase(it);
    changed = true;
  }
  for (const auto& entry : ftgStateByAirport) {
    const auto network = taxiNetworks.find(entry.first);
    if (network == taxiNetworks.end()) continue;
    HeldNames& held = edgeNamesOf[entry.first];
    // Looking up `held` creates a blank record for a new airport. The count test gets its names
    // built even if the network's pubRev is empty and its receivedAt is 0, which would equal the
    // blank record.
    if (held.pubRev == network->second.pubRev && held.receivedAt == network->second.receivedAt &&
        edgeNames.count(entry.first)) {
      continue;
    }
    held = {network->second.pubRev, network->second.receivedAt};
    EdgeNames& names = edgeNames[entry.first];
    names.clear();
    for (const TaxiEdge& edge : network->second.edges) {
      // Unnamed edges get no entry, which is how BuildFtgRouteText comes to pass over them.
      if (!edge.name.empty()) names[edge.id] = edge.name;
    }
    changed = true;
  }
  // One step covers any number of changed airports. The version is shared, so every remembered
  // route text is worked out again at its next lookup.
  if (changed) ++edgeNamesVersion;
}

// The tag checks, rebuilt only when the roster changed. Caller holds
// stateMutex.
bool checksBuilt = false;
// The revision counts only with checksBuilt set; otherwise a roster still at revision 0 would look
// done before the first build.
std::uint64_t checksRevision = 0;

void RefreshTagChecks() {
  if (checksBuilt && checksRevision == pilotRosterRevision) return;
  checksBuilt = true;
  checksRevision = pilotRosterRevision;
  std::unordered_map<std::string, std::int32_t> checks;
  checks.reserve(pilotClientCallsigns.size());
  // The value is 2 for a callsign also in ftgCapableCallsigns and 1 for the rest. A change to
  // either set shows up only once pilotRosterRevision moves.
  for (const std::string& callsign : pilotClientCallsigns) checks[callsign] = ftgCapableCallsigns.count(callsign) ? 2 : 1;
  ftgTagChecks.swap(checks);
}

}  // namespace

void UpdateFtgStatusLabels(RevaDiridPlugIn::CPlugIn& plugin) {
  const FtgSplitTimer timer(ftgTickSplit.labelsNs);
  // The host asks for the tags of the aircraft on its radar. With more
  // flights in the service's state than is cheap to label on every call,
  // only those on the radar are labelled.
  std::size_t listed = 0;
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    // A callsign in more than one list is counted each time; the sum only chooses the mode.
    for (const auto& [icao, state] : ftgStateByAirport)
      listed += state.active.size() + state.requests.size() + state.declined.size();
  }
  const bool onlyOnRadar = listed > kFtgAskEachUpTo;
  // The radar is read between the two locked blocks, with the mutex free. The state may change
  // meanwhile, so the second block reads it afresh and takes nothing but the mode from the count.
  const std::unordered_map<std::string, LatLon> radar =
      onlyOnRadar ? FtgRadarPositions(plugin) : std::unordered_map<std::string, LatLon>{};
  const auto wanted = [&](const std::string& callsign) { return !onlyOnRadar || radar.count(callsign) > 0; };
  FtgLabelInputs inputs;
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    RefreshTagChecks();
    RefreshEdgeNames();
    inputs.myCallsign = myCallsign;
    inputs.airports.reserve(ftgStateByAirport.size());
    for (const auto& [icao, state] : ftgStateByAirport) {
      FtgLabelAirport airport;
      airport.icao = icao;
      airport.active.reserve(onlyOnRadar ? 0 : state.active.size());
      for (const std::string& callsign : state.active) {
        if (!wanted(callsign)) continue;
        FtgLabelFlight flight;
        flight.callsign = callsign;
        // An active flight without a session is still listed, with a default session.
        if (const auto session = state.sessions.find(callsign); session != state.sessions.end()) {
          flight.session = session->second;
        }
        if (const auto route = state.routes.find(callsign); route != state.routes.end()) flight.route = route->second;
        airport.active.push_back(std::move(flight));
      }
      for (const std::string& callsign : state.requests) {
        if (!wanted(callsign)) continue;
        const auto requester = state.reqBy.find(callsign);
        airport.requests.emplace_back(callsign, requester == state.reqBy.end() ? std::string() : requester->second);
      }
      for (const std::string& callsign : state.declined) {
        if (wanted(callsign)) airport.declined.push_back(callsign);
      }
      inputs.airports.push_back(std::move(airport));
    }
  }
  // These tables are passed by pointer, not copied, so they must stay unchanged until the build
  // returns.
  inputs.drafts = &ftgDrafts;
  inputs.stops = &ftgStopSavedByKey;
  inputs.atEndSince = &ftgAtEndSince;
  inputs.offNetwork = &ftgWindowOffNetwork;
  inputs.editing = {ftgPreviewShown || ftgRouteBuildMode, ftgPreviewCallsign, ftgPreviewIcao};
  inputs.now = NowSeconds();
  inputs.wallClock = WallClockSeconds();
  std::unordered_map<std::string, FtgStatusLabel> labels = BuildFtgStatusLabels(inputs, routeTexts, edgeNamesVersion);
  ftgStatusLabels.swap(labels);
}

// The version moves on instead of returning to 0, because routeTexts keeps its memory here: a
// version number used again could match an old entry and bring back a text made from the cleared
// names.
void ResetFtgStatusLabelMemory() {
  edgeNames.clear();
  edgeNamesOf.clear();
  ++edgeNamesVersion;
  checksBuilt = false;
  ftgStatusLabels.clear();
  ftgTagChecks.clear();
}
