// What one pass of the service worker works from: copies of the shared state
// and the queued work it takes, made under stateMutex at one moment.
#pragma once

#include <cstdint>
#include <deque>
#include <set>
#include <string>
#include <vector>

#include "state/records.h"

struct PassSnapshot {
  std::string token;                  // authToken
  std::uint32_t tokenGeneration = 0;  // tokenAuth.tokenGeneration
  bool tokenRefused = false;          // the service had refused that token
  std::string callsign;               // controllerCallsign
  std::int32_t facility = 0;          // controllerFacility
  bool eligible = false;              // controllerEligible
  std::vector<std::string> airports;  // activeAirports
  std::deque<ClaimRequest> claimRequests;       // taken whole
  std::deque<ThlFramesUploadJob> thlJobs;         // thlFramesOutbox, taken whole
  std::uint64_t ownClaimsForgotten = 0;           // ownClaimsForgotten
  std::string ownCallsign;            // myCallsign
  std::set<std::string> laneAirports;  // airports with a poll lane
  std::vector<std::string> legacyAirports;  // the others, in activeAirports order
  // This pass posted the release of this scope's claims; its heartbeat then
  // leaves "scope" out.
  bool scopedReleaseSent = false;
};

// Takes the snapshot. The light work is the light lane's (light_sender.h)
// and stays queued. The other queues are taken whole either way; without a
// token their work is dropped unsent. Takes stateMutex; the caller must not
// hold it.
PassSnapshot TakePassSnapshot();
