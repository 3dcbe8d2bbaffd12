#include "service/light_delivery.h"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <utility>

#include "service/lead_off_inhibit.h"
#include "service/lead_on_status.h"
#include "state/lead_off_switches.h"
#include "state/shared_state.h"
#include "util/log.h"
#include "util/outside_json.h"
#include "util/service_text.h"

namespace {

using nlohmann::json;

std::string RetryDelayText(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", seconds);
  return text;
}

// Adds `from` to `into` where `into` holds nothing newer for the light.
void KeepUnlessNewer(LightStateEntries& into, LightStateEntries from) {
  for (auto& [name, entry] : from) into.try_emplace(name, std::move(entry));
}

}  // namespace

bool ReadLightStateEntries(const json& document, LightStateEntries& entries) {
  if (!document.is_object()) return false;
  const auto id = document.find("id");
  if (id != document.end() && id->is_string() && !id->get_ref<const std::string&>().empty()) {
    entries[id->get<std::string>()] = LightStateEntry{document, true};
    return true;
  }
  for (const auto& [name, value] : document.items()) entries[name] = LightStateEntry{value, false};
  return true;
}

std::vector<json> LightStateDocumentsOf(const LightStateEntries& entries) {
  std::vector<json> documents;
  json map = json::object();
  for (const auto& [name, entry] : entries) {
    if (!entry.command) map[name] = entry.value;
  }
  if (!map.empty()) documents.push_back(std::move(map));
  for (const auto& [name, entry] : entries) {
    if (entry.command) documents.push_back(entry.value);
  }
  return documents;
}

std::string DescribeLightStates(const LightStateEntries& entries) {
  const bool rel = std::any_of(entries.begin(), entries.end(), [](const auto& e) { return e.first.starts_with("REL-"); });
  const bool lead =
      std::any_of(entries.begin(), entries.end(), [](const auto& e) { return e.first.starts_with("LEAD-"); });
  if (rel && lead) return "runway entrance and lead-on lights";
  if (rel) return "runway entrance lights";
  if (lead) return "lead-on lights";
  return "automatic lights";
}

std::string DescribePostFailure(int status, const std::string& error) {
  if (status == 0) return "no answer";
  std::string text = "HTTP " + std::to_string(status);
  if (status >= 200 && status < 300) return text + ", not the service's answer";
  return error.empty() ? text : text + ": " + error;
}

bool IsRefusedPost(int status) { return status >= 400 && status < 500 && status != 401 && status != 408 && status != 429; }

bool FailureStreaks::Begin(const std::string& airport, const std::string& what) {
  return told_.try_emplace(airport, what).second;
}

std::string FailureStreaks::End(const std::string& airport) {
  const auto it = told_.find(airport);
  if (it == told_.end()) return "";
  std::string what = std::move(it->second);
  told_.erase(it);
  return what;
}

LightDelivery::LightDelivery(RandomSource random)
    : statusRetries_(random, kLightRetryFirstDelay), leadOffRetries_(random, kLightRetryFirstDelay) {}

void LightDelivery::Keep(std::deque<LightStatusPost>& statusPosts, std::deque<LeadOffInhibitPost>& leadOffPosts) {
  tokenSet_ = false;
  for (const LightStatusPost& post : statusPosts) {
    LightStateEntries entries;
    if (ReadLightStateEntries(ParseOutsideJson(post.body), entries)) {
      for (auto& [name, entry] : entries) states_[post.airport][name] = std::move(entry);
    } else {
      WriteLogLine("light status POST " + post.airport + " dropped: the document is not a JSON object");
    }
  }
  for (const LeadOffInhibitPost& post : leadOffPosts) {
    for (std::string& id : ReadLeadOffRowIds(post.body)) leadOffRows_[post.airport].insert(std::move(id));
  }
  statusPosts.clear();
  leadOffPosts.clear();
}

void LightDelivery::Send(const std::string& token, std::uint32_t tokenGeneration,
                         std::deque<LightStatusPost>& statusPosts, std::deque<LeadOffInhibitPost>& leadOffPosts) {
  if (tokenGeneration != tokenGeneration_) {
    tokenGeneration_ = tokenGeneration;
    BringRetriesForward(statusRetries_, NowSeconds());
    BringRetriesForward(leadOffRetries_, NowSeconds());
  }
  tokenSet_ = true;
  SendStatus(token, statusPosts);
  SendLeadOff(token, leadOffPosts);
  ReleaseDueRows();
  if (!notices_.empty()) {
    std::lock_guard<std::mutex> lock(stateMutex);
    for (std::string& text : notices_) lightCommandNotices.push_back(std::move(text));
  }
  notices_.clear();
}

void LightDelivery::Notify(std::string text) { notices_.push_back(std::move(text)); }

bool LightDelivery::PostStates(const std::string& token, const std::string& airport, const json& document) {
  std::string response;
  const LightStatusAnswer answer = PostLeadOnStatus(LeadOnStatusContext{token}, airport, document, response);
  // Held back whole: the lead-on evaluation decides those lines again.
  if (!answer.sent) return true;
  if (answer.taken) {
    const int failures = RetryFailures(statusRetries_, airport);
    ClearRetryEntry(statusRetries_, airport);
    if (const std::string told = statusStreaks_.End(airport); !told.empty()) {
      WriteLogLine("light status " + airport + ": taken again" +
                   (failures > 0 ? " after " + std::to_string(failures) + " failure(s)" : std::string()));
      Notify(told + " at " + airport + " reach the service again");
    }
    return true;
  }
  LightStateEntries sent;
  ReadLightStateEntries(answer.posted, sent);
  const std::string reason = DescribePostFailure(answer.status, answer.error);
  const std::string what = DescribeLightStates(sent);
  const bool refused = IsRefusedPost(answer.status);
  if (refused) {
    // Answered, and it would be answered the same: not kept, and no reason
    // to hold the airport's next documents back.
    WriteLogLine("light status " + airport + ": " + std::to_string(sent.size()) + " state(s) refused (" + reason +
                 ") - dropped");
  } else {
    const RetryDecision decision = ScheduleRetry(statusRetries_, BeginRetryTicket(statusRetries_, airport, ""), NowSeconds(),
                                                 answer.status, answer.retryAfter);
    WriteLogLine("light status " + airport + ": " + std::to_string(sent.size()) + " state(s) not taken (" + reason +
                 ") - retrying in " + RetryDelayText(decision.delay) + " s");
    KeepUnlessNewer(states_[airport], std::move(sent));
  }
  if (statusStreaks_.Begin(airport, what)) {
    Notify(what + " at " + airport + " are not reaching the service (" + reason + ")" +
           (refused ? "" : " - retrying"));
  }
  return false;
}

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
      PostStates(token, post.airport, document);
      continue;
    }
    LightStateEntries& kept = states_[post.airport];
    if (!IsRetryDue(statusRetries_, post.airport, NowSeconds(), "")) {
      for (auto& [name, entry] : entries) kept[name] = std::move(entry);
      continue;
    }
    // This decision replaces whatever older one waits for the same lights.
    for (const auto& [name, entry] : entries) kept.erase(name);
    PostStates(token, post.airport, document);
  }
  posts.clear();

  for (auto it = states_.begin(); it != states_.end();) {
    const std::string airport = it->first;
    if (it->second.empty()) {
      it = states_.erase(it);
      continue;
    }
    ++it;
    if (!IsRetryDue(statusRetries_, airport, NowSeconds(), "")) continue;
    const LightStateEntries waiting = std::exchange(states_[airport], {});
    for (const json& document : LightStateDocumentsOf(waiting)) {
      if (IsRetryDue(statusRetries_, airport, NowSeconds(), "")) {
        PostStates(token, airport, document);
        continue;
      }
      LightStateEntries rest;
      ReadLightStateEntries(document, rest);
      KeepUnlessNewer(states_[airport], std::move(rest));
    }
  }
}

void LightDelivery::SendLeadOff(const std::string& token, std::deque<LeadOffInhibitPost>& posts) {
  std::string response;
  for (const LeadOffInhibitPost& post : posts) {
    std::vector<std::string> ids = ReadLeadOffRowIds(post.body);
    std::set<std::string>& waiting = leadOffRows_[post.airport];
    if (!IsRetryDue(leadOffRetries_, post.airport, NowSeconds(), "")) {
      // Switched again when the back-off ends, by the lead-off tick.
      waiting.insert(ids.begin(), ids.end());
      continue;
    }
    const LeadOffAnswer answer = PostLeadOffInhibit(token, post, response);
    if (answer.ok) {
      const int failures = RetryFailures(leadOffRetries_, post.airport);
      ClearRetryEntry(leadOffRetries_, post.airport);
      if (!leadOffStreaks_.End(post.airport).empty()) {
        WriteLogLine("lead-off " + post.airport + ": switched again after " + std::to_string(failures) +
                     " failure(s)");
        Notify("lead-off rows at " + post.airport + " are switched again");
      }
      continue;
    }
    waiting.insert(ids.begin(), ids.end());
    ScheduleRetry(leadOffRetries_, BeginRetryTicket(leadOffRetries_, post.airport, ""), NowSeconds(), answer.status,
                  answer.retryAfter);
    const std::string reason =
        answer.status == 0 ? std::string("no answer") : "HTTP " + std::to_string(answer.status);
    WriteLogLine("lead-off " + post.airport + ": " + std::to_string(ids.size()) + " row(s) NOT switched (" + reason +
                 ") - retrying");
    if (leadOffStreaks_.Begin(post.airport, "lead-off rows")) {
      Notify("lead-off rows at " + post.airport + " cannot be switched (" + reason + ") - retrying");
    }
  }
  posts.clear();
}

void LightDelivery::ReleaseDueRows() {
  const double now = NowSeconds();
  std::vector<std::pair<std::string, std::vector<std::string>>> due;
  for (auto it = leadOffRows_.begin(); it != leadOffRows_.end();) {
    if (it->second.empty()) {
      it = leadOffRows_.erase(it);
      continue;
    }
    if (!IsRetryDue(leadOffRetries_, it->first, now, "")) {
      ++it;
      continue;
    }
    due.emplace_back(it->first, std::vector<std::string>(it->second.begin(), it->second.end()));
    it = leadOffRows_.erase(it);
  }
  if (due.empty()) return;
  std::lock_guard<std::mutex> lock(stateMutex);
  for (const auto& [airport, ids] : due) ForgetLeadOffRowSwitches(airport, ids);
}

double LightDelivery::NextDue() const {
  double next = thlExpiry;
  if (!tokenSet_) return next;
  for (const auto& [airport, kept] : states_) {
    if (!kept.empty()) next = std::min(next, NextRetryAt(statusRetries_, airport));
  }
  for (const auto& [airport, rows] : leadOffRows_) {
    if (!rows.empty()) next = std::min(next, NextRetryAt(leadOffRetries_, airport));
  }
  return next;
}

bool LightDelivery::WaitsForToken() const {
  if (tokenSet_) return false;
  const bool states = std::any_of(states_.begin(), states_.end(), [](const auto& s) { return !s.second.empty(); });
  return states || !leadOffRows_.empty() || !droppedThlKeys.empty();
}

bool LightDelivery::KeepsNothing() const {
  const auto empty = [](const auto& kept) { return kept.second.empty(); };
  return std::all_of(states_.begin(), states_.end(), empty) &&
         std::all_of(leadOffRows_.begin(), leadOffRows_.end(), empty) && droppedThlKeys.empty() &&
         thlExpiry == std::numeric_limits<double>::infinity();
}

const LightStateEntries* LightDelivery::KeptStates(const std::string& airport) const {
  const auto it = states_.find(airport);
  return it == states_.end() ? nullptr : &it->second;
}
