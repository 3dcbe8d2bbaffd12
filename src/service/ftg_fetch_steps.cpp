#include "service/ftg_fetch_steps.h"

#include <algorithm>
#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/http/https_client.h"
#include "platform/sys/clock.h"
#include "service/reply_readers.h"
#include "service/standard_routes_reader.h"
#include "service/table_operations.h"
#include "service/taxi_network_reader.h"
#include "service/token_auth.h"
#include "state/ftg_state.h"
#include "state/keys.h"
#include "state/shared_state.h"
#include "state/standard_routes.h"
#include "state/taxi_network.h"
#include "util/log.h"
#include "util/outside_json.h"
#include "util/service_text.h"
#include "util/text.h"

namespace {

constexpr std::int64_t kUnavailableNetworkAgeNs = 60 * kNanosecondsPerSecond;
constexpr std::int64_t kStandardRoutesAgeNs = 120 * kNanosecondsPerSecond;

bool GetFromService(const std::string& path, const std::string& token, std::string& body, int& status,
                    int& retryAfter) {
  status = 0;
  retryAfter = 0;
  return HttpGetWithHeaders(apiHost, 443, path, body, token, "", &status, nullptr, nullptr, &retryAfter);
}

struct NetworkJob {
  std::string airport;
  RetryTicket ticket;
};

// When a network the service said was unavailable, and a standard-route
// set, are old enough to be read again (SteadyNanoseconds): the reads and the
// worker's wake-up plan go by the same times.
std::int64_t UnavailableNetworkReadAt(const TaxiNetwork& network) {
  return network.receivedAt + kUnavailableNetworkAgeNs + 1;
}
std::int64_t StandardRoutesReadAt(const FtgStandardRouteSet& set) { return set.fetchedAt + kStandardRoutesAgeNs + 1; }

// True when the airport's network is in but the FTG state names another
// revision. Caller holds stateMutex.
bool NetworkBehindState(const std::string& airport) {
  const auto network = taxiNetworks.find(airport);
  const auto state = ftgStateByAirport.find(airport);
  return network != taxiNetworks.end() && network->second.available && state != ftgStateByAirport.end() &&
         state->second.available && !state->second.rev.empty() && network->second.pubRev != state->second.rev;
}

// The airports whose network is read this pass, each with its retry ticket.
// Caller holds stateMutex.
std::vector<NetworkJob> ChooseNetworkJobs(FtgNetworkReads& reads) {
  RetryScheduler& retries = reads.retries;
  const std::int64_t nowNs = SteadyNanoseconds();
  std::vector<std::string> candidates;
  for (const std::string& airport : ftgRequestedKeys) {
    if (!IsActiveAirport(airport) || !IsPlausibleAirportCode(airport)) continue;
    const auto network = taxiNetworks.find(airport);
    if (network == taxiNetworks.end() ||
        (!network->second.available && nowNs >= UnavailableNetworkReadAt(network->second))) {
      candidates.push_back(airport);
    }
  }
  // A network behind the state keeps its back-off while it is in, until the
  // state drops it again: the wait grows from read to read.
  std::vector<std::string> kept = candidates;
  for (const std::string& airport : ftgRequestedKeys) {
    if (IsActiveAirport(airport) && NetworkBehindState(airport)) kept.push_back(airport);
  }
  RetainNormalizedAirports(retries.records, kept);
  std::erase_if(reads.behind, [&kept](const auto& entry) {
    return std::find(kept.begin(), kept.end(), entry.first) == kept.end();
  });
  const double now = NowSeconds();
  std::vector<NetworkJob> jobs;
  for (const std::string& airport : candidates) {
    // A republished network may be read before the back-off is over.
    const auto state = ftgStateByAirport.find(airport);
    const std::string revision = state != ftgStateByAirport.end() && state->second.available ? state->second.rev : "";
    if (IsRetryDue(retries, airport, now, revision)) jobs.push_back({airport, BeginRetryTicket(retries, airport, revision)});
  }
  return jobs;
}

std::string FailureReason(int status, int retryAfter) {
  if (status == 0) return "no answer";
  if (status >= 200 && status <= 299) return "body cut short";
  std::string reason = "HTTP " + std::to_string(status);
  if (retryAfter > 0) reason += " (Retry-After " + std::to_string(retryAfter) + " s)";
  return reason;
}

std::string NetworkSummary(const TaxiNetwork& network) {
  if (!network.available) return "UNAVAILABLE (no published network)";
  std::string text = std::to_string(network.edges.size()) + " edges, rev " + CleanServiceText(network.pubRev);
  if (network.esFrame) {
    text += ", RevaDirid frame " + CleanServiceText(network.geomRev);
  } else if (network.esStale) {
    text += ", RevaDirid frame STALE - baseline geometry";
  }
  return text;
}

void ReadNetworkOf(const NetworkJob& job, FtgNetworkReads& reads, const FtgGet& get) {
  const std::string& airport = job.airport;
  std::string body;
  int status = 0;
  int retryAfter = 0;
  const bool ok = get("/api/ftg/" + airport + "/net?platform=revadirid", "", body, status, retryAfter);
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    if (!IsActiveAirport(airport)) ClearRetryEntry(reads.retries, airport);
  }
  if (!ok) {
    const RetryDecision decision = ScheduleRetry(reads.retries, job.ticket, NowSeconds(), status, retryAfter);
    if (decision.unknown || !decision.report) return;
    WriteLogLine("ftg net " + airport + ": " + FailureReason(status, retryAfter) + ", next try in " +
                 FormatFixed(decision.delay, 1) + " s");
    return;
  }

  TaxiNetworkCleanup cleanup;
  TaxiNetwork network;
  bool bad = false;
  try {
    const nlohmann::json document = ParseOutsideJson(body);
    if (document.is_discarded()) throw std::runtime_error("not JSON");
    network = ReadTaxiNetwork(document, SteadyNanoseconds(), cleanup);
  } catch (const std::exception&) {
    bad = true;
  }
  // The service has not published the network its FTG state names yet: the
  // state drops this one again, and it is read again after a growing wait,
  // not at every state.
  const std::string& stateRevision = job.ticket.tag;
  std::string retryNote;
  if (!bad && network.available && !stateRevision.empty() && network.pubRev != stateRevision) {
    RetryTicket ticket = job.ticket;
    if (const auto last = reads.behind.find(airport); last != reads.behind.end() && last->second != network.pubRev) {
      // Another network, still behind: its wait starts again.
      ClearRetryOnSuccess(reads.retries, ticket);
      ticket = BeginRetryTicket(reads.retries, airport, stateRevision);
    }
    reads.behind[airport] = network.pubRev;
    const RetryDecision decision = ScheduleRetry(reads.retries, ticket, NowSeconds(), status, retryAfter);
    retryNote = " - the FTG state names " + CleanServiceText(stateRevision) + ", read again in " +
                FormatFixed(decision.delay, 1) + " s";
  } else {
    reads.behind.erase(airport);
    ClearRetryOnSuccess(reads.retries, job.ticket);
  }
  if (bad) {
    WriteLogLine("ftg net " + airport + ": bad payload");
    TaxiNetwork empty;
    empty.receivedAt = SteadyNanoseconds();
    std::lock_guard<std::mutex> lock(stateMutex);
    taxiNetworks.insert_or_assign(airport, std::move(empty));
    ++changeCounter;
    return;
  }
  if (cleanup.Any()) WriteLogLine("ftg net " + airport + ": left out " + cleanup.Describe());
  const std::string summary = NetworkSummary(network);
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    taxiNetworks.insert_or_assign(airport, std::move(network));
    ++changeCounter;
  }
  WriteLogLine("ftg net " + airport + ": " + summary + retryNote);
}

struct StandardRoutesJob {
  std::string airport;
  std::string networkPubRev;
  RetryTicket ticket;
};

// The airports whose standard routes are read this pass: missing, of
// another revision than the network's, or older than 120 s, and not held
// back by their retry record. A network published anew is read at once,
// once per back-off. Caller holds stateMutex.
std::vector<StandardRoutesJob> ChooseStandardRoutesJobs(RetryScheduler& retries) {
  const std::int64_t nowNs = SteadyNanoseconds();
  const double now = NowSeconds();
  std::vector<std::string> published;
  std::vector<StandardRoutesJob> jobs;
  for (const auto& [airport, network] : taxiNetworks) {
    if (!network.available || !IsPlausibleAirportCode(airport)) continue;
    published.push_back(airport);
    const auto set = ftgStdRouteSets.find(airport);
    const bool wanted = set == ftgStdRouteSets.end() || set->second.pubRev != network.pubRev ||
                        nowNs >= StandardRoutesReadAt(set->second);
    if (wanted && IsRetryDue(retries, airport, now, network.pubRev)) {
      jobs.push_back({airport, network.pubRev, BeginRetryTicket(retries, airport, network.pubRev)});
    }
  }
  RetainNormalizedAirports(retries.records, published);
  // One order on every machine, whatever the map's.
  std::sort(jobs.begin(), jobs.end(), [](const auto& x, const auto& y) { return x.airport < y.airport; });
  return jobs;
}

// The log lines of a standard-route set read for `job`: what it holds, and
// the malformed entries left out.
std::vector<std::string> DescribeStandardRoutes(const StandardRoutesJob& job, const FtgStandardRouteSet& set,
                                                const std::string& retryNote) {
  std::string line = "ftg std " + job.airport + ": " + std::to_string(set.routes.size()) + " usable of " +
                     std::to_string(set.totalRoutes) + " (" + std::to_string(set.droppedRoutes) +
                     " dropped), pubRev " + CleanServiceText(set.pubRev) + " vs net " +
                     CleanServiceText(job.networkPubRev) + retryNote;
  if (!set.message.empty()) line += " [" + set.message + "]";
  std::vector<std::string> lines{line};
  if (set.malformedRoutes > 0) {
    lines.push_back("ftg std " + job.airport + ": left out " + std::to_string(set.malformedRoutes) +
                    " malformed route(s), the first " + set.malformedNote);
  }
  return lines;
}

}  // namespace

void RunTaxiNetworkStep(FtgNetworkReads& reads, const FtgGet& get) {
  std::vector<NetworkJob> jobs;
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    jobs = ChooseNetworkJobs(reads);
  }
  const FtgGet request = get ? get : FtgGet(GetFromService);
  for (const NetworkJob& job : jobs) {
    if (serviceStop.load()) return;
    ReadNetworkOf(job, reads, request);
  }
}

void NoteFtgReadsDue(const FtgNetworkReads& reads, StepDueTimes& due) {
  for (const RetryScheduler* retries : {&reads.retries, &reads.standardRoutes}) {
    for (const auto& [airport, record] : retries->records) due.NoteSeconds(record.nextTry);
  }
  std::lock_guard<std::mutex> lock(stateMutex);
  for (const std::string& airport : ftgRequestedKeys) {
    const auto network = taxiNetworks.find(airport);
    if (network != taxiNetworks.end() && !network->second.available && IsActiveAirport(airport)) {
      due.Note(UnavailableNetworkReadAt(network->second));
    }
  }
  for (const auto& [airport, set] : ftgStdRouteSets) {
    const auto network = taxiNetworks.find(airport);
    if (network != taxiNetworks.end() && network->second.available) due.Note(StandardRoutesReadAt(set));
  }
}

void RunStandardRoutesStep(FtgNetworkReads& reads, const std::string& token, std::uint32_t tokenGeneration,
                           const FtgGet& get) {
  std::vector<StandardRoutesJob> jobs;
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    jobs = ChooseStandardRoutesJobs(reads.standardRoutes);
  }
  const FtgGet request = get ? get : FtgGet(GetFromService);
  for (const StandardRoutesJob& job : jobs) {
    if (serviceStop.load()) return;
    FtgStandardRouteSet set;
    std::string retryNote;
    bool readFailed = false;
    set.pubRev = job.networkPubRev;
    set.fetchedAt = SteadyNanoseconds();
    if (token.empty()) {
      set.message = "No Varnoke token - set one from the Varnoke menu";
    } else {
      AuthTicket ticket;
      {
        std::lock_guard<std::mutex> lock(stateMutex);
        ticket = BeginAuthorizedRequest(tokenAuth, NowSeconds(), tokenGeneration);
      }
      // The gate holds requests back while the token is in doubt; the next
      // pass asks again.
      if (!TicketIssued(ticket)) continue;
      std::string body;
      int status = 0;
      int retryAfter = 0;
      const bool ok = request("/api/ftg/" + job.airport + "/std", token, body, status, retryAfter);
      NoteAuthorizedResult(ticket, status, body);
      if (!ok) {
        readFailed = status != 401;
        set.message = status == 401 ? "The server rejected your Varnoke token - use Change token in the Varnoke menu"
                                    : "The server has no standard routes for " + job.airport;
        // Asked again with the set's age, or later when the service says so.
        ScheduleRetry(reads.standardRoutes, job.ticket, NowSeconds(), status, retryAfter);
      } else {
        set.fetched = true;
        ReadStandardRoutes(body, job.networkPubRev, set);
        if (set.pubRev == job.networkPubRev) {
          ClearRetryOnSuccess(reads.standardRoutes, job.ticket);
        } else {
          // The service has not caught up with its network yet: asked again
          // after a growing wait, not at every pass.
          const RetryDecision decision =
              ScheduleRetry(reads.standardRoutes, job.ticket, NowSeconds(), status, retryAfter);
          retryNote = " - read again in " + FormatFixed(decision.delay, 1) + " s";
        }
      }
    }
    // Written once the lock is released.
    std::vector<std::string> lines;
    {
      std::lock_guard<std::mutex> lock(stateMutex);
      // A refresh that failed (but for a refused token) keeps the routes
      // read before for this revision: a passing 500 must not empty the menu.
      const auto before = ftgStdRouteSets.find(job.airport);
      if (readFailed && before != ftgStdRouteSets.end() && before->second.fetched &&
          before->second.pubRev == job.networkPubRev) {
        lines.push_back("ftg std " + job.airport + ": read failed - the " +
                        std::to_string(before->second.routes.size()) + " route(s) read before stay");
      } else {
        lines = DescribeStandardRoutes(job, set, retryNote);
        ftgStdRouteSets.insert_or_assign(job.airport, std::move(set));
        ++changeCounter;
      }
    }
    for (const std::string& line : lines) WriteLogLine(line);
  }
}
