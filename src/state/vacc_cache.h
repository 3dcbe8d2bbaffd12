// The settings a region (vACC) pins for this controller, as the service
// worker learns them: the revision the state push announces, the document
// fetched for it with an entity tag and back-off, and the generation the
// host timer watches to apply it. Every operation expects the caller to hold
// stateMutex unless it says it is pure.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

// One pinned-settings document.
struct VaccSettingsDoc {
  std::string rev;
  // Settings path (dotted for nested keys) -> {"value": pinned value, ...}.
  nlohmann::json forced = nlohmann::json::object();
  std::vector<std::string> policies;  // the policies' names, in document order
};

// The longest wait between fetches: the back-off's ceiling and the cap on a
// Retry-After.
inline constexpr double kVaccMaxWaitSeconds = 300.0;

struct VaccSettingsState {
  VaccSettingsDoc current;      // in force on the service side (while hasCurrent)
  VaccSettingsDoc lastFetched;  // the last document a 2xx answer brought, for a 304
  bool hasCurrent = false;
  bool announced = false;       // the state push names a revision
  bool hasLastFetched = false;
  bool inFlight = false;
  bool blocked = false;         // the last document was refused; no fetch before the next push
  std::string wantedRev;        // the revision announced
  std::string fetchingRev;      // the revision the running fetch asks for
  std::int64_t docGeneration = 0;   // moves whenever `current` changes
  std::int64_t wantGeneration = 0;  // moves when the announcement is withdrawn or the cache reset
  std::int64_t fetchWantGeneration = 0;
  std::int64_t fetchId = 0;
  std::int64_t fetchCount = 0;
  double backoff = 0;           // seconds
  double nextTry = 0;           // NowSeconds; no fetch before
  double retryAfterUntil = 0;   // NowSeconds; no fetch before (Retry-After)
};
extern VaccSettingsState vaccSettings;  // guarded

// What a fetch that may run now asks for.
struct VaccFetchStart {
  std::string rev;
  std::string ifNoneMatch;  // "\"<rev>\"" when the last fetched document has it, else ""
  std::int64_t id = 0;
};

// A successful state push's word on the pinned settings: a revision, or none
// (nothing pinned any more: the current document goes, and the host timer
// lifts the pins). Clears `blocked`.
void NoteVaccAnnouncement(const std::optional<std::string>& revision);

// True, marking a fetch in flight and filling `start`, when a revision is
// announced, no fetch runs, none is blocked, both waits are over at `now`
// (NowSeconds) and the document in force is not already that revision.
bool BeginVaccFetch(double now, VaccFetchStart& start);

// `doc` becomes the document in force unless it already has its revision.
void StoreVaccDocument(const VaccSettingsDoc& doc);

// The answer to fetch `id`: its status (304, 2xx, or anything else: 0 for
// none or a body cut short), the document when a 2xx body had the
// document's form (`refused` when its "rev" was null), and the Retry-After
// seconds. Dropped when another fetch or announcement came since. A failure
// backs off 5 s, doubling up to kVaccMaxWaitSeconds, and waits out a
// Retry-After (capped likewise). True when a new document was stored.
bool SettleVaccFetch(std::int64_t id, int status, const std::optional<VaccSettingsDoc>& doc, bool refused,
                     double retryAfterSeconds, double now);

// Forgets the old account's document (the token changed); the host timer
// lifts its pins at its next call. Retry-After waits stay.
void ResetVaccSettings();

// Reads a pinned-settings body. Pure. False when it is not JSON, not an
// object, has no "rev", a "rev" that is neither text nor null, or no object
// "forced" whose members are all objects with a "value". A null "rev" sets
// `refused` and gives no document. Policies that are not objects with a text
// "name" are skipped.
bool ParseVaccSettings(const std::string& body, VaccSettingsDoc& doc, bool& refused);
