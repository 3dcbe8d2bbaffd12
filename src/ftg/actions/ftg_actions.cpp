/*
 * Carries out the route and session commands for the aircraft menu's flight, working on the shared
 * preview globals, the per-flight drafts and the outbox. RunFtgAction copies the flight and the
 * standard route being built, resets the builder, then picks the handler. A confirmed preview
 * becomes a parked draft while the flight is not active, or a queued route operation once it is.
 * Confirming a parked draft loads it back into the preview and goes through the same confirm.
 * stateMutex is not recursive, so a helper that locks it must be called without it.
 */
#include "ftg/actions/ftg_actions.h"

#include <algorithm>
#include <mutex>
#include <optional>
#include <unordered_map>

#include "ftg/builder/open_menu_and_pick_join.h"
#include "ftg/builder/route_builder_state.h"
#include "ftg/builder/route_runway_check.h"
#include "ftg/session/ftg_notes.h"
#include "ftg/session/light_status_check.h"
#include "ftg/session/route_starts.h"
#include "ftg/session/send_ids.h"
#include "ftg/session/upkeep.h"
#include "scope/ftg_overlay.h"
#include "state/ftg_outbox.h"
#include "state/ftg_state_apply.h"
#include "state/ftg_words.h"
#include "state/geometry.h"
#include "state/shared_state.h"
#include "util/log.h"
#include "util/product.h"

// The nodes a flight's route was drawn through, by Subject::Key. ModifyRoute reopens the
// node-by-node editor from them.
std::unordered_map<std::string, std::vector<std::string>> ftgEditVias;

namespace {

// The flight the action is for: the aircraft menu's, copied, since an action
// may move the menu on.
struct Subject {
  std::string icao;
  std::string callsign;
  // Airport ABCD and callsign XY12 give "ABCD|XY12", so one callsign at two airports has separate
  // entries.
  std::string Key() const { return icao + "|" + callsign; }
};

// The route builder stops building: no node picks, no editable preview.
void StopBuilding() {
  // The previewed flight, its publication revision and the greens-end mark stay; callers that want
  // them gone clear them as well.
  ftgPreviewShown = false;
  ftgRouteBuildMode = false;
  ftgStepMode = false;
  ftgStepNodes.clear();
  ClearPreviewRoute();
}

// No greens-end mark and nothing to restore. Takes stateMutex.
void DropGreensEnd() {
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    // A negative distance means no mark, so the old point and bearing may stay behind it.
    ftgGreensEnd.along = -1.0;
  }
  ftgEndMarkRestore = false;
}

// Drops the preview, the publication it was drawn on and its end mark. The flight's draft, stored
// vias and sent route are not touched.
void DiscardChanges() {
  StopBuilding();
  ftgPreviewPubRev.clear();
  DropGreensEnd();
}

// The service's route of the flight and the network's publication, read
// under stateMutex (held by the caller).
const std::vector<std::int32_t>* ServiceRoute(const Subject& s) {
  // The result points into the shared map, so it may be used only while the caller keeps the lock.
  const auto state = ftgStateByAirport.find(s.icao);
  if (state == ftgStateByAirport.end()) return nullptr;
  const auto route = state->second.routes.find(s.callsign);
  return route == state->second.routes.end() ? nullptr : &route->second;
}
std::string NetworkPubRev(const std::string& icao) {
  const auto network = taxiNetworks.find(icao);
  return network == taxiNetworks.end() ? std::string() : network->second.pubRev;
}

// True when the airport's network was published anew since the preview was
// drawn on it. Takes stateMutex.
bool NetworkRepublished(const std::string& icao) {
  std::lock_guard<std::mutex> lock(stateMutex);
  const std::string now = NetworkPubRev(icao);
  // An unknown revision on either side counts as unchanged, so a preview with no recorded
  // publication is not refused here.
  return !ftgPreviewPubRev.empty() && !now.empty() && now != ftgPreviewPubRev;
}

const TaxiEdge* FindEdge(const std::unordered_map<std::int32_t, const TaxiEdge*>& byId, std::int32_t id) {
  const auto edge = byId.find(id);
  return edge == byId.end() ? nullptr : edge->second;
}

// A node that is not on the edge gives edge.a, so test with IsEndOf first.
std::string ChooseEdgeEnd(const TaxiEdge& edge, const std::string& node) { return node == edge.a ? edge.b : edge.a; }
bool IsEndOf(const TaxiEdge& edge, const std::string& node) { return edge.a == node || edge.b == node; }

// The standard route being assembled for the flight, as EDIT reopens it.
std::optional<FtgRememberedRoute> SnapshotStdRoute(const Subject& s) {
  const FtgRouteBuildState& b = ftgRouteBuild;
  // The builder's state is shared, so it must have a route and belong to this very flight;
  // otherwise EDIT would remember another flight's choice.
  if (b.routeId < 0 || b.icao != s.icao || b.callsign != s.callsign || s.callsign.empty()) return std::nullopt;
  FtgRememberedRoute r;
  r.stdIndex = b.routeId;
  r.runwayRevision = b.runwayRevision;
  r.vias = b.routeVias;
  if (b.endChosen && b.ChosenHold()) r.endHold = b.ChosenHold()->barId;
  if (JoinCandidatePicked()) {
    const FtgJoinRoute& join = joinCandidates[static_cast<std::size_t>(joinPicked)];
    r.joinLabel = join.label;
    r.edges = join.edges;
    r.joinStartNode = join.startNode;
  }
  return r;
}

// The draft's end mark as the preview's, and back.
void EndMarkInto(FtgDraft& draft) {
  // Takes stateMutex. A negative endM carries "no mark" into the draft and back.
  std::lock_guard<std::mutex> lock(stateMutex);
  draft.endM = ftgGreensEnd.along;
  draft.endMarkLat = ftgGreensEnd.point.lat;
  draft.endMarkLon = ftgGreensEnd.point.lon;
  draft.endMarkBearing = ftgGreensEnd.bearing;
}
void EndMarkFrom(const FtgDraft& draft) {
  std::lock_guard<std::mutex> lock(stateMutex);
  ftgGreensEnd = FtgGreensEnd{draft.endM, LatLon{draft.endMarkLat, draft.endMarkLon}, draft.endMarkBearing};
}

void RequestFtg(RevaDiridPlugIn::CPlugIn& plugin, const Subject& s) {
  std::lock_guard<std::mutex> lock(stateMutex);
  // The check and the queueing share one lock, so the callsign cannot leave the capable set
  // between them.
  if (ftgCapableCallsigns.count(s.callsign)) {
    FtgOp op;
    op.kind = "request";
    op.icao = s.icao;
    op.callsign = s.callsign;
    ftgOutbox.push_back(std::move(op));
    ftgRequestedKeys.insert(s.icao);
    return;
  }
  // Told while the lock is held: the host shows it at once and calls nothing back.
  const std::string text = "FTG: " + s.callsign + " - pilot's client cannot do FTG here";
  plugin.DisplayUserMessage(pluginName, "", text.c_str(), true, true, false, false, false);
}

void CancelFtg(const Subject& s) {
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    // Shown ended from now on, not stopped by a stop taken before.
    FtgOp op;
    op.kind = "cancel";
    op.icao = s.icao;
    op.callsign = s.callsign;
    QueueFtgOp(std::move(op));
  }
  const std::string key = s.Key();
  ftgEditVias.erase(key);
  ftgRememberedRoutes.erase(key);
  ftgStopSavedByKey.erase(key);
  ftgDrafts.erase(key);
  // This set goes by callsign alone, unlike the maps around it.
  ftgShownRoutes.erase(s.callsign);
  ftgAtEndSince.erase(key);
  ClearFtgNote(s.icao, s.callsign);
  // A preview of another callsign is left alone, so ending this session does not lose that edit.
  if (ftgPreviewCallsign == s.callsign) {
    ftgPreviewCallsign.clear();
    ftgPreviewIcao.clear();
    StopBuilding();
    ftgPreviewPubRev.clear();
    DropGreensEnd();
  }
}

// "Route to..." and "Route node by node": the next node clicks build the route.
void StartDrawing(const Subject& s, bool nodeByNode) {
  ftgPreviewCallsign = s.callsign;
  ftgPreviewIcao = s.icao;
  // Must come before the flags below are set, since it clears them.
  StopBuilding();
  ftgRouteBuildMode = true;
  if (nodeByNode) {
    ftgStepMode = true;
    ftgPreviewShown = true;
    ftgPreviewPubRev.clear();
  }
  DropGreensEnd();
  std::lock_guard<std::mutex> lock(stateMutex);
  ftgRequestedKeys.insert(s.icao);
}

// The preview shows the service's route of the flight. Caller holds stateMutex.
void LoadServiceRouteLocked(const Subject& s) {
  const std::vector<std::int32_t>* route = ServiceRoute(s);
  // Without a service route the preview is emptied, so it cannot go on showing edges from an
  // earlier flight.
  if (route) SetPreviewRoute(*route);
  else ClearPreviewRoute();
  // Ties the preview to the publication its edge ids come from; ConfirmRoute refuses it if the
  // network has been published anew by then.
  ftgPreviewPubRev = NetworkPubRev(s.icao);
  ftgRequestedKeys.insert(s.icao);
}

// The node-by-node editor on the sent route through `vias`.
void OpenViaEditor(const Subject& s, const std::vector<std::string>& vias, bool changed) {
  ftgPreviewCallsign = s.callsign;
  ftgPreviewIcao = s.icao;
  StopBuilding();
  ftgRouteBuildMode = ftgStepMode = ftgPreviewShown = true;
  // Set after StopBuilding, which empties ftgStepNodes; for that reason `vias` must not refer to
  // ftgStepNodes itself.
  ftgStepNodes = vias;
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    ftgGreensEnd.along = -1.0;
    LoadServiceRouteLocked(s);
  }
  // The overlay puts the sent route's greens end back on the edit.
  ftgEndMarkRestore = true;
  // The sent edges are kept only when the runway data is unchanged and the service has a route.
  // Otherwise the vias alone remain, to rebuild the edges from.
  if (changed || ftgPreviewEdges.order.empty()) {
    ftgPreviewRunwayRevision = 0;
    ClearPreviewRoute();
    ftgStepRebuild = true;
  }
}

void ModifyRoute(const Subject& s) {
  // Also fills in the current runway revision, which is compared below with the one the route was
  // sent with.
  if (!CheckRunwayDataReady(s.icao, ftgPreviewRunwayRevision, s.callsign)) return;
  const std::string key = s.Key();
  bool sentHere = false;
  // Taken as changed until a recorded revision shows otherwise. Sent at 7 with 7 current gives
  // false; 8 current, or no record of sending, leaves it true.
  bool changed = true;
  std::vector<std::string> rebuilt;
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    const auto revision = ftgRouteRunwayRevisions.find(key);
    if (revision != ftgRouteRunwayRevisions.end() && revision->second != 0) {
      sentHere = true;
      changed = revision->second != ftgPreviewRunwayRevision;
    }
    const auto stored = ftgEditVias.find(key);
    // Stored vias win; without them the vias are worked out from the service's edges, which needs
    // the network under the same lock.
    if (stored == ftgEditVias.end() || stored->second.empty()) {
      const std::vector<std::int32_t>* route = ServiceRoute(s);
      const auto network = taxiNetworks.find(s.icao);
      if (route && !route->empty() && network != taxiNetworks.end() && network->second.available) {
        rebuilt = RebuildEditVias(network->second, *route);
        if (rebuilt.empty())
          WriteLogLine("FTG modify: via rebuild fell back to segment view for " + s.callsign + " (net/rev drift)");
      }
    }
  }
  // The editor takes stateMutex itself, so what was found under the lock is acted on after its
  // release.
  if (const auto stored = ftgEditVias.find(key); stored != ftgEditVias.end() && !stored->second.empty()) {
    OpenViaEditor(s, stored->second, changed);
    return;
  }
  if (!rebuilt.empty()) {
    ftgEditVias[key] = rebuilt;
    OpenViaEditor(s, rebuilt, changed);
    return;
  }
  // With no vias, the sent edges can still be shown if the runway data is the same. If it is not,
  // there is nothing to rebuild from and the flight gets a note.
  if (!changed) {
    // The segment view: the sent route as it stands, its segments clickable.
    ftgPreviewCallsign = s.callsign;
    ftgPreviewIcao = s.icao;
    StopBuilding();
    {
      std::lock_guard<std::mutex> lock(stateMutex);
      ftgGreensEnd.along = -1.0;
      LoadServiceRouteLocked(s);
    }
    ftgEndMarkRestore = true;
    ftgPreviewShown = true;
    return;
  }
  PostFtgNote(s.icao, s.callsign,
              sentHere ? "Runway data changed - choose a new route"
                       : "This route was not sent from this scope - choose a new route");
}

// The vias a draft or an edit keeps: the standard route's marked nodes when
// there are any, else the nodes clicked one by one.
struct DraftVias {
  std::vector<std::string> vias;
  // Becomes ftgStepMode again when the draft is edited or confirmed.
  bool drawn = false;
};
DraftVias ViasOfPreview(const std::vector<std::string>& markedNodes) {
  if (!markedNodes.empty()) return {markedNodes, true};
  return {ftgStepNodes, ftgStepMode};
}

// Sends the preview or parks it. The checks that can refuse come first, so a refusal leaves the
// remembered route, the stored vias and the draft as they were. Edges, line and vias are copied
// before StopBuilding empties the preview. A preview without edges is sent too, as a route
// operation with an empty list.
void ConfirmRoute(const Subject& s, const std::vector<std::string>& markedNodes,
                  const std::optional<FtgRememberedRoute>& snapshot) {
  if (!CheckRouteRunwayData(s.icao, ftgPreviewRunwayRevision, s.callsign)) return;
  const std::vector<std::int32_t> edges = PreviewRouteEdges(ftgPreviewEdges);
  const bool active = IsFtgFlightActive(s.icao, s.callsign);
  // Asked only of a route that goes out now; an empty one, or one about to be parked, skips it.
  if (!edges.empty() && active && !CheckLightStatusFresh(s.icao, s.callsign)) return;
  const std::string key = s.Key();
  if (!edges.empty() && NetworkRepublished(s.icao)) {
    // The edge ids belong to the network the preview was drawn on.
    DiscardChanges();
    // Locked only here because DiscardChanges takes stateMutex itself.
    std::lock_guard<std::mutex> lock(stateMutex);
    AddFtgNotice("FTG: the taxi network changed since " + s.callsign + "'s route was drawn - please re-draw the route");
    return;
  }
  // The route's line while the preview still holds where it starts: a route
  // of one edge is followed and drawn from there once it is out.
  std::vector<LatLon> line;
  {
    // The greens-end mark is measured along this same line further down, when the preview is
    // already empty.
    std::lock_guard<std::mutex> lock(stateMutex);
    const auto network = taxiNetworks.find(s.icao);
    if (network != taxiNetworks.end()) line = ChainPreviewRoute(network->second);
  }
  if (!line.empty()) RecordFtgRouteStart(key, edges, line.front());

  if (!snapshot) {
    // This route did not come from a standard one, so EDIT must not reopen an earlier choice.
    ftgRememberedRoutes.erase(key);
  } else {
    ftgRememberedRoutes[key] = *snapshot;
    WriteLogLine("ftg std sent " + s.callsign + ": route " + std::to_string(snapshot->stdIndex) +
                 " remembered for EDIT (end " + (snapshot->endHold.empty() ? "none" : snapshot->endHold) + ", " +
                 std::to_string(snapshot->vias.size()) + " drawn vias)");
  }

  const DraftVias vias = ViasOfPreview(markedNodes);
  if (!edges.empty() && !active) {
    // Parked: it goes out once the pilot accepted ("Confirm draft route").
    FtgDraft draft;
    draft.runwayRevision = ftgPreviewRunwayRevision;
    draft.edges = edges;
    // Has to be copied before DropGreensEnd below resets the mark.
    EndMarkInto(draft);
    draft.netRev = ftgPreviewPubRev;
    draft.vias = vias.vias;
    draft.viasDrawn = vias.drawn;
    draft.createdAt = WallClockSeconds();
    // No operation is queued on this path; ConfirmDraft sends the route later.
    ftgDrafts[key] = draft;
    WriteLogLine("ftg draft parked " + s.callsign + " @ " + s.icao + ": " + std::to_string(edges.size()) +
                 " edges - the pilot has not accepted yet");
    if (!vias.vias.empty()) ftgEditVias[key] = vias.vias;
    ftgShownRoutes.insert(s.callsign);
    StopBuilding();
    ftgPreviewPubRev.clear();
    DropGreensEnd();
    return;
  }

  // Zero stands for nothing to track, as IsDraftSendPending reads it, so an empty route takes no
  // number.
  const std::uint64_t sendId = edges.empty() ? 0 : NextFtgSequence();
  if (!markedNodes.empty()) {
    ftgEditVias[key] = markedNodes;
    std::string joined;
    for (const std::string& node : markedNodes) joined += (joined.empty() ? "" : " > ") + node;
    WriteLogLine("ftg std confirm " + s.callsign + ": edit vias " + joined);
  } else if (ftgStepMode && !ftgStepNodes.empty()) {
    // Saved ahead of StopBuilding, which clears the step nodes.
    ftgEditVias[key] = ftgStepNodes;
  }
  StopBuilding();
  ftgShownRoutes.insert(s.callsign);

  const auto old = ftgDrafts.find(key);
  const std::optional<FtgDraft> older = old == ftgDrafts.end() ? std::nullopt : std::optional<FtgDraft>(old->second);
  std::lock_guard<std::mutex> lock(stateMutex);
  // Still set means the sent route's mark was not put back on the edit. Clearing it keeps that
  // mark off a later preview.
  if (ftgEndMarkRestore) {
    ftgEndMarkRestore = false;
    AddFtgNotice("FTG: " + s.callsign + "'s previous greens-end mark could not be restored - sent without it");
  }
  double endM = -1.0;
  // A copy, because ftgGreensEnd is reset below while the draft still needs the point and bearing.
  const FtgGreensEnd mark = ftgGreensEnd;
  if (mark.along >= 0.0) {
    if (taxiNetworks.count(s.icao)) {
      // The mark is placed anew by its point, since an edit may have changed the distance from the
      // start. The offset begins far beyond the 40 m limit, so one left unset counts as off the
      // route.
      double offset = 1e18;
      const double along = ProjectOntoPolyline(line, mark.point, &offset, nullptr, nullptr);
      endM = GreensEndOnRoute(along, offset, RouteLengthMetres(line));
    }
    if (endM < 0.0)
      AddFtgNotice("FTG: " + s.callsign + "'s greens-end mark no longer sits on the route - sent without it");
    ftgGreensEnd.along = -1.0;
  }
  // The older route op of the flight goes unless the worker has it already.
  if (older && IsDraftSendPending(*older)) AddFtgSendId(older->sendId);
  // An empty route leaves nothing to follow. Any other stays as an accepted draft with its send
  // number, by which ClearDraft and ConfirmDraft can tell whether it is still on its way.
  if (edges.empty()) {
    ftgDrafts.erase(key);
  } else {
    FtgDraft draft;
    draft.runwayRevision = ftgPreviewRunwayRevision;
    draft.sendId = sendId;
    draft.edges = edges;
    draft.endM = endM;
    draft.endMarkLat = mark.point.lat;
    draft.endMarkLon = mark.point.lon;
    draft.endMarkBearing = mark.bearing;
    draft.netRev = ftgPreviewPubRev;
    draft.vias = vias.vias;
    draft.viasDrawn = vias.drawn;
    draft.createdAt = WallClockSeconds();
    draft.accepted = true;
    ftgDrafts[key] = std::move(draft);
  }
  // These were recorded against the previous route and would otherwise be carried over to the new
  // one.
  ftgWindowTables.windowSent.erase(key);
  ftgWindowTables.windowSentBar.erase(key);
  ftgAtEndSince.erase(key);
  FtgOp op;
  op.kind = "route";
  op.icao = s.icao;
  op.callsign = s.callsign;
  op.edges = edges;
  op.end = endM;
  op.runwayRev = ftgPreviewRunwayRevision;
  op.sendId = sendId;
  // Edge ids belong to one publication, so its revision travels with them.
  op.rev = ftgPreviewPubRev;
  QueueFtgOp(std::move(op));
  // Cleared last, since the draft and the operation both copy it above.
  ftgPreviewPubRev.clear();
}

// Takes back the sent route without queueing a cancel. Unlike CancelFtg it leaves the draft and an
// open preview alone.
void ClearRoute(const Subject& s) {
  const std::string key = s.Key();
  ftgEditVias.erase(key);
  ftgRememberedRoutes.erase(key);
  ftgStopSavedByKey.erase(key);
  ftgShownRoutes.erase(s.callsign);
  ftgAtEndSince.erase(key);
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    // Shown cleared from now on, not stopped by a stop taken before.
    FtgOp op;
    // The edge list stays empty, which makes this route operation a clear.
    op.kind = "route";
    op.icao = s.icao;
    op.callsign = s.callsign;
    op.rev = NetworkPubRev(s.icao);
    QueueFtgOp(std::move(op));
  }
  ClearFtgNote(s.icao, s.callsign);
}

void EditDraft(const Subject& s) {
  const auto found = ftgDrafts.find(s.Key());
  if (found == ftgDrafts.end()) return;
  const FtgDraft draft = found->second;
  std::uint64_t revision = 0;
  if (!CheckRunwayDataReady(s.icao, revision, s.callsign)) return;
  // Drawn at revision 7 with 8 current, the draft is stale. Without vias there is nothing to
  // rebuild it from, so the edit is refused with a note.
  const bool stale = revision != draft.runwayRevision;
  if (stale && draft.vias.empty()) {
    PostFtgNote(s.icao, s.callsign, "Runway data changed - choose a new route");
    return;
  }
  ftgPreviewRunwayRevision = stale ? 0 : revision;
  ftgPreviewCallsign = s.callsign;
  ftgPreviewIcao = s.icao;
  ftgRouteBuildMode = ftgPreviewShown = true;
  ftgStepMode = draft.viasDrawn;
  ftgStepNodes = draft.vias;
  SetPreviewRoute(draft.edges);
  EndMarkFrom(draft);
  // The mark now comes from the draft, so the sent route's mark must not be put over it.
  ftgEndMarkRestore = false;
  std::lock_guard<std::mutex> lock(stateMutex);
  const std::string pubRev = NetworkPubRev(s.icao);
  const bool hasNetwork = taxiNetworks.count(s.icao) > 0;
  // With no network loaded the draft's own revision stands, so a different publication arriving
  // later is still noticed at confirm.
  ftgPreviewPubRev = hasNetwork ? pubRev : draft.netRev;
  // Either change makes the stored edges unfit, so they are emptied; ftgStepNodes still holds the
  // draft's vias for the rebuild.
  if ((ftgStepMode && stale) || (hasNetwork && pubRev != draft.netRev)) {
    ClearPreviewRoute();
    ftgStepRebuild = true;
  }
  ftgRequestedKeys.insert(s.icao);
}

void ClearDraft(const Subject& s) {
  const std::string key = s.Key();
  const auto found = ftgDrafts.find(key);
  // A draft whose send is pending must be withdrawn before it may be forgotten.
  if (found != ftgDrafts.end() && IsDraftSendPending(found->second)) {
    bool withdrawn = false;
    {
      std::lock_guard<std::mutex> lock(stateMutex);
      withdrawn = AddFtgSendId(found->second.sendId);
    }
    if (!withdrawn) {
      // Too late to withdraw: the draft stays, marked as on its way, since erasing it would hide a
      // route that is still going out.
      found->second.onItsWay = true;
      SetFtgNote(s.icao, s.callsign, kFtgOnItsWayNote, 0);
      return;
    }
  }
  ftgDrafts.erase(key);
  ftgEditVias.erase(key);
  ftgRememberedRoutes.erase(key);
  ftgShownRoutes.erase(s.callsign);
  if (ftgPreviewCallsign == s.callsign) DiscardChanges();
}

void ConfirmDraft(RevaDiridPlugIn::CPlugIn& plugin, const Subject& s) {
  const std::string key = s.Key();
  const auto found = ftgDrafts.find(key);
  if (found == ftgDrafts.end()) return;
  bool taken = false;
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    taken = found->second.sendId != 0 && IsFtgSendIdListed(found->second.sendId);
  }
  if (taken) {
    // The send was already taken, so a second confirm marks the draft instead of sending the route
    // twice.
    found->second.onItsWay = true;
    SetFtgNote(s.icao, s.callsign, kFtgOnItsWayNote, 0);
    return;
  }
  if (!CheckLightStatusFresh(s.icao, s.callsign)) return;
  const FtgDraft draft = found->second;
  if (!CheckRouteRunwayData(s.icao, draft.runwayRevision, s.callsign)) return;
  // The nested confirm reads the revision from this global, not from the draft.
  ftgPreviewRunwayRevision = draft.runwayRevision;
  std::string pubRev;
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    pubRev = NetworkPubRev(s.icao);
  }
  // An unknown revision on either side passes. Draft "r4" against network "r5" does not, and the
  // draft is dropped below.
  if (draft.netRev.empty() || pubRev.empty() || pubRev == draft.netRev) {
    ftgPreviewCallsign = s.callsign;
    ftgPreviewIcao = s.icao;
    SetPreviewRoute(draft.edges);
    ftgStepMode = draft.viasDrawn;
    ftgStepNodes = draft.vias;
    EndMarkFrom(draft);
    ftgPreviewPubRev = pubRev.empty() ? draft.netRev : pubRev;
    ftgPreviewShown = true;
    // The nested confirm finds no standard route being built; what EDIT
    // reopens stays as it was remembered when the draft was parked.
    const auto remembered = ftgRememberedRoutes.find(key);
    const std::optional<FtgRememberedRoute> kept =
        remembered == ftgRememberedRoutes.end() ? std::nullopt : std::optional<FtgRememberedRoute>(remembered->second);
    // This reads the flight from the panel again and locks stateMutex on its way, so the panel
    // must still be on this flight and no lock may be held here.
    RunFtgAction(plugin, kActionConfirm);
    if (kept) ftgRememberedRoutes[key] = *kept;
    return;
  }
  std::lock_guard<std::mutex> lock(stateMutex);
  // A send still waiting is withdrawn first, or the outdated edges could go out after the draft is
  // gone.
  if (IsDraftSendPending(draft)) AddFtgSendId(draft.sendId);
  ftgDrafts.erase(key);
  AddFtgNotice("FTG: the taxi network changed since " + s.callsign + "'s draft was staged - please re-draw the route");
}

}  // namespace

// Zero means the draft was not sent; a failed send has nothing left to withdraw.
bool IsDraftSendPending(const FtgDraft& draft) { return draft.sendId != 0 && !draft.sendFailed; }

double GreensEndOnRoute(double along, double offset, double length) {
  // On a 200 m route, a mark 120 m along and 10 m aside gives 120. One 3 m along, 198 m along or
  // 45 m aside gives -1, no mark.
  return along >= 5.0 && offset <= 40.0 && along < length - 2.0 ? along : -1.0;
}

// Gives the node reached at the end of each edge, without the starting node: edges A-B, B-C, C-D
// give B, C, D. An unknown edge or node gives an empty list, and ModifyRoute then does without
// vias.
std::vector<std::string> RebuildEditVias(const TaxiNetwork& network, const std::vector<std::int32_t>& edges) {
  std::unordered_map<std::int32_t, const TaxiEdge*> byId;
  // The map points into network.edges, so the network must not change during the call; ModifyRoute
  // holds stateMutex for it.
  for (const TaxiEdge& edge : network.edges) byId.emplace(edge.id, &edge);
  std::vector<std::string> vias;
  for (std::size_t i = 0; i < edges.size(); ++i) {
    const TaxiEdge* edge = FindEdge(byId, edges[i]);
    if (!edge) return {};
    // Each earlier pass pushed a node or returned, so back() is valid once i is above 0.
    if (i > 0 && edge->a == vias.back()) {
      vias.push_back(edge->b);
    } else if (i > 0 && edge->b == vias.back()) {
      vias.push_back(edge->a);
    } else {
      // Which way the edge is run shows at the edge after it.
      const TaxiEdge* next = i + 1 < edges.size() ? FindEdge(byId, edges[i + 1]) : nullptr;
      // The next edge does not touch a, so this one is run towards b. A last edge with no link to
      // the node before it also ends at b.
      if (!next || !IsEndOf(*next, edge->a)) {
        vias.push_back(edge->b);
      } else if (!IsEndOf(*next, edge->b)) {
        vias.push_back(edge->a);
      } else {
        // Both edges join the same two nodes, so the third decides. A-B, A-B, B-C needs the second
        // to end at B, so the first ends at A: A, B, C. With A-C third the result is B, A, C.
        const std::string far = ChooseEdgeEnd(*next, edge->a);
        const TaxiEdge* after = i + 2 < edges.size() ? FindEdge(byId, edges[i + 2]) : nullptr;
        vias.push_back(after && IsEndOf(*after, far) ? edge->a : edge->b);
      }
    }
    // Gives up rather than hand the editor a node the network does not have.
    if (!network.nodes.count(vias.back())) return {};
  }
  return vias;
}

void RunFtgAction(RevaDiridPlugIn::CPlugIn& plugin, const std::string& text) {
  // Every action ends the standard route being assembled; a confirm keeps
  // what EDIT needs to reopen it.
  const std::vector<std::string> markedNodes = ftgRouteBuild.markedNodes;
  const Subject s{ftgPanelIcao, ftgPanelCallsign};
  // Marked nodes, flight and snapshot must all be read before the two resets below, which wipe
  // what they are taken from.
  const std::optional<FtgRememberedRoute> snapshot = SnapshotStdRoute(s);
  ClearJoinCandidates();
  ResetRouteBuild();
  // Checked after the resets, so the build ends even when the menu has no flight.
  if (s.icao.empty() || s.callsign.empty()) return;

  // Text that matches none of these does nothing beyond the resets above.
  if (text == kActionRequest) RequestFtg(plugin, s);
  else if (text == kActionCancel || text == kActionCancelRequest) CancelFtg(s);
  else if (text == kActionRouteTo) StartDrawing(s, false);
  else if (text == kActionStep) StartDrawing(s, true);
  else if (text == kActionModify) ModifyRoute(s);
  else if (text == kActionConfirm) ConfirmRoute(s, markedNodes, snapshot);
  else if (text == kActionDiscard) DiscardChanges();
  else if (text == kActionClear) ClearRoute(s);
  else if (text == kActionDraftEdit) EditDraft(s);
  else if (text == kActionDraftClear) ClearDraft(s);
  else if (text == kActionDraftConfirm) ConfirmDraft(plugin, s);
}
