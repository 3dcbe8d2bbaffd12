// Stopping, resuming and ending a flight's follow-the-greens route, and the
// emergency stop of every route this controller runs: what the list panel's
// S, G, x and EMER STOP buttons (and the tag functions that press them) do.
// A stop keeps the route (ftgStopSavedByKey) so that GO sends it again; each
// queues its "route" or "cancel" operation for the service worker. Refusals
// are told in ftgNotice or as the flight's note, and change nothing.
//
// Host thread; each takes stateMutex itself, so the caller must not hold it.
#pragma once

#include <string>

class ScopeScreen;

// Stops the flight's greens: keeps its route for GO and queues a stopping
// "route" operation, also at an airport without FTG state. False, with the
// refusal in ftgNotice, when another controller runs the session.
bool StopFtgRoute(const std::string& icao, const std::string& callsign);

// What a GO came to.
enum class FtgResume {
  kNothingSaved,    // no saved stop: nothing happens
  kWaitForLights,   // the airport's light status is stale: the menu says so
  kRefused,         // told in ftgNotice or the flight's note
  kAlreadyRunning,  // the service lit a route again: the saved stop goes
  kResumed,         // the saved route is queued again
};

// Sends the flight's saved stopped route again when its session is still
// this controller's, on the same network publication and runway data, and
// the light status is fresh.
FtgResume ResumeFtgRoute(ScopeScreen& screen, const std::string& icao, const std::string& callsign);

// Ends the flight's session and forgets what this scope kept of it. False,
// with the refusal in ftgNotice, when another controller runs it.
bool EndFtgSession(const std::string& icao, const std::string& callsign);

// Stops every route at the airports where this controller holds a bar or THL
// claim, each kept for GO; the number stopped (0: "nothing to stop" in
// ftgNotice).
int EmergencyStopFtg();
