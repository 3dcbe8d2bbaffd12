// The FTG tag functions, ids 7121 to 7139: what the controller reaches from
// an aircraft's tag. Each takes the selected aircraft, finds its FTG airport,
// moves the aircraft menu to it, gathers what the airport's FTG state and
// this scope hold of the flight, and then either refuses with the chat line
// "FTG: <callsign> - <reason>" or presses the aircraft menu's or the FTG
// list's button for it (HandleScreenCommand), so a tag function and a click
// do the same. "FTG end" asks first in a popup list, answered as 7135.
#pragma once

#include <string>

#include "platform/gdi/wintypes.h"
#include "platform/host/RevaDiridPlugIn.h"

class ScopeScreen;

inline constexpr int kFtgMenuFunction = 7121;
inline constexpr int kFtgHandoffMenuFunction = 7122;
inline constexpr int kFtgShowHideFunction = 7123;
inline constexpr int kFtgEndFunction = 7135;
inline constexpr int kFtgLastFunction = 7139;

// What the airport's FTG state and this scope hold of one flight.
struct FtgFlightFacts {
  bool active = false;
  bool requested = false;
  bool mine = true;  // no session, or one run by nobody or by this controller
  bool routeSent = false;
  bool stopped = false;
  bool handoffToMe = false;
  bool handoffToOther = false;
  bool orphan = false;
  std::string by;         // the session's controller
  std::string requester;  // who requested it ("" none)
  std::string me;         // this controller's callsign
  bool capable = false;   // the pilot's client does FTG
  bool draftExists = false;
  bool draftWaiting = false;  // the draft is only local
  bool editingThis = false;   // a route is being drawn for the flight
  bool previewHasEdges = false;
  bool networkUnavailable = false;  // the service said the airport has no published taxi network

  bool NothingGoingOn() const { return !active && !requested && !draftExists; }
};

// What a tag function comes to.
struct FtgFunctionDecision {
  enum class Kind {
    kIgnore,       // a pilot client without FTG: only the log line
    kRefuse,       // the chat line with `text` as the reason
    kOpenMenu,     // the aircraft menu opens
    kHandoffMenu,  // the menu opens with its HANDOFF TO list
    kMenuCommand,  // the menu's button `text`
    kListCommand,  // the FTG list's button `text`
    kEndPopup,     // the End popup opens
    kToggleShown,
  };
  Kind kind = Kind::kIgnore;
  std::string text;
  bool openMenuToo = false;  // a refusal after which the menu opens anyway
};

// The decision for function `id` (7121..7139) on a flight with these facts.
// Pure.
FtgFunctionDecision DecideFtgFunction(int id, const FtgFlightFacts& facts);

// The airport of the flight's FTG: the first whose state lists it, else the
// airport of its draft, else the one nearest its radar position, else its
// origin or destination when that airport is active; "" when none. Takes
// stateMutex.
std::string FindFtgAirport(const std::string& callsign, const RevaDiridPlugIn::CFlightPlan& plan,
                           const RevaDiridPlugIn::CRadarTarget& target);

// The radar screen to act on: the one last drawn in the radar window under
// the cursor, else the first screen the host holds (scope/live_screens.h);
// null when there is none. Host thread.
ScopeScreen* PickActionScreen();

// Asks every radar screen the host holds to repaint. Host thread.
void RefreshAllScreens();

// Shows "FTG: " + callsign + " - " + reason in the chat.
void RefuseFtgFunction(RevaDiridPlugIn::CPlugIn& plugin, const std::string& callsign, const std::string& reason);

// Carries out tag function `functionId` (7121..7139) for the selected
// aircraft, the tag's item at `area`; for 7135, `item` may be the End
// popup's answer. Host thread; the caller must not hold stateMutex.
void OnFtgTagFunction(RevaDiridPlugIn::CPlugIn& plugin, int functionId, const std::string& item, RECT area);
