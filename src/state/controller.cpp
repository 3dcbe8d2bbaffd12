/*
 * Turns what the host reports about the connection into the shared callsign, eligibility and
 * facility. Losing eligibility also clears the local claims and requests their release. Both
 * functions that take the host lock stateMutex, which is not recursive, so neither may call the
 * other while holding it.
 */
#include "state/controller.h"

#include <mutex>
#include <string>

#include "platform/host/RevaDiridPlugIn.h"
#include "state/claims.h"
#include "state/shared_state.h"
#include "util/log.h"
#include "util/text.h"

// Each name sits at the index of its type, so a further type needs an entry and a higher bound: 6
// gives "SWEATBOX", 7 already "unknown".
const char* ConnectionTypeName(int type) {
  static const char* const kNames[] = {"none",     "DIRECT",           "VIA_PROXY", "SIMULATOR_SERVER",
                                       "PLAYBACK", "SIMULATOR_CLIENT", "SWEATBOX"};
  return (type >= 0 && type <= 6) ? kNames[type] : "unknown";
}

bool IsEligibleConnectionType(int type) {
  return type == RevaDiridPlugIn::CONNECTION_TYPE_DIRECT || type == RevaDiridPlugIn::CONNECTION_TYPE_VIA_PROXY;
}

void RefreshOwnCallsign(RevaDiridPlugIn::CPlugIn& host) {
  const RevaDiridPlugIn::CController me = host.ControllerMyself();
  std::lock_guard<std::mutex> lock(stateMutex);
  const char* callsign = me.IsValid() ? me.GetCallsign() : nullptr;
  myCallsign = TrimBlanks(callsign ? callsign : "");
}

void WatchEligibility(RevaDiridPlugIn::CPlugIn& host, bool& wasEligible) {
  const RevaDiridPlugIn::CController me = host.ControllerMyself();
  const int type = host.GetConnectionType();
  if (type != lastConnectionType) {
    lastConnectionType = type;
    WriteLogLine(std::string("connection type = ") + ConnectionTypeName(type) + " (" + std::to_string(type) +
                 ") - " +
                 (IsEligibleConnectionType(type) ? "eligible to claim / drive bars"
                                                 : "NOT eligible (needs a DIRECT or proxy VATSIM connection)"));
  }
  const bool eligible = IsEligibleConnectionType(type) && me.IsValid() && me.IsController();
  const char* callsign = me.IsValid() ? me.GetCallsign() : nullptr;
  const int facility = me.IsValid() ? me.GetFacility() : 0;

  std::lock_guard<std::mutex> lock(stateMutex);
  // Trimmed as myCallsign is: the callsign a claim is sent with is the one
  // its owner is recorded under.
  controllerCallsign = eligible && callsign ? TrimBlanks(callsign) : "";
  controllerEligible = eligible;
  controllerFacility = eligible ? facility : 0;
  // Acts only on the step from eligible to not, so later calls while still ineligible skip it.
  // ForgetOwnClaims needs the lock taken above and leaves autoRelightDue alone, hence the separate
  // clear.
  if (wasEligible && !eligible) {
    ForgetOwnClaims();  // the menu and the bars show the claims as gone
    autoRelightDue.clear();
    int none = 0;
    // Raises the request only from 0; a value already set stays as it is.
    releaseAllRequest.compare_exchange_strong(none, 1);
    WriteLogLine("disconnected from VATSIM -> released all claims; bars no longer controllable");
  }
  wasEligible = eligible;
}
