#include "service/light_delivery.h"

#include <algorithm>
#include <mutex>
#include <utility>

#include "platform/sys/clock.h"
#include "service/lead_off_inhibit.h"
#include "service/lead_on_status.h"
#include "service/light_push.h"
#include "state/lead_off_switches.h"
#include "state/light_commands.h"
#include "state/served_lights.h"
#include "state/shared_state.h"
#include "util/log.h"
#include "util/outside_json.h"
#include "util/service_text.h"
#include "util/text.h"

namespace {

using nlohmann::json;

constexpr double kNever = std::numeric_limits<double>::infinity();
// A post that got no answer may still be applied by the service; until this
// long after it, the lane keeps comparing what it decided with what is
// shown.
constexpr double kLateLandingWindow = 120.0;
// A light sent again is remembered this long after, though shown as
// decided: what undid it once may undo it again.
constexpr double kResendMemory = 60.0;

std::string LightStreakKey(const std::string& airport, const std::string& kind) { return airport + '\x1f' + kind; }

// One light's state as a document of its own.
json SingleLightDocument(const std::string& name, const LightStateEntry& entry) {
  return entry.command ? entry.value : json{{name, entry.value}};
}

// A newer decision for the light waits in the outboxes, not yet taken by
// the lane. Caller holds stateMutex.
bool DecisionQueuedFor(const std::string& airport, const std::string& name) {
  const std::string quoted = "\"" + name + "\"";
  for (const LightStatusPost& post : lightStatusOutbox) {
    if (post.airport == airport && post.body.find(quoted) != std::string::npos) return true;
  }
  for (const LightCommand& command : lightCommandOutbox) {
    if (command.airport == airport && command.name == name) return true;
  }
  return false;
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

std::optional<bool> DecidedOn(const LightStateEntry& entry) {
  const json* on = &entry.value;
  if (entry.command) {
    const auto it = entry.value.find("on");
    if (it == entry.value.end()) return std::nullopt;
    on = &*it;
  }
  if (!on->is_boolean()) return std::nullopt;
  return on->get<bool>();
}

std::string DescribeLightKind(const std::string& name) {
  if (name.starts_with("REL-")) return "runway entrance lights";
  if (name.starts_with("LEAD-")) return "lead-on lights";
  if (name.starts_with("THL-")) return "take-off hold lights";
  return "automatic lights";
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

std::string FailureStreaks::Fail(const std::string& key, const std::string& text, double now) {
  const auto [it, began] = streaks_.try_emplace(key, Streak{text, now, false});
  if (began || it->second.told) return "";
  // The send after the first failure did not mend it either.
  it->second.told = true;
  return it->second.text;
}

bool FailureStreaks::End(const std::string& key) {
  const auto it = streaks_.find(key);
  if (it == streaks_.end()) return false;
  const bool told = it->second.told;
  streaks_.erase(it);
  return told;
}

std::vector<std::string> FailureStreaks::Due(double now) {
  std::vector<std::string> texts;
  for (auto& [key, streak] : streaks_) {
    if (streak.told || now < streak.since + kStreakTellAfter) continue;
    streak.told = true;
    texts.push_back(streak.text);
  }
  return texts;
}

double FailureStreaks::NextDue() const {
  double next = kNever;
  for (const auto& [key, streak] : streaks_) {
    if (!streak.told) next = std::min(next, streak.since + kStreakTellAfter);
  }
  return next;
}

LightDelivery::LightDelivery(RandomSource random)
    : statusRetries_(random, kLightRetryFirstDelay), leadOffRetries_(random, kLightRetryFirstDelay) {}

void LightDelivery::Decide(const std::string& airport, LightStateEntries entries) {
  AirportLights& lights = airports_[airport];
  for (auto& [name, entry] : entries) {
    LightRecord& record = lights.lights[name];
    // Still failing until this decision, or a newer one, is taken; still
    // shown otherwise until a read shows it.
    record = LightRecord{.decided = std::move(entry), .failing = record.failing, .resend = record.resend};
  }
}

void LightDelivery::Keep(std::deque<LightStatusPost>& statusPosts, std::deque<LeadOffInhibitPost>& leadOffPosts) {
  tokenSet_ = false;
  for (const LightStatusPost& post : statusPosts) {
    LightStateEntries entries;
    if (ReadLightStateEntries(ParseOutsideJson(post.body), entries)) {
      Decide(post.airport, std::move(entries));
    } else {
      WriteLogLine("light status POST " + post.airport + " dropped: the document is not a JSON object");
    }
  }
  for (const LeadOffInhibitPost& post : leadOffPosts) {
    for (std::string& id : ReadLeadOffRowIds(post.body)) leadOffRows_[post.airport].insert(std::move(id));
  }
  statusPosts.clear();
  leadOffPosts.clear();
  for (std::string& text : statusStreaks_.Due(NowSeconds())) Notify(std::move(text));
  for (std::string& text : leadOffStreaks_.Due(NowSeconds())) Notify(std::move(text));
  PublishNotices();
}

void LightDelivery::Send(const std::string& token, std::uint32_t tokenGeneration,
                         std::deque<LightStatusPost>& statusPosts, std::deque<LeadOffInhibitPost>& leadOffPosts) {
  if (tokenGeneration != tokenGeneration_) {
    tokenGeneration_ = tokenGeneration;
    BringRetriesForward(statusRetries_, NowSeconds());
    BringRetriesForward(leadOffRetries_, NowSeconds());
  }
  if (!tokenSet_) HandBackKept();
  tokenSet_ = true;
  CompareWithServed();
  SendStatus(token, statusPosts);
  SendKept(token);
  SendLeadOff(token, leadOffPosts);
  ReleaseDueRows();
  const double now = NowSeconds();
  for (std::string& text : statusStreaks_.Due(now)) Notify(std::move(text));
  for (std::string& text : leadOffStreaks_.Due(now)) Notify(std::move(text));
  ForgetSettled(now);
  PublishReadWaits();
  PublishNotices();
}

void LightDelivery::Notify(std::string text) { notices_.push_back(std::move(text)); }

void LightDelivery::PublishNotices() {
  if (notices_.empty()) return;
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    for (std::string& text : notices_) lightCommandNotices.push_back(std::move(text));
  }
  notices_.clear();
}

void LightDelivery::HandBackKept() {
  std::map<std::string, std::set<std::string>> handedBack;
  for (auto& [airport, lights] : airports_) {
    std::set<std::string> kinds;
    for (auto it = lights.lights.begin(); it != lights.lights.end();) {
      if (!it->second.kept) {
        ++it;
        continue;
      }
      handedBack[airport].insert(it->first);
      kinds.insert(DescribeLightKind(it->first));
      it = lights.lights.erase(it);
    }
    EndStreaksOf(airport, kinds, false);
  }
  if (handedBack.empty()) return;
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    for (const auto& [airport, names] : handedBack) HandBackAutomationLights(airport, names);
  }
  for (const auto& [airport, names] : handedBack) {
    WriteLogLine("light status " + airport + ": " + std::to_string(names.size()) +
                 " state(s) decided without a token dropped - decided again");
  }
}

void LightDelivery::PostDocument(const std::string& token, const std::string& airport, const json& document) {
  std::string response;
  const LightStatusAnswer answer =
      PostLeadOnStatus(LeadOnStatusContext{token, tokenGeneration_}, airport, document, response);
  LightStateEntries all;
  ReadLightStateEntries(document, all);
  LightStateEntries sent;
  if (answer.sent) ReadLightStateEntries(answer.posted, sent);
  // Lead-on lines held back while the status is stale: the lead-on
  // evaluation decides them again (heldLeadOnKeys).
  AirportLights& lights = airports_[airport];
  for (const auto& [name, entry] : all) {
    const auto it = lights.lights.find(name);
    if (!sent.count(name) && it != lights.lights.end() && it->second.decided == entry) lights.lights.erase(it);
  }
  if (!answer.sent) return;
  const double now = NowSeconds();
  if (answer.taken) {
    {
      std::lock_guard<std::mutex> lock(stateMutex);
      NoteServedAutomationLights(airport, answer.served, answer.began, now);
    }
    BookTaken(airport, sent, now);
    return;
  }
  const std::string reason = DescribePostFailure(answer.status, answer.error);
  if (IsRefusedPost(answer.status)) {
    BookRefused(token, airport, sent, answer.status, reason, response);
  } else {
    BookFailed(airport, sent, answer.status, answer.retryAfter, reason, now);
  }
}

void LightDelivery::BookTaken(const std::string& airport, const LightStateEntries& sent, double now) {
  const int failures = RetryFailures(statusRetries_, airport);
  ClearRetryEntry(statusRetries_, airport);
  AirportLights& lights = airports_[airport];
  lights.busySince = -1.0;
  if (failures > 0) {
    WriteLogLine("light status " + airport + ": taken again after " + std::to_string(failures) + " failure(s)");
  }
  std::set<std::string> kinds;
  for (const auto& [name, entry] : sent) {
    const auto it = lights.lights.find(name);
    // A newer decision for the light waits: it is not taken yet.
    if (it == lights.lights.end() || !(it->second.decided == entry)) continue;
    LightRecord& record = it->second;
    record.kept = false;
    record.failing = false;
    record.takenAt = now;
    record.confirmed = false;
    record.deferred = false;
    kinds.insert(DescribeLightKind(name));
  }
  EndStreaksOf(airport, kinds, true);
}

void LightDelivery::BookRefused(const std::string& token, const std::string& airport, const LightStateEntries& sent,
                                int status, const std::string& reason, const std::string& response) {
  if (sent.size() > 1) {
    // One light the service will not take must not cost the others.
    WriteLogLine("light status " + airport + ": " + std::to_string(sent.size()) + " state(s) refused (" + reason +
                 ") - sent again one by one");
    for (const auto& [name, entry] : sent) {
      // One of them failed otherwise: the rest wait for the back-off, kept.
      if (!IsRetryDue(statusRetries_, airport, NowSeconds(), "")) break;
      const AirportLights& lights = airports_[airport];
      const auto it = lights.lights.find(name);
      if (it != lights.lights.end() && it->second.decided == entry) PostDocument(token, airport, SingleLightDocument(name, entry));
    }
    return;
  }
  AirportLights& lights = airports_[airport];
  for (const auto& [name, entry] : sent) {
    const auto it = lights.lights.find(name);
    if (it == lights.lights.end() || !(it->second.decided == entry)) continue;
    lights.lights.erase(it);
    const std::string kind = DescribeLightKind(name);
    WriteLogLine("light status " + airport + ": " + CleanServiceText(name) + " refused (" + reason + ") - dropped");
    if (name.starts_with("THL-")) {
      // As a refused command: INOP marked or reverted, and not told.
      ApplyThlRefusal(airport, name, status, response);
    } else {
      Notify(kind + " at " + airport + ": " + CleanServiceText(name) + " refused by the service (" + reason + ")");
    }
    EndStreaksOf(airport, {kind}, false);
  }
}

void LightDelivery::BookFailed(const std::string& airport, const LightStateEntries& sent, int status, int retryAfter,
                               const std::string& reason, double now) {
  AirportLights& lights = airports_[airport];
  const RetryDecision decision = ScheduleRetry(statusRetries_, BeginRetryTicket(statusRetries_, airport, ""), now,
                                               status, std::min(retryAfter, kLightRetryAfterCap));
  // Over once the airport's status answers again (CompareWithServed).
  if ((status == 429 || status == 503) && retryAfter >= 1) lights.busySince = now;
  if (status == 0) lights.unansweredAt = now;
  WriteLogLine("light status " + airport + ": " + std::to_string(sent.size()) + " state(s) not taken (" + reason +
               ") - retrying in " + FormatFixed(decision.delay, 1) + " s");
  std::set<std::string> kinds;
  for (const auto& [name, entry] : sent) {
    const auto it = lights.lights.find(name);
    if (it == lights.lights.end() || !(it->second.decided == entry)) continue;
    it->second.failing = true;
    kinds.insert(DescribeLightKind(name));
  }
  for (const std::string& kind : kinds) {
    std::string text = statusStreaks_.Fail(
        LightStreakKey(airport, kind), kind + " at " + airport + " are not reaching the service (" + reason + ") - retrying",
        now);
    if (!text.empty()) Notify(std::move(text));
  }
}

void LightDelivery::EndStreaksOf(const std::string& airport, const std::set<std::string>& kinds, bool taken) {
  const AirportLights& lights = airports_[airport];
  for (const std::string& kind : kinds) {
    const bool failing = std::any_of(lights.lights.begin(), lights.lights.end(), [&](const auto& light) {
      return light.second.failing && DescribeLightKind(light.first) == kind;
    });
    if (failing) continue;
    if (statusStreaks_.End(LightStreakKey(airport, kind)) && taken) Notify(kind + " at " + airport + " reach the service again");
  }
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
      PostDocument(token, post.airport, document);
      continue;
    }
    // This decision replaces whatever older one waits for the same lights.
    Decide(post.airport, std::move(entries));
    if (IsRetryDue(statusRetries_, post.airport, NowSeconds(), "")) PostDocument(token, post.airport, document);
  }
  posts.clear();
}

void LightDelivery::SendKept(const std::string& token) {
  for (auto& [airport, lights] : airports_) {
    if (!IsRetryDue(statusRetries_, airport, NowSeconds(), "")) continue;
    LightStateEntries waiting;
    for (const auto& [name, record] : lights.lights) {
      if (record.kept) waiting.emplace(name, record.decided);
    }
    for (const json& document : LightStateDocumentsOf(waiting)) {
      if (!IsRetryDue(statusRetries_, airport, NowSeconds(), "")) break;
      PostDocument(token, airport, document);
    }
  }
}

void LightDelivery::CompareWithServed() {
  struct ShownOtherwise {
    std::string airport;
    std::string name;
    bool lit = false;
  };
  const double now = NowSeconds();
  std::vector<ShownOtherwise> otherwise;
  std::vector<std::string> answered;
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    for (auto& [airport, lights] : airports_) {
      const auto found = servedAutomationLights.find(airport);
      if (found == servedAutomationLights.end()) continue;
      const ServedAutomationLights& served = found->second;
      if (lights.busySince >= 0.0 && served.answeredAt > lights.busySince) {
        // The service answers the airport's status again: its wait is over.
        EndRetryWait(statusRetries_, airport, now);
        lights.busySince = -1.0;
        answered.push_back(airport);
      }
      for (auto& [name, record] : lights.lights) {
        // Only a read begun after the service took the decision can tell
        // that it was undone.
        if (record.kept || record.takenAt < 0.0 || served.readBegan <= record.takenAt) continue;
        const std::optional<bool> on = DecidedOn(record.decided);
        if (!on) continue;
        const auto shown = served.lights.find(name);
        const bool lit = shown != served.lights.end() && shown->second;
        if (lit == *on) {
          record.confirmed = true;
          record.deferred = false;
          if (record.resend.count > 0) resendStreaks_.Shown(airport, DescribeLightKind(name), name);
          record.resend = {.lastAt = record.resend.lastAt};
          continue;
        }
        if (!DecisionQueuedFor(airport, name)) otherwise.push_back({airport, name, lit});
      }
    }
  }
  for (const std::string& airport : answered) {
    WriteLogLine("light status " + airport + ": the service answers again - its wait is over");
  }
  for (const ShownOtherwise& shown : otherwise) {
    LightRecord& record = airports_[shown.airport].lights[shown.name];
    if (now < record.resend.notBefore) {
      record.deferred = true;
    } else {
      SendAgain(shown.airport, shown.name, shown.lit, now);
    }
  }
  std::set<std::pair<std::string, std::string>> stillOtherwise;
  for (const auto& [airport, lights] : airports_) {
    for (const auto& [name, record] : lights.lights) {
      if (record.resend.count > 0) stillOtherwise.emplace(airport, name);
    }
  }
  resendStreaks_.Retain(stillOtherwise);
  for (std::string& line : resendStreaks_.TakeLines()) Notify(std::move(line));
}

void LightDelivery::SendAgain(const std::string& airport, const std::string& name, bool lit, double now) {
  LightRecord& record = airports_[airport].lights[name];
  record.kept = true;
  record.takenAt = -1.0;
  record.confirmed = false;
  record.deferred = false;
  LightRecord::Resends& resend = record.resend;
  ++resend.count;
  resend.lastAt = now;
  const double wait = ResendDelayAfter(resend.count);
  resend.notBefore = now + wait;
  if (LogsResend(resend.count, resend.loggedAt, now)) {
    resend.loggedAt = now;
    WriteLogLine("light status " + airport + ": " + DescribeResend(name, lit, resend.count, wait));
  }
  resendStreaks_.Resent(airport, DescribeLightKind(name), name, resend.count);
}

void LightDelivery::ForgetSettled(double now) {
  for (auto it = airports_.begin(); it != airports_.end();) {
    AirportLights& lights = it->second;
    const bool lateLandingPossible = now - lights.unansweredAt < kLateLandingWindow;
    if (!lateLandingPossible) {
      std::erase_if(lights.lights, [&](const auto& light) {
        const LightRecord& record = light.second;
        return !record.kept && record.confirmed && !record.deferred && now - record.resend.lastAt > kResendMemory;
      });
    }
    if (lights.lights.empty() && !lateLandingPossible && lights.busySince < 0.0 && !lights.laneWaits) {
      it = airports_.erase(it);
    } else {
      ++it;
    }
  }
}

void LightDelivery::PublishReadWaits() {
  std::vector<std::pair<std::string, bool>> changes;
  for (auto& [airport, lights] : airports_) {
    bool waits = lights.busySince >= 0.0;
    for (const auto& [name, record] : lights.lights) {
      waits = waits || (!record.kept && record.takenAt >= 0.0 && !record.confirmed);
    }
    if (waits == lights.laneWaits) continue;
    lights.laneWaits = waits;
    changes.emplace_back(airport, waits);
  }
  if (changes.empty()) return;
  std::lock_guard<std::mutex> lock(stateMutex);
  for (const auto& [airport, waits] : changes) servedAutomationLights[airport].laneWaits = waits;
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
      if (failures > 0) {
        WriteLogLine("lead-off " + post.airport + ": switched again after " + std::to_string(failures) +
                     " failure(s)");
      }
      if (leadOffStreaks_.End(post.airport)) Notify("lead-off rows at " + post.airport + " are switched again");
      continue;
    }
    waiting.insert(ids.begin(), ids.end());
    const double now = NowSeconds();
    ScheduleRetry(leadOffRetries_, BeginRetryTicket(leadOffRetries_, post.airport, ""), now, answer.status,
                  std::min(answer.retryAfter, kLightRetryAfterCap));
    const std::string reason =
        answer.status == 0 ? std::string("no answer") : "HTTP " + std::to_string(answer.status);
    WriteLogLine("lead-off " + post.airport + ": " + std::to_string(ids.size()) + " row(s) NOT switched (" + reason +
                 ") - retrying");
    std::string text = leadOffStreaks_.Fail(
        post.airport, "lead-off rows at " + post.airport + " cannot be switched (" + reason + ") - retrying", now);
    if (!text.empty()) Notify(std::move(text));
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
  double next = std::min(statusStreaks_.NextDue(), leadOffStreaks_.NextDue());
  if (!tokenSet_) return next;
  for (const auto& [airport, lights] : airports_) {
    for (const auto& [name, record] : lights.lights) {
      if (record.kept) next = std::min(next, NextRetryAt(statusRetries_, airport));
      if (record.deferred) next = std::min(next, record.resend.notBefore);
    }
  }
  for (const auto& [airport, rows] : leadOffRows_) {
    if (!rows.empty()) next = std::min(next, NextRetryAt(leadOffRetries_, airport));
  }
  return next;
}

bool LightDelivery::WaitsForToken() const {
  if (tokenSet_) return false;
  return !KeepsNothing();
}

bool LightDelivery::KeepsNothing() const {
  const auto keeps = [](const auto& airport) {
    return std::any_of(airport.second.lights.begin(), airport.second.lights.end(),
                       [](const auto& light) { return light.second.kept; });
  };
  return std::none_of(airports_.begin(), airports_.end(), keeps) &&
         std::all_of(leadOffRows_.begin(), leadOffRows_.end(), [](const auto& rows) { return rows.second.empty(); });
}
