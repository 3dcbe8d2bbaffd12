// The light lane's sending by kind of light: the flush's decisions taken
// first, then what is kept and due, the kinds that do not fail together and
// a failing kind on its own; and the refusals, told once per streak.
#include "service/light_delivery.h"

#include <algorithm>
#include <iterator>
#include <mutex>

#include "platform/sys/clock.h"
#include "service/light_push.h"
#include "state/shared_state.h"
#include "util/log.h"
#include "util/outside_json.h"
#include "util/service_text.h"
#include "util/text.h"

using nlohmann::json;

void LightDelivery::SendStatus(const std::string& token, std::deque<LightStatusPost>& posts) {
  for (const LightStatusPost& post : posts) {
    const json document = ParseOutsideJson(post.body);
    if (document.is_discarded()) {
      WriteLogLine("light status POST " + post.airport + " dropped: the document is not JSON");
      continue;
    }
    LightStateEntries entries;
    if (!ReadLightStateEntries(document, entries)) {
      // No light names to keep: it goes once, as it is.
      PostDocument(token, post.airport, document);
      continue;
    }
    // This decision replaces whatever older one waits for the same lights.
    Decide(post.airport, entries);
    PostStates(token, post.airport, entries);
  }
  posts.clear();
}

bool LightDelivery::KindDue(const std::string& airport, const std::string& kind, double now) {
  return IsRetryDue(statusRetries_, LightStreakKey(airport, kind), now, "");
}

void LightDelivery::PostStates(const std::string& token, const std::string& airport, const LightStateEntries& entries) {
  const double now = NowSeconds();
  AirportLights& lights = airports_[airport];
  // The kinds that do not fail go in one document, a failing kind in its
  // own: it must not take the others down with it.
  LightStateEntries together;
  std::map<std::string, LightStateEntries> failing;
  for (const auto& [name, entry] : entries) {
    const std::string kind = DescribeLightKind(name);
    if (!KindDue(airport, kind, now)) continue;
    const auto it = lights.lights.find(name);
    if (it != lights.lights.end() && RefusedAlone(it->second.refusedAt, now) && it->second.refused == entry) {
      // Refused on its own a moment ago: left out until its decision changes.
      if (it->second.kept && it->second.decided == entry) {
        it->second.kept = false;
        WriteLogLine("light status " + airport + ": " + CleanServiceText(name) + " left out - refused " +
                     FormatFixed(now - it->second.refusedAt, 0) + " s ago");
      }
      continue;
    }
    if (RetryFailures(statusRetries_, LightStreakKey(airport, kind)) > 0) {
      failing[kind].emplace(name, entry);
    } else {
      together.emplace(name, entry);
    }
  }
  std::vector<json> documents = LightStateDocumentsOf(together);
  for (const auto& [kind, states] : failing) {
    for (json& document : LightStateDocumentsOf(states)) documents.push_back(std::move(document));
  }
  for (const json& document : documents) {
    // A kind that failed earlier in this flush waits for its back-off.
    LightStateEntries states;
    ReadLightStateEntries(document, states);
    const bool due = std::all_of(states.begin(), states.end(), [&](const auto& state) {
      return KindDue(airport, DescribeLightKind(state.first), NowSeconds());
    });
    if (due) PostDocument(token, airport, document);
  }
}

void LightDelivery::SendKept(const std::string& token) {
  for (const auto& [airport, lights] : airports_) {
    LightStateEntries kept;
    for (const auto& [name, record] : lights.lights) {
      if (record.kept) kept.emplace(name, record.decided);
    }
    if (kept.empty()) continue;
    {
      std::lock_guard<std::mutex> lock(stateMutex);
      for (auto it = kept.begin(); it != kept.end();) {
        it = DecisionQueuedFor(airport, it->first, {}) ? kept.erase(it) : std::next(it);
      }
    }
    if (!kept.empty()) PostStates(token, airport, kept);
  }
}

void LightDelivery::BookRefused(const std::string& token, const std::string& airport, const LightStateEntries& sent,
                                int status, const std::string& reason, const std::string& response) {
  if (sent.size() > 1) {
    // One light the service will not take must not cost the others.
    WriteLogLine("light status " + airport + ": " + std::to_string(sent.size()) + " state(s) refused (" + reason +
                 ") - sent again one by one");
    for (const auto& [name, entry] : sent) {
      // Its kind failed otherwise meanwhile: it waits for the back-off, kept.
      if (!KindDue(airport, DescribeLightKind(name), NowSeconds())) continue;
      if (RecordDeciding(airports_[airport], name, entry)) PostDocument(token, airport, SingleLightDocument(name, entry));
    }
    return;
  }
  AirportLights& lights = airports_[airport];
  const double now = NowSeconds();
  for (const auto& [name, entry] : sent) {
    LightRecord* record = RecordDeciding(lights, name, entry);
    if (!record) continue;
    // Not sent again, nor left in its kind's documents, until its decision
    // changes or a minute passes.
    record->kept = false;
    record->failing = false;
    record->refusedAt = now;
    record->refused = entry;
    const std::string kind = DescribeLightKind(name);
    WriteLogLine("light status " + airport + ": " + CleanServiceText(name) + " refused (" + reason + ") - dropped");
    if (name.starts_with("THL-")) {
      // As a refused command: INOP marked or reverted; the screens mark it.
      ApplyThlRefusal(airport, name, status, response);
      thlMarked_.insert({airport, name});
      thlMarkChanges_[{airport, name}] = true;
    }
    Refusal& refusal = refusals_[{airport, kind}];
    if (refusal.names.empty()) refusal.reason = reason;
    refusal.names.push_back(CleanServiceText(name));
    EndStreaksOf(airport, {kind}, StreakEnd::kRefused);
  }
}

void LightDelivery::TellRefusals(double now) {
  for (const auto& [key, refusal] : refusals_) {
    if (refusalStreaks_.insert(key).second) Notify(DescribeRefusal(key.second, key.first, refusal.names, refusal.reason));
  }
  refusals_.clear();
  std::erase_if(refusalStreaks_, [&](const KindKey& key) { return !AnyRefused(key, now); });
}

bool LightDelivery::AnyRefused(const KindKey& key, double now) const {
  const auto found = airports_.find(key.first);
  if (found == airports_.end()) return false;
  return std::any_of(found->second.lights.begin(), found->second.lights.end(), [&](const auto& light) {
    return RefusedAlone(light.second.refusedAt, now) && DescribeLightKind(light.first) == key.second;
  });
}
