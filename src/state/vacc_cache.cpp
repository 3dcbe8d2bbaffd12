/*
 * Holds the pinned-settings document in force and steers its fetches. NoteVaccAnnouncement sets
 * the revision wanted, BeginVaccFetch claims the single fetch slot, ParseVaccSettings reads a
 * body, and SettleVaccFetch stores the document or backs off. Everything but the parser shares
 * vaccSettings; the fetch id and wantGeneration let an answer that came too late be dropped, and
 * docGeneration shows that the document changed.
 */
#include "state/vacc_cache.h"

#include <algorithm>
#include <utility>

#include "util/outside_json.h"

VaccSettingsState vaccSettings;

namespace {

constexpr double kFirstBackoffSeconds = 5.0;

void BackOff(VaccSettingsState& s, double retryAfterSeconds, double now) {
  // Repeated failures wait 5, 10, 20, 40, 80, 160 and then 300 s, as 320 is capped.
  s.backoff = s.backoff <= 0 ? kFirstBackoffSeconds : std::min(s.backoff * 2, kVaccMaxWaitSeconds);
  s.nextTry = now + s.backoff;
  if (retryAfterSeconds > 0) {
    // A shorter Retry-After does not cut an earlier, longer one.
    s.retryAfterUntil = std::max(s.retryAfterUntil, now + std::min(retryAfterSeconds, kVaccMaxWaitSeconds));
  }
}

}  // namespace

void NoteVaccAnnouncement(const std::optional<std::string>& revision) {
  VaccSettingsState& s = vaccSettings;
  s.blocked = false;
  if (!revision) {
    if (!s.announced && !s.hasCurrent) return;
    s.announced = false;
    if (s.hasCurrent) {
      s.current = VaccSettingsDoc{};
      s.hasCurrent = false;
      ++s.docGeneration;
    }
    // An answer still under way belongs to the withdrawn announcement. The slot is freed at once
    // so that a new announcement can fetch.
    ++s.wantGeneration;
    s.inFlight = false;
    s.backoff = 0;
    s.nextTry = 0;
    return;
  }
  // The same revision again keeps nextTry, so repeated pushes do not cut a back-off short.
  if (s.announced && s.wantedRev == *revision) return;
  s.wantedRev = *revision;
  s.announced = true;
  s.nextTry = 0;
}

bool BeginVaccFetch(double now, VaccFetchStart& start) {
  VaccSettingsState& s = vaccSettings;
  if (!s.announced || s.inFlight || s.blocked || now < s.nextTry || now < s.retryAfterUntil) return false;
  if (s.hasCurrent && s.current.rev == s.wantedRev) return false;
  s.inFlight = true;
  s.fetchId = ++s.fetchCount;
  s.fetchingRev = s.wantedRev;
  s.fetchWantGeneration = s.wantGeneration;
  start.rev = s.wantedRev;
  start.id = s.fetchId;
  // Matches after a withdrawal, which drops `current` but keeps lastFetched: a 304 then restores
  // the document without a body.
  start.ifNoneMatch = s.hasLastFetched && s.lastFetched.rev == s.wantedRev ? "\"" + s.wantedRev + "\"" : "";
  return true;
}

void StoreVaccDocument(const VaccSettingsDoc& doc) {
  VaccSettingsState& s = vaccSettings;
  if (s.hasCurrent && s.current.rev == doc.rev) return;
  s.current = doc;
  ++s.docGeneration;
  s.hasCurrent = true;
}

bool SettleVaccFetch(std::int64_t id, int status, const std::optional<VaccSettingsDoc>& doc, bool refused,
                     double retryAfterSeconds, double now) {
  VaccSettingsState& s = vaccSettings;
  if (!s.inFlight || s.fetchId != id) return false;
  // Freed before the answer is judged, so a dropped one does not hold up the next fetch.
  s.inFlight = false;
  if (s.fetchWantGeneration != s.wantGeneration || !s.announced || s.wantedRev != s.fetchingRev) return false;
  if (status == 304 && s.hasLastFetched && s.lastFetched.rev == s.fetchingRev) {
    s.backoff = 0;
    const std::int64_t before = s.docGeneration;
    StoreVaccDocument(s.lastFetched);
    return s.docGeneration != before;
  }
  if (status >= 200 && status <= 299 && (doc || refused)) {
    s.backoff = 0;
    // `refused` is tested first because such an answer may bring no document. Either case blocks
    // fetching until the next announcement or a reset.
    if (refused || doc->rev != s.fetchingRev) {
      s.blocked = true;
      return false;
    }
    s.lastFetched = *doc;
    s.hasLastFetched = true;
    const std::int64_t before = s.docGeneration;
    StoreVaccDocument(*doc);
    return s.docGeneration != before;
  }
  BackOff(s, retryAfterSeconds, now);
  return false;
}

void ResetVaccSettings() {
  VaccSettingsState& s = vaccSettings;
  // Counted before hasCurrent is cleared, so the generation moves just when a document was in
  // force.
  if (s.hasCurrent) ++s.docGeneration;
  s.announced = false;
  s.hasLastFetched = false;
  s.inFlight = false;
  s.blocked = false;
  s.hasCurrent = false;
  s.current = VaccSettingsDoc{};
  s.lastFetched = VaccSettingsDoc{};
  ++s.wantGeneration;
  s.backoff = 0;
  s.nextTry = 0;
}

bool ParseVaccSettings(const std::string& body, VaccSettingsDoc& doc, bool& refused) {
  refused = false;
  // Each pinned value is copied: a document nested too deep to copy is no
  // document.
  const nlohmann::json document = ParseOutsideJson(body);
  if (document.is_discarded() || !document.is_object()) return false;
  const auto rev = document.find("rev");
  if (rev == document.end()) return false;
  if (rev->is_null()) {
    refused = true;
    return true;
  }
  if (!rev->is_string()) return false;
  const auto forced = document.find("forced");
  if (forced == document.end() || !forced->is_object()) return false;
  // Filled apart from `doc`, so a body rejected halfway leaves the caller's document untouched.
  VaccSettingsDoc parsed;
  parsed.rev = rev->get<std::string>();
  for (const auto& [name, entry] : forced->items()) {
    if (!entry.is_object() || !entry.contains("value")) return false;
    parsed.forced[name] = entry;
  }
  const auto policies = document.find("policies");
  if (policies != document.end() && policies->is_array()) {
    for (const nlohmann::json& policy : *policies) {
      const auto name = policy.is_object() ? policy.find("name") : policy.end();
      if (policy.is_object() && name != policy.end() && name->is_string()) {
        parsed.policies.push_back(name->get<std::string>());
      }
    }
  }
  doc = std::move(parsed);
  return true;
}
