// ftg/status/: what this scope reports of its FTG work once per timer call, the route builder's
// included: the state document the worker sends and the tag items' labels.
#include "ftg/status/state_publishing.h"

#include <cmath>
#include <mutex>

#include <nlohmann/json.hpp>

#include "config/settings.h"
#include "ftg/session/upkeep.h"
#include "ftg/status/std_route_summary.h"
#include "platform/sys/clock.h"
#include "state/shared_state.h"

namespace {

using nlohmann::json;

// A flag of its own marks the first call, so that call builds at once whatever the clock reads.
bool published = false;
std::int64_t lastPublishedNs = 0;

}  // namespace

std::string BuildFtgStateDocument(const FtgPublishedSettings& settings,
                                  const std::unordered_map<std::string, FtgDraft>& drafts,
                                  const FtgStdRouteSummary* composing) {
  json document = {{"roll", settings.roll}, {"ahead", settings.ahead}, {"behind", settings.behind}};
  json staged = json::array();
  for (const auto& [key, draft] : drafts) {
    // The limit counts entries made, not keys visited, so a key skipped for lacking "|" uses up no
    // place.
    if (staged.size() >= kFtgStagedDraftsMax) break;
    const size_t bar = key.find('|');
    if (bar == std::string::npos) continue;
    // The key splits at its first "|": "EDDF|DLH123" gives icao "EDDF" and cs "DLH123".
    json entry = {{"icao", key.substr(0, bar)},
                  {"cs", key.substr(bar + 1)},
                  {"rev", draft.netRev},
                  {"ids", draft.edges},
                  {"ts", draft.createdAt}};
    // A negative endM means there is none and the field is left out, while 0 is still sent.
    // Rounding keeps the type, so 12.5 goes out as 13.0.
    if (draft.endM >= 0.0) entry["endM"] = std::round(draft.endM);
    staged.push_back(std::move(entry));
  }
  if (!staged.empty()) document["staged"] = std::move(staged);
  if (composing) {
    json route = {{"icao", composing->icao},
                  {"cs", composing->callsign},
                  {"id", composing->id},
                  {"name", composing->name},
                  {"rev", composing->netRev},
                  {"joinPicked", composing->joinPicked},
                  {"endPicked", composing->endPicked},
                  {"manual", composing->manual}};
    // The two optional fields follow different tests: "join" can be there while joinPicked is
    // false, but "end" goes only with endPicked.
    if (composing->join) route["join"] = *composing->join;
    if (composing->endPicked) route["end"] = composing->end;
    document["std"] = std::move(route);
  }
  // Callsigns and names come from outside: text that is no UTF-8 is
  // replaced rather than failing the document.
  return document.dump(-1, ' ', false, json::error_handler_t::replace);
}

void PublishFtgState(RevaDiridPlugIn::CPlugIn&) {
  const std::int64_t now = SteadyNanoseconds();
  // Returning before the timer starts keeps skipped calls out of publishNs.
  if (published && now - lastPublishedNs < kFtgStatePeriodNs) return;
  const FtgSplitTimer timer(ftgTickSplit.publishNs);
  published = true;
  lastPublishedNs = now;
  const FtgPublishedSettings settings{ftgRollingWindow.load(), ftgAhead, ftgBehind};
  const std::optional<FtgStdRouteSummary> composing = SummariseStdRouteBuild();
  std::string text = BuildFtgStateDocument(settings, ftgDrafts, composing ? &*composing : nullptr);
  // The text is built before locking, and `text` is declared before the lock, so the old document
  // swapped into it is freed after the mutex is released.
  std::lock_guard<std::mutex> lock(stateMutex);
  ftgStateJson.swap(text);
}

void ResetFtgStatePublishing() {
  published = false;
  lastPublishedNs = 0;
}
