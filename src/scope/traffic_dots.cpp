/*
 * Draws a small dot, ringed where its FTG state calls for it, beside the radar targets that have
 * FTG status or a client pilot. DrawTrafficDots first collects the callsigns on the radar, then
 * copies what it needs from the shared state in one hold of stateMutex, and walks the radar again
 * using those copies alone. BuildTrafficDotStatus and HandoffsOfferedTo reduce the per-airport
 * states to tables by callsign, and ChooseTrafficDotLook turns one aircraft's entries into a fill
 * and a ring. Dots that may open the menu are also registered as screen objects.
 */
#include "scope/traffic_dots.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "config/settings.h"
#include "platform/gdi/gdi.h"
#include "platform/host/RevaDiridPlugIn.h"
#include "scope/ftg_overlay.h"
#include "scope/scope_marks.h"
#include "scope/scope_screen.h"
#include "scope/screen_copies.h"
#include "scope/screen_hooks.h"
#include "scope/screen_object_types.h"
#include "state/geometry.h"
#include "state/shared_state.h"
#include "state/taxi_network.h"
#include "util/loaded_plugin.h"

namespace {

constexpr int kDotFastKnots = 180;            // at this speed or more only FTG aircraft keep a dot
constexpr double kNearAirportM = 15000.0;  // a client pilot's dot is clickable this near an airport

// What the dots are drawn from, taken in one hold of stateMutex.
struct TrafficDotInputs {
  bool shown = false;
  std::unordered_set<std::string> clients;
  TrafficDotStatus ftg;
  std::unordered_set<std::string> handoffsToMe;
  std::string me;
  std::vector<AirportReference> references;  // only when a client pilot may need them
  std::unordered_set<std::string> noNetwork;  // airports whose network is known to be missing
};

// The callsigns of the aircraft on the radar. Without stateMutex.
std::unordered_set<std::string> RadarCallsigns(RevaDiridPlugIn::CPlugIn* plugin) {
  std::unordered_set<std::string> callsigns;
  if (!plugin) return callsigns;
  for (RevaDiridPlugIn::CRadarTarget target = plugin->RadarTargetSelectFirst(); target.IsValid();
       target = plugin->RadarTargetSelectNext(target)) {
    const char* name = target.GetCallsign();
    if (name && *name) callsigns.insert(name);
  }
  return callsigns;
}

// Copies the inputs, the FTG status of the aircraft on the radar only; an
// active airport whose network was never fetched is asked for on the way,
// whether the dots are shown or not. Takes stateMutex.
TrafficDotInputs CopyTrafficDotInputs(const std::unordered_set<std::string>& onRadar) {
  TrafficDotInputs in;
  std::lock_guard<std::mutex> lock(stateMutex);
  for (const std::string& airport : activeAirports) {
    if (!taxiNetworks.count(airport)) ftgRequestedKeys.insert(airport);
  }
  in.shown = showVrnTags;
  in.ftg = BuildTrafficDotStatus(ftgStateByAirport, &onRadar);
  // Stops before the larger copies when there is nothing to draw; DrawTrafficDots repeats this
  // test on the copies and returns as well.
  if (!in.shown || (pilotClientCallsigns.empty() && in.ftg.status.empty())) return in;
  in.clients = pilotClientCallsigns;
  in.me = myCallsign;
  in.handoffsToMe = HandoffsOfferedTo(ftgStateByAirport, myCallsign, &onRadar);
  if (!in.clients.empty()) {
    in.references = CollectAirportReferencePoints();
    for (const auto& [icao, network] : taxiNetworks) {
      // Only a network that was fetched and found unavailable is listed. An airport with no entry
      // yet is left out, so its client pilots stay clickable meanwhile.
      if (!network.available) in.noNetwork.insert(icao);
    }
  }
  return in;
}

POINT DotPixelOf(ScopeScreen& screen, const RevaDiridPlugIn::CPosition& position) {
  return screen.ConvertCoordFromPositionToPixel(position);
}

// A client pilot without FTG status may open the menu only near an airport
// whose network is not known to be missing.
bool NearAirportWithNetwork(const TrafficDotInputs& in, const RevaDiridPlugIn::CPosition& at) {
  // An empty name means no reference point within 15 km. The network test then applies to the one
  // airport returned, not to others in range.
  const std::string airport = NearestNamedPoint(at.m_Latitude, at.m_Longitude, in.references, kNearAirportM);
  return !airport.empty() && !in.noNetwork.count(airport);
}

// The ring's pen, made for this draw and freed by the caller.
HPEN MakeRingPen(const TrafficDotRing& ring) {
  if (ring.kind == TrafficDotRing::kSolid) return CreatePen(PS_SOLID, ring.width, ring.colour);
  const LOGBRUSH brush{BS_SOLID, ring.colour, 0};
  // CreatePen draws dashes only at a width of 1, so a wider dashed ring needs a geometric pen.
  // Flat caps keep the dashes from growing into the gaps between them.
  return ExtCreatePen(PS_GEOMETRIC | PS_DASH | PS_ENDCAP_FLAT, static_cast<DWORD>(ring.width), &brush, 0, nullptr);
}

}  // namespace

TrafficDotStatus BuildTrafficDotStatus(const std::unordered_map<std::string, FtgServerState>& states,
                                       const std::unordered_set<std::string>* onRadar) {
  TrafficDotStatus tables;
  const auto wanted = [onRadar](const std::string& callsign) { return !onRadar || onRadar->count(callsign) > 0; };
  for (const auto& [icao, state] : states) {
    for (const std::string& callsign : state.requests) {
      if (!wanted(callsign)) continue;
      int& status = tables.status[callsign];
      // Active outranks requested whatever order the airports come in: a callsign requested at one
      // airport and active at another ends at 2, and the later request cannot replace the
      // session's owner.
      if (status == 2) continue;
      status = 1;
      const auto by = state.reqBy.find(callsign);
      if (by != state.reqBy.end() && !by->second.empty()) tables.owner[callsign] = by->second;
    }
    for (const std::string& callsign : state.active) {
      if (!wanted(callsign)) continue;
      tables.status[callsign] = 2;
      const auto session = state.sessions.find(callsign);
      if (session != state.sessions.end() && !session->second.by.empty()) tables.owner[callsign] = session->second.by;
    }
  }
  return tables;
}

std::unordered_set<std::string> HandoffsOfferedTo(const std::unordered_map<std::string, FtgServerState>& states,
                                                  const std::string& me,
                                                  const std::unordered_set<std::string>* onRadar) {
  std::unordered_set<std::string> offered;
  // Without this an empty `me` would match every session whose `ho` is empty, and so report
  // handoffs nobody offered.
  if (me.empty()) return offered;
  for (const auto& [icao, state] : states) {
    if (!onRadar) {
      for (const auto& [callsign, session] : state.sessions) {
        if (session.ho == me) offered.insert(callsign);
      }
      continue;
    }
    // Looks up each radar callsign instead of walking the sessions; the set merges a callsign
    // found at several airports.
    for (const std::string& callsign : *onRadar) {
      const auto session = state.sessions.find(callsign);
      if (session != state.sessions.end() && session->second.ho == me) offered.insert(callsign);
    }
  }
  return offered;
}

TrafficDotLook ChooseTrafficDotLook(int status, const std::string& owner, const std::string& me, bool handoffToMe,
                                    bool draft, const TrafficDotColours& colours) {
  TrafficDotLook look;
  // A handoff outranks a draft, and a draft outranks the active colour, which also fills dots
  // without FTG status.
  look.fill = handoffToMe ? colours.handoff : draft ? colours.draft : colours.active;
  if (status == 0 && !handoffToMe) return look;
  // An unknown owner does not count as another controller, so its ring stays solid.
  const bool other = status > 0 && !owner.empty() && owner != me;
  const COLORREF stateColour = status == 2 ? colours.active : kDotRequestRing;
  // Status 2 owned by "A" while `me` is "B" gives a dashed ring, 2 wide, in the active colour; if
  // the same aircraft is offered to "B", the ring is solid, 3 wide, in the handoff colour.
  if (other && !handoffToMe) look.ring = {TrafficDotRing::kDashed, 2, stateColour};
  else if (handoffToMe) look.ring = {TrafficDotRing::kSolid, 3, colours.handoff};
  else look.ring = {TrafficDotRing::kSolid, 2, stateColour};
  return look;
}

void DrawTrafficDots(ScopeScreen& screen, HDC dc) {
  RevaDiridPlugIn::CPlugIn* plugin = LoadedPlugIn();
  // Hidden dots need no walk of the radar.
  const TrafficDotInputs in =
      CopyTrafficDotInputs(showVrnTags ? RadarCallsigns(plugin) : std::unordered_set<std::string>{});
  if (!in.shown || (in.clients.empty() && in.ftg.status.empty())) return;
  // Tested only after the copy, because CopyTrafficDotInputs also queues the network requests,
  // which must happen without a plugin too.
  if (!plugin) return;

  const FtgDotFlights flights = screenHooks.ftgDotFlights ? screenHooks.ftgDotFlights() : FtgDotFlights{};
  const bool previewOnly = ftgPreviewShown || ftgRouteBuildMode;
  // Loaded once, so that all dots of this draw share the same colours.
  const TrafficDotColours colours{ftgColActive.load(), ftgColDraft.load(), ftgColHandoff.load()};

  // These two handles are what the device context held on entry. The selections inside the loop
  // discard their return values, so the restore at the end depends on them.
  HGDIOBJ oldBrush = SelectObject(dc, GetSolidBrush(screen, colours.active));
  HGDIOBJ oldPen = SelectObject(dc, GetStockObject(NULL_PEN));
  for (RevaDiridPlugIn::CRadarTarget target = plugin->RadarTargetSelectFirst(); target.IsValid();
       target = plugin->RadarTargetSelectNext(target)) {
    const char* name = target.GetCallsign();
    const std::string callsign = name ? name : "";
    if (callsign.empty()) continue;
    const auto status = in.ftg.status.find(callsign);
    const int ftgStatus = status == in.ftg.status.end() ? 0 : status->second;
    if (ftgStatus == 0 && !in.clients.count(callsign)) continue;
    if (previewOnly && callsign != flights.previewCallsign) continue;
    const RevaDiridPlugIn::CRadarTargetPositionData position = target.GetPosition();
    if (!position.IsValid()) continue;
    // At 180 knots a client pilot without FTG status loses the dot; at 179 it is kept.
    if (position.GetReportedGS() >= kDotFastKnots && ftgStatus == 0) continue;

    const RevaDiridPlugIn::CPosition at = position.GetPosition();
    const POINT p = DotPixelOf(screen, at);
    const auto owner = in.ftg.owner.find(callsign);
    const bool handoffToMe = in.handoffsToMe.count(callsign) > 0;
    const TrafficDotLook look = ChooseTrafficDotLook(
        ftgStatus, owner == in.ftg.owner.end() ? std::string() : owner->second, in.me, handoffToMe,
        flights.drafts.count(callsign) > 0, colours);

    SelectObject(dc, GetSolidBrush(screen, look.fill));
    SelectObject(dc, GetStockObject(NULL_PEN));
    // Dot, ring and click area share one centre, 7 px right of and 7 px above the target: for a
    // target at (100, 200) that is (107, 193), with boxes 6, 10 and 16 px wide.
    Ellipse(dc, p.x + 4, p.y - 10, p.x + 10, p.y - 4);
    if (look.ring.kind != TrafficDotRing::kNone) {
      HPEN pen = MakeRingPen(look.ring);
      SelectObject(dc, pen);
      SelectObject(dc, GetStockObject(NULL_BRUSH));
      Ellipse(dc, p.x + 2, p.y - 12, p.x + 12, p.y - 2);
      // The ring's pen has to leave the device context before it is deleted.
      SelectObject(dc, GetStockObject(NULL_PEN));
      DeleteObject(pen);
    }
    // FTG status or a handoff settles this first, so the airport search runs only for client
    // pilots with neither.
    if (!screen.overlayOnly && (ftgStatus > 0 || handoffToMe || NearAirportWithNetwork(in, at)))
      screen.RegisterScreenObject(kTrafficDot, callsign, RECT{p.x - 1, p.y - 15, p.x + 15, p.y + 1}, false);
  }
  // Puts the caller's pen and brush back, so none of the dot brushes stays selected after the
  // draw.
  SelectObject(dc, oldPen);
  SelectObject(dc, oldBrush);
}
