// What the service says about claims: each airport's ownership document
// ("/api/claims/<ICAO>") and this controller's claim list with the runways
// it concerns ("/api/claims/mine"). Both are token-gated reads; an answer is
// applied only while it is still current under the lock that applies it.
#include <algorithm>
#include <mutex>
#include <optional>
#include <set>

#include "platform/sys/clock.h"
#include "service/poll_thread.h"
#include "service/post_to_service.h"
#include "service/token_auth.h"
#include "service/worker_steps.h"
#include "state/airport_store.h"
#include "state/keys.h"
#include "state/map_records.h"
#include "state/ownership_maps.h"
#include "state/shared_state.h"
#include "util/log.h"

namespace {

using nlohmann::json;

constexpr std::int64_t kClaimListPeriodNs = 25 * kNanosecondsPerSecond;
const std::string kClaimListPath = "/api/claims/mine";

// A gated GET with the pass's token; the answer is booked with the gate and
// with the service's waits. Takes stateMutex only inside
// NoteAuthorizedResult; the caller must not hold it.
bool GatedGet(ServerWaits& waits, const std::string& path, const AuthTicket& ticket, const std::string& token,
              std::string& body) {
  int status = 0;
  const bool ok = GetUnlessAskedToWait(waits, path, token, body, &status);
  NoteAuthorizedResult(ticket, status, body);
  return ok;
}

// The claim list's records: every element of "claims" that reads as one.
std::vector<ClaimEntry> ReadClaimEntries(const json& document) {
  std::vector<ClaimEntry> entries;
  const auto claims = document.find("claims");
  if (claims == document.end() || !claims->is_array()) return entries;
  for (const json& element : *claims) {
    ClaimEntry entry;
    if (ReadClaimEntry(element, entry)) entries.push_back(std::move(entry));
  }
  return entries;
}

// The runways the answer carries ("runways"), or nothing when it has none.
std::optional<std::vector<RunwayGeometry>> ReadClaimListRunways(const json& document) {
  const auto runways = document.find("runways");
  if (runways == document.end() || !runways->is_array()) return std::nullopt;
  std::vector<RunwayGeometry> geometries;
  for (const json& element : *runways) {
    RunwayGeometry runway;
    if (ReadRunwayGeometry(element, runway)) geometries.push_back(std::move(runway));
  }
  return geometries;
}

// Replaces the geometries of the airports the answer names, leaving other
// airports' runways (from the runway data) alone. True when anything changed.
// Caller holds stateMutex.
bool MergeRunwayGeometries(const std::vector<RunwayGeometry>& fresh) {
  std::set<std::string> airports;
  for (const RunwayGeometry& runway : fresh) airports.insert(runway.icao);
  std::vector<RunwayGeometry> held;
  for (const RunwayGeometry& runway : runwayGeometries) {
    if (airports.count(runway.icao)) held.push_back(runway);
  }
  if (held == fresh) return false;
  std::erase_if(runwayGeometries, [&](const RunwayGeometry& runway) { return airports.count(runway.icao) > 0; });
  runwayGeometries.insert(runwayGeometries.end(), fresh.begin(), fresh.end());
  return true;
}

}  // namespace

bool ReadAirportClaims(const PassSnapshot& pass, const std::string& airport, ServerWaits& waits) {
  // A code that cannot go into a path would only burn the probe.
  if (!IsPlausibleAirportCode(airport)) return false;
  const std::string path = "/api/claims/" + airport;
  // No ticket while the service's wait runs: a probe ticket would be spent
  // on a request that does not go out.
  const bool waiting = !ServerWaitOver(waits, path, NowSeconds());
  AuthTicket ticket;
  std::uint64_t revisionBefore = 0;
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    if (pollLaneAirports.count(airport)) return false;  // the lane brings its claims
    revisionBefore = GetAirportRevision(airport);
    if (!waiting) ticket = BeginAuthorizedRequest(tokenAuth, NowSeconds(), pass.tokenGeneration);
    if (waiting || !TicketIssued(ticket)) {
      GetAirportState(airport).claimsReadDue = true;
      return false;
    }
  }

  std::string body;
  const bool ok = GatedGet(waits, path, ticket, pass.token, body);
  const std::optional<json> document = ok ? ParseReply(body) : std::nullopt;

  std::vector<std::string> lines;
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    // A new token, a lane that took the airport over or a local claim change
    // during the request make the answer stale.
    if (ticket.generation != tokenAuth.tokenGeneration || pollLaneAirports.count(airport) ||
        !AirportRevisionIs(airport, revisionBefore)) {
      return ok;
    }
    const ClaimChanges changes = document ? ApplyOwnershipDocument(airport, *document) : ClaimChanges{};
    if (changes.applied) {
      ownershipReceivedAt[airport] = NowSeconds();
      GetAirportState(airport).claimsReadDue = false;
      lines = DescribeClaimChanges(changes);
    } else {
      GetAirportState(airport).claimsReadDue = true;
      if (ok) lines.push_back("claims " + airport + ": answer not applied (not an ownership document)");
    }
  }
  for (const std::string& line : lines) WriteLogLine(line);
  return ok;
}

void RunOwnClaimsStep(const PassSnapshot& pass, std::int64_t& ownClaimsAt, ServerWaits& waits) {
  if (pass.token.empty()) {
    std::lock_guard<std::mutex> lock(stateMutex);
    if (!claimList.empty()) ++changeCounter;
    ClearClaimIndex();
    claimList.clear();
    return;
  }
  const std::int64_t now = SteadyNanoseconds();
  if (now - ownClaimsAt < kClaimListPeriodNs || !ServerWaitOver(waits, kClaimListPath, NowSeconds())) return;
  AuthTicket ticket;
  std::map<std::string, std::uint64_t> revisionsBefore;
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    ticket = BeginAuthorizedRequest(tokenAuth, NowSeconds(), pass.tokenGeneration);
    if (!TicketIssued(ticket)) return;  // asked again next pass
    revisionsBefore = SnapshotAirportRevisions();
  }
  ownClaimsAt = now;

  std::string body;
  if (!GatedGet(waits, kClaimListPath, ticket, pass.token, body)) return;
  const std::optional<json> document = ParseReply(body);
  std::vector<ClaimEntry> entries;
  std::optional<std::vector<RunwayGeometry>> runways;
  if (document && document->is_object()) {
    entries = ReadClaimEntries(*document);
    runways = ReadClaimListRunways(*document);
  }

  bool applied = false;
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    // Checked in the same hold that applies the list: an answer asked with
    // the previous token must not become this token's claims.
    if (ticket.generation != tokenAuth.tokenGeneration) return;
    applied = document && ApplyClaimList(*document, revisionsBefore);
    if (applied) {
      if (claimList != entries) ++changeCounter;
      claimList = std::move(entries);
      if (runways && MergeRunwayGeometries(*runways)) {
        ownershipChanged.store(true);
        ++changeCounter;
      }
    }
  }
  if (!applied) WriteLogLine("claim list: invalid answer, the previous list is kept");
}
