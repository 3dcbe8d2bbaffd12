// What a status that showed a bar command of this scope landing late leaves
// for the install of that status (unanswered_commands.h says when a state
// counts as such): once the records show it, the controller is told, and a
// clear's automatic re-light is armed again, counting from when the service
// was seen to hold the bar dark (a re-light counted from the click would
// switch the bar at once, over whoever put it out), and told when it
// switches.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct LateLanding {
  bool on = false;          // the state the service shows
  bool own = false;         // the command told not confirmed, nothing newer since; else an older one
  std::string sentAt;       // UTC time of day the command went out, "HH:MM:SS"
  bool relight = false;     // a clear whose automatic re-light was armed when it went out
  std::int64_t seenAt = 0;  // steady ns: when the status that showed it was applied
};

// key(ICAO, bar id) ->
using LateLandings = std::map<std::string, LateLanding>;

// Tells the controller of each late landing whose status is installed now
// (lightCommandNotices) and, in automatic mode (`autoMode`, a re-light after
// `autoModeSeconds`), arms a clear's re-light again at its seenAt +
// autoModeSeconds, to be told when it switches (toldRelights). A bar switched
// again since gets none: its pending command decides. Returns the product
// log's lines, for the caller to write once stateMutex is free. Caller holds
// stateMutex.
std::vector<std::string> ReportLateLandings(const LateLandings& landings, bool autoMode, std::int32_t autoModeSeconds);
