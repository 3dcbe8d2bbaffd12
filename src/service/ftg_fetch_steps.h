// The follow-the-greens reads of the service worker's pass after the
// outbox: the taxi networks of the airports where FTG is wanted, then the
// standard routes of the airports whose network is published. Service
// worker thread; each takes stateMutex itself for its short copies and
// writes, never across a request, so the caller must not hold it.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "service/retry_scheduler.h"
#include "service/step_due_times.h"

// What the taxi-network and standard-route reads keep for as long as the
// worker runs: their per-airport retry records, and the revision of each
// network last read while the FTG state named another.
struct FtgNetworkReads {
  RetryScheduler retries;
  RetryScheduler standardRoutes;
  std::map<std::string, std::string> behind;  // airport as listed -> pubRev
};

// One GET of the service: true for a 2xx read whole; the body, the status (0
// without an answer) and the Retry-After seconds (0 when none) out. The
// network read goes without the token, the standard routes with it.
using FtgGet = std::function<bool(const std::string& path, const std::string& token, std::string& body, int& status,
                                  int& retryAfter)>;

// GET "/api/ftg/<ICAO>/net?platform=revadirid" for each active airport of
// ftgRequestedKeys that has no network, or an unavailable one more than 60 s
// old, and whose retry record lets it: failures back off (2, 4, 8 ... s;
// after a 404 10, 20, 40 s; then 50 to 60 s; never before the service's
// Retry-After) with a log line when the back-off grows or every 30 s; a
// reply replaces the airport's network in taxiNetworks and is logged ("ftg
// net <ICAO>: ..."), a bad payload leaves an unavailable network asked again
// 60 s later. A network of another revision than the FTG state names is
// read again after the same growing wait, which starts again only when the
// revisions agree or the service's network changed. `get` defaults to the HTTPS client.
void RunTaxiNetworkStep(FtgNetworkReads& reads, const FtgGet& get = {});

// When the two reads are next due, noted in `due`: each retry record's next
// try, a minute after an unavailable network of a wanted active airport
// came, 120 s after a published network's standard routes came. Takes
// stateMutex; the caller must not hold it.
void NoteFtgReadsDue(const FtgNetworkReads& reads, StepDueTimes& due);

// GET "/api/ftg/<ICAO>/std" for each airport with a published network whose
// standard routes are missing, of another revision or older than 120 s,
// through the token gate; the set read (or the note why there is none)
// replaces the airport's entry of ftgStdRouteSets and is logged ("ftg std
// <ICAO>: ...", and a line for the entries left out as malformed). A list
// of another revision than the network's is read again after the back-off
// of the network reads (2, 4, 8 ... s, then 50 to 60 s); a failed read
// after 120 s, or later when the service's Retry-After says so; a network
// published anew cuts the back-off short once. `get` defaults to the HTTPS
// client.
void RunStandardRoutesStep(FtgNetworkReads& reads, const std::string& token, std::uint32_t tokenGeneration,
                           const FtgGet& get = {});
