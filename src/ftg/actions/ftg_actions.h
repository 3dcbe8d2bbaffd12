// The follow-the-greens actions of the aircraft menu's flight (the popup
// function 7105 with the action's text): request and withdraw, start a route
// to a point or node by node, modify a sent route, confirm and send the
// preview (parked as a draft while the pilot has not accepted), discard,
// clear, and the draft's own edit, clear and confirm. What goes to the
// service is an FtgOp in ftgOutbox; what stays is the flight's draft, edit
// vias and remembered standard route. Refusals are the flight's note,
// ftgNotice, or for a request a chat line.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "ftg/session/ftg_records.h"
#include "platform/host/RevaDiridPlugIn.h"
#include "state/taxi_network.h"

inline constexpr int kFtgActionFunction = 7105;

inline constexpr const char* kActionRequest = "Request FTG";
inline constexpr const char* kActionCancel = "Cancel FTG";
inline constexpr const char* kActionCancelRequest = "Cancel FTG request";
inline constexpr const char* kActionRouteTo = "Route to... (click destination)";
inline constexpr const char* kActionStep = "Route node by node (click nodes)";
inline constexpr const char* kActionModify = "Modify route (click segments)";
inline constexpr const char* kActionConfirm = "Confirm route";
inline constexpr const char* kActionDiscard = "Discard changes";
inline constexpr const char* kActionClear = "Clear route";
inline constexpr const char* kActionDraftEdit = "Edit draft route";
inline constexpr const char* kActionDraftClear = "Clear draft route";
inline constexpr const char* kActionDraftConfirm = "Confirm draft route";

// Flight key -> the nodes through which an edit of the flight's route is
// rebuilt node by node. Host thread only.
extern std::unordered_map<std::string, std::vector<std::string>> ftgEditVias;

// Carries out the action named `text` on the aircraft menu's flight. Host
// thread; the caller must not hold stateMutex.
void RunFtgAction(RevaDiridPlugIn::CPlugIn& plugin, const std::string& text);

// True when the draft's route op is queued (a send id) and did not come back
// failed. Pure.
bool IsDraftSendPending(const FtgDraft& draft);

// The vias, one per edge, through which the route `edges` is rebuilt node by
// node on `network`; empty when an edge or a via is not on the network. Pure.
std::vector<std::string> RebuildEditVias(const TaxiNetwork& network, const std::vector<std::int32_t>& edges);

// Where the greens end on the route when the mark at `along` metres, `offset`
// metres off it, still sits on a route `length` metres long; -1 when the
// mark is too near either end or off the route. Pure.
double GreensEndOnRoute(double along, double offset, double length);
