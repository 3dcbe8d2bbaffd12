/*
 * Holds the latest decision for each automatic light until the service has taken it and is seen to
 * show it. A pass enters through Send with a token, or through Keep without one, which stores
 * decisions and posts nothing. Send compares the records with the served lights, posts, books the
 * answers, then forgets what is settled and publishes. Back-off runs per airport and kind of light
 * for status posts and per airport for lead-off rows. The records belong to the lane; stateMutex
 * guards the shared tables and is released before requests.
 */
#include "service/light_delivery.h"

#include <algorithm>
#include <mutex>
#include <utility>

#include "platform/sys/clock.h"
#include "service/lead_off_inhibit.h"
#include "service/lead_on_status.h"
#include "service/light_push.h"
#include "service/worker_wake.h"
#include "state/lead_off_switches.h"
#include "state/light_commands.h"
#include "state/served_lights.h"
#include "state/shared_state.h"
#include "state/thl_display.h"
#include "util/log.h"
#include "util/outside_json.h"
#include "util/service_text.h"
#include "util/text.h"

namespace {

using nlohmann::json;

// A post that got no answer may still be applied by the service; until this
// long after it, the lane keeps comparing what it decided with what is
// shown.
constexpr double kLateLandingWindow = 120.0;
// A light sent again is remembered this long after, though shown as
// decided: what undid it once may undo it again.
constexpr double kResendMemory = 60.0;

// The kinds of light with a back-off of their own at each airport
// (DescribeLightKind).
const char* const kLightKinds[] = {"runway entrance lights", "lead-on lights", "take-off hold lights",
                                   "automatic lights"};

// `newer` replaces `older` of THL light `name` before the service took it: a
// red that stays red keeps the rising command's callsigns.
void CarryThlCallsigns(const std::string& name, const LightStateEntry& older, LightStateEntry& newer) {
  // Both entries must be commands, the older with "armed" and the newer without it, so a newer
  // command that brings its own callsigns is left alone.
  if (!name.starts_with("THL-") || !older.command || !newer.command) return;
  if (!older.value.contains("armed") || newer.value.contains("armed")) return;
  // DecidedOn may give no value; comparing with true rejects that case as well as an off.
  if (DecidedOn(older) != true || DecidedOn(newer) != true) return;
  // A member the older command has overwrites the newer one's; a member it lacks leaves the newer
  // one as it is.
  for (const char* member : {"armed", "hazard", "predicted", "atc", "v"}) {
    const auto it = older.value.find(member);
    if (it != older.value.end()) newer.value[member] = *it;
  }
}

}  // namespace

// Reads the shared outboxes, so the caller holds stateMutex. `taken` are the posts this pass has
// already removed from the outbox; without them a decision in hand would look as if there were
// none.
bool LightDelivery::DecisionQueuedFor(const std::string& airport, const std::string& name,
                                      const std::deque<LightStatusPost>& taken) {
  // The quotes make the text search match whole names: "THL-1" is not found in a body that only
  // has "THL-10". A name also matches as a value, as in {"id": "LEAD-1"}.
  const std::string quoted = "\"" + name + "\"";
  const std::deque<LightStatusPost>& queued = lightStatusOutbox;
  for (const std::deque<LightStatusPost>* posts : {&taken, &queued}) {
    for (const LightStatusPost& post : *posts) {
      if (post.airport == airport && post.body.find(quoted) != std::string::npos) return true;
    }
  }
  for (const LightCommand& command : lightCommandOutbox) {
    if (command.airport == airport && command.name == name) return true;
  }
  return false;
}

LightDelivery::LightDelivery(RandomSource random)
    : statusRetries_(random, kLightRetryFirstDelay), leadOffRetries_(random, kLightRetryFirstDelay) {}

// Gives the record only while it still holds the decision that was sent. Null means that the light
// was decided anew or dropped since, so an answer to the old post must not be booked on it. The
// pointer is good until the record is erased.
LightRecord* LightDelivery::RecordDeciding(AirportLights& lights, const std::string& name,
                                           const LightStateEntry& entry) {
  const auto it = lights.lights.find(name);
  return it != lights.lights.end() && it->second.decided == entry ? &it->second : nullptr;
}

// `entries` is changed in place, as a newer command may inherit callsigns here.
void LightDelivery::Decide(const std::string& airport, LightStateEntries& entries) {
  AirportLights& lights = airports_[airport];
  const double now = NowSeconds();
  for (auto& [name, entry] : entries) {
    const auto found = lights.lights.find(name);
    const LightRecord* older = found != lights.lights.end() ? &found->second : nullptr;
    // A rising THL command the service has not taken yet (kept, or refused
    // and offered again later) keeps its callsigns when a newer length of
    // the same red replaces it.
    if (older && older->takenAt < 0.0) CarryThlCallsigns(name, older->decided, entry);
    LightRecord record = Redecided(older, entry, now);
    // A refused THL stays marked while it is decided as it was refused (a
    // red of another length is the same red).
    if (record.refusedAt < 0.0 || !SameDecision(entry, record.refused)) MarkThl(airport, name, false);
    // `older` points into the record overwritten here, so this must stay the last step.
    lights.lights[name] = std::move(record);
  }
}

// thlMarked_ is the lane's own copy of the marks, which lets it detect a change without
// stateMutex. Real changes wait in thlMarkChanges_ for PublishNotices; if a light changes twice
// before that, the later value wins.
void LightDelivery::MarkThl(const std::string& airport, const std::string& name, bool refused) {
  if (!name.starts_with("THL-")) return;
  const std::pair<std::string, std::string> light{airport, name};
  const bool changed = refused ? thlMarked_.insert(light).second : thlMarked_.erase(light) > 0;
  if (changed) thlMarkChanges_[light] = refused;
}

// Clears the mark first, since it->first is gone after the erase. Returns the next iterator, so a
// loop can go on while it erases.
std::map<std::string, LightRecord>::iterator LightDelivery::Forget(const std::string& airport,
                                                                   std::map<std::string, LightRecord>::iterator it) {
  MarkThl(airport, it->first, false);
  return airports_[airport].lights.erase(it);
}

// The pass without a token. Decisions go into the records and row ids into leadOffRows_, after
// which the posts themselves are no longer needed. Clearing tokenSet_ makes the next Send hand the
// kept states back before it posts.
void LightDelivery::Keep(std::deque<LightStatusPost>& statusPosts, std::deque<LeadOffInhibitPost>& leadOffPosts) {
  tokenSet_ = false;
  for (const LightStatusPost& post : statusPosts) {
    LightStateEntries entries;
    if (ReadLightStateEntries(ParseOutsideJson(post.body), entries)) {
      Decide(post.airport, entries);
    } else {
      WriteLogLine("light status POST " + post.airport + " dropped: the document is not a JSON object");
    }
  }
  for (const LeadOffInhibitPost& post : leadOffPosts) {
    // Only the ids are stored, not the switch position: ReleaseDueRows later frees the rows to be
    // decided anew. The set folds repeated ids into one.
    for (std::string& id : ReadLeadOffRowIds(post.body)) leadOffRows_[post.airport].insert(std::move(id));
  }
  statusPosts.clear();
  leadOffPosts.clear();
  for (std::string& text : statusStreaks_.Due(NowSeconds())) Notify(std::move(text));
  for (std::string& text : leadOffStreaks_.Due(NowSeconds())) Notify(std::move(text));
  PublishNotices();
}

// The order of the steps matters. Kept states are handed back before anything is posted, the
// comparison sees the new posts before they go out, and publishing comes last so that it carries
// the texts and marks of the whole pass.
void LightDelivery::Send(const std::string& token, std::uint32_t tokenGeneration,
                         std::deque<LightStatusPost>& statusPosts, std::deque<LeadOffInhibitPost>& leadOffPosts) {
  // Waits earned with the former token need not hold for the new one, so both kinds of retry are
  // brought forward.
  if (tokenGeneration != tokenGeneration_) {
    tokenGeneration_ = tokenGeneration;
    BringRetriesForward(statusRetries_, NowSeconds());
    BringRetriesForward(leadOffRetries_, NowSeconds());
  }
  // Runs on the first pass with a token after one without. Decisions kept meanwhile may be long
  // outdated, so they are decided again instead of posted.
  if (!tokenSet_) HandBackKept();
  tokenSet_ = true;
  // Gets the posts in hand so that a light with a newer decision among them is not sent again with
  // its old one.
  CompareWithServed(statusPosts);
  SendStatus(token, statusPosts);
  OfferRefusedAgain(NowSeconds());
  SendKept(token);
  SendLeadOff(token, leadOffPosts);
  ReleaseDueRows();
  const double now = NowSeconds();
  for (std::string& text : statusStreaks_.Due(now)) Notify(std::move(text));
  for (std::string& text : leadOffStreaks_.Due(now)) Notify(std::move(text));
  TellRefusals();
  // Comes before PublishReadWaits, which looks at the records that remain.
  ForgetSettled(now);
  PublishReadWaits();
  PublishNotices();
}

void LightDelivery::Notify(std::string text) { notices_.push_back(std::move(text)); }

// Notices and marks are collected without the lock during the pass and handed over here in one
// short hold.
void LightDelivery::PublishNotices() {
  if (notices_.empty() && thlMarkChanges_.empty()) return;
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    for (std::string& text : notices_) lightCommandNotices.push_back(std::move(text));
    for (const auto& [light, refused] : thlMarkChanges_) MarkThlRefused(light.first, light.second, refused);
  }
  // The texts were moved from, so the entries left behind are cleared before the next pass adds to
  // them.
  notices_.clear();
  thlMarkChanges_.clear();
}

// Drops the kept records and gives their names back to the automation. Records that are not kept
// stay, as the comparison with the served lights still needs them.
void LightDelivery::HandBackKept() {
  std::map<std::string, std::set<std::string>> handedBack;
  for (auto& [airport, lights] : airports_) {
    std::set<std::string> kinds;
    for (auto it = lights.lights.begin(); it != lights.lights.end();) {
      if (!it->second.kept) {
        ++it;
        continue;
      }
      // The name is copied into the set before Forget erases the record that owns it.
      handedBack[airport].insert(it->first);
      kinds.insert(DescribeLightKind(it->first));
      if (it->second.resend.count > 0) resendStreaks_.HandedBack(airport, DescribeLightKind(it->first), it->first);
      it = Forget(airport, it);
    }
    // Must follow the erasures: a dropped light still marked failing would otherwise hold its
    // kind's streak open.
    EndStreaksOf(airport, kinds, StreakEnd::kHandedBack);
  }
  for (std::string& line : resendStreaks_.TakeLines()) Notify(std::move(line));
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

// Posts one document and books the outcome on the records. `all` is what the document decides and
// `sent` what went out; the difference is what the split withheld. The answer then leads to
// exactly one of BookTaken, BookRefused and BookFailed.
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
    // A record that has since been decided otherwise is left. Plain erase is enough here, because
    // withheld names begin with "LEAD-" and so carry no THL mark.
    if (!sent.count(name) && it != lights.lights.end() && it->second.decided == entry) lights.lights.erase(it);
  }
  if (!answer.sent) return;
  for (const auto& [name, entry] : sent) {
    if (LightRecord* record = RecordDeciding(lights, name, entry)) record->tried = true;
  }
  const double now = NowSeconds();
  if (answer.taken) {
    {
      // The time the request began goes along with the echoed lights, as a later comparison
      // depends on when a read started, not on when it ended.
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

// Works in two rounds. The first ends the back-off for the kinds that were sent, as the service
// evidently answers. The second settles the records whose decision is still the one posted, and
// only their kinds can end a failure streak.
void LightDelivery::BookTaken(const std::string& airport, const LightStateEntries& sent, double now) {
  AirportLights& lights = airports_[airport];
  lights.busySince = -1.0;
  std::set<std::string> kinds;
  for (const auto& [name, entry] : sent) kinds.insert(DescribeLightKind(name));
  for (const std::string& kind : kinds) {
    const std::string key = LightStreakKey(airport, kind);
    // Read before the entry is cleared, which would lose the count for the log line.
    const int failures = RetryFailures(statusRetries_, key);
    ClearRetryEntry(statusRetries_, key);
    if (failures > 0) {
      WriteLogLine("light status " + airport + ": taken again after " + std::to_string(failures) + " failure(s) (" +
                   kind + ")");
    }
  }
  kinds.clear();
  for (const auto& [name, entry] : sent) {
    // A newer decision for the light waits: it is not taken yet.
    LightRecord* record = RecordDeciding(lights, name, entry);
    if (!record) continue;
    // No longer kept but with takenAt set, the record now falls under CompareWithServed. It stays
    // unconfirmed until a read begun after `now` shows the light as decided.
    record->kept = false;
    record->failing = false;
    record->refusedAt = -1.0;
    record->takenAt = now;
    record->confirmed = false;
    record->deferred = false;
    MarkThl(airport, name, false);
    kinds.insert(DescribeLightKind(name));
  }
  // Called after the failing flags are cleared, since it looks at them to see whether a kind still
  // fails.
  EndStreaksOf(airport, kinds, StreakEnd::kTaken);
}

// Schedules a retry per kind, then marks the records whose decision still stands as failing. Their
// kept flag is not touched.
void LightDelivery::BookFailed(const std::string& airport, const LightStateEntries& sent, int status, int retryAfter,
                               const std::string& reason, double now) {
  AirportLights& lights = airports_[airport];
  std::set<std::string> kinds;
  for (const auto& [name, entry] : sent) kinds.insert(DescribeLightKind(name));
  double delay = 0.0;
  for (const std::string& kind : kinds) {
    const std::string key = LightStreakKey(airport, kind);
    const RetryDecision decision = ScheduleRetry(statusRetries_, BeginRetryTicket(statusRetries_, key, ""), now,
                                                 status, std::min(retryAfter, kLightRetryAfterCap));
    // The log line names the longest wait: with kinds due in 4 s and 8 s it says 8.0 s, though the
    // first kind may go earlier.
    delay = std::max(delay, decision.delay);
  }
  // Over once the airport's status answers again (CompareWithServed).
  if ((status == 429 || status == 503) && retryAfter >= 1) lights.busySince = now;
  // Without an answer the post may still take effect later; this time starts the window in which
  // ForgetSettled drops no record of the airport.
  if (status == 0) lights.unansweredAt = now;
  WriteLogLine("light status " + airport + ": " + std::to_string(sent.size()) + " state(s) not taken (" + reason +
               ") - retrying in " + FormatFixed(delay, 1) + " s");
  kinds.clear();
  for (const auto& [name, entry] : sent) {
    LightRecord* record = RecordDeciding(lights, name, entry);
    if (!record) continue;
    record->failing = true;
    kinds.insert(DescribeLightKind(name));
  }
  for (const std::string& kind : kinds) {
    // An empty text means there is nothing to tell the controller for this failure.
    std::string text = statusStreaks_.Fail(
        LightStreakKey(airport, kind), kind + " at " + airport + " are not reaching the service (" + reason + ") - retrying",
        now);
    if (!text.empty()) Notify(std::move(text));
  }
}

// A streak covers a whole kind at an airport, so it ends only when no light of that kind is still
// failing: with two lead-on lights failing and one taken, nothing is told yet.
void LightDelivery::EndStreaksOf(const std::string& airport, const std::set<std::string>& kinds, StreakEnd end) {
  const AirportLights& lights = airports_[airport];
  for (const std::string& kind : kinds) {
    const bool failing = std::any_of(lights.lights.begin(), lights.lights.end(), [&](const auto& light) {
      return light.second.failing && DescribeLightKind(light.first) == kind;
    });
    // The order of the test matters: End() is not called while a light still fails, and its result
    // tells whether there was a streak to report.
    if (failing || !statusStreaks_.End(LightStreakKey(airport, kind))) continue;
    if (end == StreakEnd::kTaken) Notify(kind + " at " + airport + " reach the service again");
    if (end == StreakEnd::kHandedBack) {
      Notify(kind + " at " + airport + ": no longer retried - decided again now that a token is set");
    }
  }
}

// Finds the lights that the service took but does not show as decided. Under stateMutex it only
// compares and collects; logging and sending again follow after the lock is released.
void LightDelivery::CompareWithServed(const std::deque<LightStatusPost>& posts) {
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
      // Only an answer later than the failure counts; an older one says nothing about the present
      // state.
      if (lights.busySince >= 0.0 && served.answeredAt > lights.busySince) {
        // The service answers the airport's status again: its wait is over.
        for (const char* kind : kLightKinds) EndRetryWait(statusRetries_, LightStreakKey(airport, kind), now);
        lights.busySince = -1.0;
        answered.push_back(airport);
      }
      for (auto& [name, record] : lights.lights) {
        // Only a read begun after the service took the decision can tell
        // that it was undone.
        if (record.kept || record.takenAt < 0.0 || served.readBegan <= record.takenAt) continue;
        const std::optional<bool> on = DecidedOn(record.decided);
        // A decision that is neither on nor off cannot be compared with a lit state.
        if (!on) continue;
        const auto shown = served.lights.find(name);
        // A light missing from the served status counts as dark, so a decided ON that is absent is
        // a difference and a decided OFF is a match.
        const bool lit = shown != served.lights.end() && shown->second;
        if (lit == *on) {
          record.confirmed = true;
          record.deferred = false;
          if (record.resend.count > 0) resendStreaks_.Shown(airport, DescribeLightKind(name), name);
          // Resets the count and the wait but keeps lastAt, on which ForgetSettled counts
          // kResendMemory. A light last sent again at 100 s and shown correctly at 110 s is thus
          // remembered until after 160 s.
          record.resend = {.lastAt = record.resend.lastAt};
          continue;
        }
        // With a newer decision already queued, sending the old one again would only work against
        // it.
        if (!DecisionQueuedFor(airport, name, posts)) otherwise.push_back({airport, name, lit});
      }
    }
  }
  for (const std::string& airport : answered) {
    WriteLogLine("light status " + airport + ": the service answers again - its wait is over");
  }
  for (const ShownOtherwise& shown : otherwise) {
    // The collected names still have their records, since nothing was erased after the comparison.
    LightRecord& record = airports_[shown.airport].lights[shown.name];
    // Too early to send again: the deferred flag makes NextDue report the time and stops
    // ForgetSettled from dropping the record.
    if (now < record.resend.notBefore) {
      record.deferred = true;
    } else {
      SendAgain(shown.airport, shown.name, shown.lit, now);
    }
  }
  // Lights replaced, forgotten or shown correctly since no longer have a resend count, so their
  // entries must leave the streaks too.
  std::set<std::pair<std::string, std::string>> stillOtherwise;
  for (const auto& [airport, lights] : airports_) {
    for (const auto& [name, record] : lights.lights) {
      if (record.resend.count > 0) stillOtherwise.emplace(airport, name);
    }
  }
  resendStreaks_.Retain(stillOtherwise);
  for (std::string& line : resendStreaks_.TakeLines()) Notify(std::move(line));
}

// Does not post. It puts the record back into the kept, untaken state, and Send goes on to its
// posting steps after the comparison.
void LightDelivery::SendAgain(const std::string& airport, const std::string& name, bool lit, double now) {
  LightRecord& record = airports_[airport].lights[name];
  record.kept = true;
  // Cleared so that CompareWithServed leaves the light alone until the service has taken it once
  // more.
  record.takenAt = -1.0;
  record.confirmed = false;
  record.deferred = false;
  LightRecord::Resends& resend = record.resend;
  ++resend.count;
  resend.lastAt = now;
  // Taken after the increment, so the first resend asks for the delay of count 1.
  const double wait = ResendDelayAfter(resend.count);
  resend.notBefore = now + wait;
  // Not each resend is logged, so a light that is undone again and again does not fill the log;
  // loggedAt moves only when a line is written.
  if (LogsResend(resend.count, resend.loggedAt, now)) {
    resend.loggedAt = now;
    WriteLogLine("light status " + airport + ": " + DescribeResend(name, lit, resend.count, wait));
  }
  resendStreaks_.Resent(airport, DescribeLightKind(name), name, resend.count);
}

// A record goes only when it is taken, confirmed, not deferred and past the resend memory. After a
// post unanswered at 1000 s the airport's records all stay until 1120 s, as that post may still
// undo what is shown.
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
    // While laneWaits is set the airport stays, even without lights: PublishReadWaits must first
    // tell the shared state that the waiting is over, so the erase comes a pass later.
    if (lights.lights.empty() && !lateLandingPossible && lights.busySince < 0.0 && !lights.laneWaits) {
      it = airports_.erase(it);
    } else {
      ++it;
    }
  }
}

// Tells the shared state at which airports the lane depends on a fresh read: where the service
// asked for a pause, or where a taken decision is not yet seen as shown. laneWaits remembers what
// was last published, so unchanged airports cost no lock.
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
  // The index creates an entry for an airport that has none yet, so the flag is not lost.
  for (const auto& [airport, waits] : changes) servedAutomationLights[airport].laneWaits = waits;
}

// Posts the row switches airport by airport. Rows that cannot go now are only remembered by id,
// since the lead-off tick decides them afresh later.
void LightDelivery::SendLeadOff(const std::string& token, std::deque<LeadOffInhibitPost>& posts) {
  std::string response;
  bool taken = false;
  for (const LeadOffInhibitPost& post : posts) {
    std::vector<std::string> ids = ReadLeadOffRowIds(post.body);
    // The index may leave an empty set behind; ReleaseDueRows removes it.
    std::set<std::string>& waiting = leadOffRows_[post.airport];
    // Tested per post, so once a post fails, a later one for the same airport in this loop waits
    // instead of being tried at once.
    if (!IsRetryDue(leadOffRetries_, post.airport, NowSeconds(), "")) {
      // Switched again when the back-off ends, by the lead-off tick.
      waiting.insert(ids.begin(), ids.end());
      continue;
    }
    const LeadOffAnswer answer = PostLeadOffInhibit(token, post, response);
    if (answer.ok) {
      {
        std::lock_guard<std::mutex> lock(stateMutex);
        // The time of the decision goes along with the time it was taken, so the shared books can
        // relate the answer to the decision it belongs to.
        NoteLeadOffRowsTaken(post.airport, ids, post.decidedAt, SteadyNanoseconds());
      }
      taken = true;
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
    // Unlike light status, lead-off has no separate path for a refusal: any failure is scheduled
    // for a retry, with the service's wait capped.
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
  // The airport maps held now were read before the switches: the next pass
  // reads them again.
  if (taken) AskForPass();
}

// Sends nothing itself. For airports whose back-off is over it forgets the row switches in the
// shared state, which lets the lead-off tick switch them again. Rows still backing off stay.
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
    // Copied out first, so that stateMutex is held just for the final loop and not taken at all
    // when nothing is due.
    due.emplace_back(it->first, std::vector<std::string>(it->second.begin(), it->second.end()));
    it = leadOffRows_.erase(it);
  }
  if (due.empty()) return;
  std::lock_guard<std::mutex> lock(stateMutex);
  for (const auto& [airport, ids] : due) ForgetLeadOffRowSwitches(airport, ids);
}

// The earliest moment, on the NowSeconds clock, at which the lane has something to do. It must
// cover the waits the passes act on, or a retry would sit until some other event woke the lane.
double LightDelivery::NextDue() const {
  double next = std::min(statusStreaks_.NextDue(), leadOffStreaks_.NextDue());
  // Without a token nothing can be posted, so only the notices of the streaks have a due time.
  if (!tokenSet_) return next;
  for (const auto& [airport, lights] : airports_) {
    for (const auto& [name, record] : lights.lights) {
      if (record.kept) {
        next = std::min(next, NextRetryAt(statusRetries_, LightStreakKey(airport, DescribeLightKind(name))));
      }
      // A deferred light is not kept, so its own waiting time has to be counted here.
      if (record.deferred) next = std::min(next, record.resend.notBefore);
      next = std::min(next, RecordDueAt(record));
    }
  }
  for (const auto& [airport, rows] : leadOffRows_) {
    if (!rows.empty()) next = std::min(next, NextRetryAt(leadOffRetries_, airport));
  }
  return next;
}

// tokenSet_ tells of the last pass, not of the present moment: it is false from a Keep until the
// next Send.
bool LightDelivery::WaitsForToken() const {
  if (tokenSet_) return false;
  return !KeepsNothing();
}

// Counts what still has to go out. A decision that was taken and only awaits its confirmation does
// not count, nor does an empty row set left by SendLeadOff.
bool LightDelivery::KeepsNothing() const {
  const auto keeps = [](const auto& airport) {
    return std::any_of(airport.second.lights.begin(), airport.second.lights.end(),
                       [](const auto& light) { return light.second.kept; });
  };
  return std::none_of(airports_.begin(), airports_.end(), keeps) &&
         std::all_of(leadOffRows_.begin(), leadOffRows_.end(), [](const auto& rows) { return rows.second.empty(); });
}
