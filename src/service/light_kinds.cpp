// The light lane's sending by kind of light: the flush's decisions taken
// first, then what is kept and due, the kinds that do not fail together and
// a failing kind on its own; and the refusals, each light told the first
// time it is refused, and offered again only where something can take it.
#include "service/light_delivery.h"

#include <algorithm>
#include <iterator>
#include <mutex>

#include "platform/sys/clock.h"
#include "service/light_push.h"
#include "state/served_lights.h"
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
  // own: it must not take the others down with it. A light the service
  // refused on its own a moment ago goes alone, for the same reason.
  LightStateEntries together;
  std::map<std::string, LightStateEntries> failing;
  LightStateEntries alone;
  const auto way = [&](const std::string& name, const LightStateEntry& entry, double at) {
    const auto it = lights.lights.find(name);
    return WayOf(it != lights.lights.end() ? &it->second : nullptr, entry,
                 KindDue(airport, DescribeLightKind(name), at), at);
  };
  for (const auto& [name, entry] : entries) {
    switch (way(name, entry, now)) {
      case LightWay::kWaits:
        break;
      case LightWay::kLeftOut: {
        LightRecord& record = lights.lights.at(name);
        if (record.kept && record.decided == entry) {
          record.kept = false;
          WriteLogLine("light status " + airport + ": " + CleanServiceText(name) + " left out - refused " +
                       FormatFixed(now - record.refusedAt, 0) + " s ago");
        }
        break;
      }
      case LightWay::kAlone:
        alone.emplace(name, entry);
        break;
      case LightWay::kWithItsKind: {
        const std::string kind = DescribeLightKind(name);
        if (RetryFailures(statusRetries_, LightStreakKey(airport, kind)) > 0) {
          failing[kind].emplace(name, entry);
        } else {
          together.emplace(name, entry);
        }
        break;
      }
    }
  }
  std::vector<json> documents = LightStateDocumentsOf(together);
  for (const auto& [kind, states] : failing) {
    for (json& document : LightStateDocumentsOf(states)) documents.push_back(std::move(document));
  }
  for (const auto& [name, entry] : alone) documents.push_back(SingleLightDocument(name, entry));
  for (const json& document : documents) {
    // A kind that failed earlier in this flush waits for its back-off, but
    // for a decision's first try.
    LightStateEntries states;
    ReadLightStateEntries(document, states);
    const bool due = std::all_of(states.begin(), states.end(), [&](const auto& state) {
      return way(state.first, state.second, NowSeconds()) != LightWay::kWaits;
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
    // Not sent again for a minute unless its decision changes, and then
    // alone.
    record->kept = false;
    record->failing = false;
    record->refusedAt = now;
    record->refused = entry;
    const std::string kind = DescribeLightKind(name);
    WriteLogLine("light status " + airport + ": " + CleanServiceText(name) + " refused (" + reason +
                 ") - left out for " + FormatFixed(kRefusedAloneFor, 0) + " s");
    if (name.starts_with("THL-")) {
      // As a refused command, but never booked out of service: the screens
      // mark it.
      ApplyThlRefusal(airport, name, status, response);
      MarkThl(airport, name, true);
    }
    Refusal& refusal = refusals_[{airport, kind}];
    if (refusal.names.empty()) refusal.reason = reason;
    refusal.names.push_back(name);
    EndStreaksOf(airport, {kind}, StreakEnd::kRefused);
  }
}

void LightDelivery::TellRefusals() {
  for (const auto& [key, refusal] : refusals_) {
    std::vector<std::string> fresh;
    for (const std::string& name : refusal.names) {
      if (refusalsTold_.emplace(key.first, name).second) fresh.push_back(CleanServiceText(name));
    }
    if (!fresh.empty()) Notify(DescribeRefusal(key.second, key.first, fresh, refusal.reason));
  }
  refusals_.clear();
  std::erase_if(refusalsTold_, [&](const auto& light) { return !StillRefused(light.first, light.second); });
}

bool LightDelivery::StillRefused(const std::string& airport, const std::string& name) const {
  const auto found = airports_.find(airport);
  if (found == airports_.end()) return false;
  const auto light = found->second.lights.find(name);
  return light != found->second.lights.end() && light->second.refusedAt >= 0.0;
}

std::string WhyNothingTakes(const std::string& airport, const std::string& name) {
  if (std::find(activeAirports.begin(), activeAirports.end(), airport) == activeAirports.end()) {
    return airport + " is not an active airport";
  }
  const std::string notOnMap = "not on " + airport + "'s map";
  if (name.starts_with("REL-")) {
    const std::string id = name.substr(4);
    const bool onMap = std::any_of(relAnchors.begin(), relAnchors.end(), [&](const RelAnchor& anchor) {
      return anchor.airport == airport && anchor.id == id;
    });
    return onMap ? "" : notOnMap;
  }
  if (name.starts_with("LEAD-")) {
    const std::string id = name.substr(5);
    const bool onMap = std::any_of(leadOnLines.begin(), leadOnLines.end(), [&](const LeadOnLine& line) {
      return line.airport == airport && line.id == id;
    });
    return onMap ? "" : notOnMap;
  }
  if (name.starts_with("THL-")) {
    const std::string designator = name.substr(4);
    bool known = false;
    for (const RunwayGeometry& runway : runwayGeometries) {
      if (runway.icao != airport) continue;
      known = true;
      for (const std::string& end : SplitAtSlash(runway.name)) {
        if (end == designator) return "";
      }
    }
    return known ? "runway " + designator + " not in " + airport + "'s runway data" : "";
  }
  return "";
}

void LightDelivery::OfferRefusedAgain(double now) {
  struct Due {
    std::string airport;
    std::string name;
    bool shown = false;  // a read begun after the refusal shows the decision
    std::string nothingTakes;  // why nothing can take it; empty: something can
  };
  std::vector<Due> due;
  for (const auto& [airport, lights] : airports_) {
    for (const auto& [name, record] : lights.lights) {
      if (OfferAgainDue(record, now)) due.push_back({airport, name});
    }
  }
  if (due.empty()) return;
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    for (Due& light : due) {
      light.nothingTakes = WhyNothingTakes(light.airport, light.name);
      if (!light.nothingTakes.empty()) continue;
      const LightRecord& record = airports_[light.airport].lights.at(light.name);
      const auto served = servedAutomationLights.find(light.airport);
      const std::optional<bool> on = DecidedOn(record.decided);
      if (!on || served == servedAutomationLights.end() || served->second.readBegan <= record.refusedAt) continue;
      const auto shown = served->second.lights.find(light.name);
      light.shown = (shown != served->second.lights.end() && shown->second) == *on;
    }
  }
  for (const Due& light : due) {
    auto& records = airports_[light.airport].lights;
    const auto it = records.find(light.name);
    if (!light.nothingTakes.empty()) {
      WriteLogLine("light status " + light.airport + ": " + CleanServiceText(light.name) + " no longer offered - " +
                   CleanServiceText(light.nothingTakes));
      Forget(light.airport, it);
      continue;
    }
    if (light.shown) {
      Forget(light.airport, it);
      continue;
    }
    it->second.kept = true;
    WriteLogLine("light status " + light.airport + ": " + CleanServiceText(light.name) + " offered again - refused " +
                 FormatFixed(now - it->second.refusedAt, 0) + " s ago");
  }
}
