// Follow-the-greens as the worker drives it.
#include <exception>
#include <iterator>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "service/ftg_fetch_steps.h"
#include "service/ftg_outbox.h"
#include "service/ftg_state_reader.h"
#include "service/poll_thread.h"
#include "service/server_waits.h"
#include "service/table_operations.h"
#include "service/worker_steps.h"
#include "state/ftg_state_apply.h"
#include "state/ftg_words.h"
#include "state/shared_state.h"
#include "util/log.h"

namespace {

// One FTG step that throws is logged; the steps after it still run.
template <typename Step>
void RunFtgStep(const char* name, Step&& step) {
  try {
    step();
  } catch (const std::exception& e) {
    WriteLogLine(std::string("service worker: ") + name + " failed: " + e.what());
  }
}

}  // namespace

// The queued FTG operations, the taxi networks, the standard routes and the
// FTG state of airports without a poll lane, in this order.
void RunFtgSteps(const PassSnapshot& pass, FtgStateReads& stateReads, FtgNetworkReads& networkReads,
                 FtgOperationWaits& operationWaits) {
  RunFtgStep("ftg outbox", [&] { RunFtgOutbox(pass.token, operationWaits); });
  RunFtgStep("ftg taxi networks", [&] { RunTaxiNetworkStep(networkReads); });
  RunFtgStep("ftg standard routes", [&] { RunStandardRoutesStep(networkReads, pass.token, pass.tokenGeneration); });
  RunFtgStep("ftg state", [&] { RunFtgStateStep(pass, stateReads); });
}

void RunFtgStateStep(const PassSnapshot& pass, FtgStateReads& reads, const FtgAirportRequest& request) {
  if (pass.airports.empty()) {
    reads.cache.clear();
    std::lock_guard<std::mutex> lock(stateMutex);
    // A pass that began before an airport was made active must not take
    // away the state a poll lane installed for it since. Words the service
    // took have nothing left to be shown on; those still on their way do.
    if (activeAirports.empty()) {
      for (auto words = ftgWords.begin(); words != ftgWords.end();) {
        std::erase_if(words->second, [](const FtgWord& word) { return word.takenAt < kFtgWordNotTaken; });
        words = words->second.empty() ? ftgWords.erase(words) : std::next(words);
      }
    }
    const std::size_t before = ftgStateByAirport.size();
    RetainListedKeys(ftgStateByAirport, activeAirports);
    if (ftgStateByAirport.size() != before) ++changeCounter;
    return;
  }
  // Every second pass; at once when a state read too early to decide a
  // word of the controller's asked for another read.
  bool readAgain = false;
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    for (const std::string& airport : pass.legacyAirports) readAgain = ftgStatesToReadAgain.erase(airport) > 0 || readAgain;
  }
  if (++reads.passCount < 2 && !readAgain) return;
  reads.passCount = 0;
  RetainListedKeys(reads.cache, pass.airports);

  // Read and parsed without the lock.
  const double readBegan = NowSeconds();
  std::map<std::string, FtgServerState> states;
  for (const std::string& airport : pass.legacyAirports) {
    const std::string path = FtgStatePath(airport);
    if (!ServerWaitOver(reads.waits, path, NowSeconds())) continue;
    const auto airportRequest = [&](const std::string& ifNoneMatch, std::string& body, int& status,
                                    std::string& etag) {
      int retryAfter = 0;
      const bool ok = request(airport, ifNoneMatch, body, status, etag, retryAfter);
      NoteServerAnswer(reads.waits, path, status, retryAfter, NowSeconds());
      return ok;
    };
    const auto document = FetchFtgState(reads.cache, airport, airportRequest, ValidateFtgState);
    if (!document) continue;
    try {
      states.insert_or_assign(airport, ParseFtgState(*document));
    } catch (const std::exception&) {
      // The next read goes without an entity tag, so a 304 cannot bring
      // the same document back.
      reads.cache.erase(airport);
    }
  }

  std::vector<std::string> lines;
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    for (const std::string& airport : pass.legacyAirports) {
      // A lane that took the airport over while the reads ran is newer.
      if (pollLaneAirports.count(airport) > 0) continue;
      const auto state = states.find(airport);
      if (state == states.end()) continue;
      FtgStateApplied applied = ApplyFtgState(airport, std::move(state->second), readBegan);
      // A 304 to the next read answers as of that read: it decides.
      if (applied.readAgain) ftgStatesToReadAgain.insert(airport);
      for (std::string& line : applied.logLines) lines.push_back(std::move(line));
    }
    const std::size_t before = ftgStateByAirport.size();
    RetainListedKeys(ftgStateByAirport, activeAirports);
    if (ftgStateByAirport.size() != before) ++changeCounter;
  }
  for (const std::string& line : lines) WriteLogLine(line);
}
