// What the light lane keeps until the service took it: the automation's
// light states (REL, lead-on and THL, by airport and light name, a newer
// decision replacing an older one) and the lead-off rows whose switch did not
// reach the service. Each kind of light of an airport (REL, lead-on, THL) and
// the lead-off rows keep their own back-off (retry_scheduler.h, from 1 s; the
// service's Retry-After honoured up to 10 s, and over once the airport's
// status answers again), so one kind never waits behind another's failure:
// the kinds that do not fail go in one document, a failing kind in its own,
// commands alone. A document of several lights that the service refuses goes
// again light by light; a state refused on its own is then left out of its
// kind's documents until the light's decision changes or a minute passes, so
// the others go together. The
// lane also remembers each light's last decision once taken and compares it
// with what the airport's light status shows (served_lights.h): a state the
// service shows otherwise, undone by a post that landed late, is sent again.
// Without a token both kinds wait for one; when it comes back the light
// states decided meanwhile are handed back to the engines, which decide them
// anew. The controller is told of a failure only once it outlasts the next
// send (or 3 s), once per streak of each kind of light, and again when it
// ends; of refusals once per kind and airport while lights of that kind stay
// refused. A refused THL is marked for the screens (refusedThlLights). The
// light lane only; no lock of its own.
#pragma once

#include <cstdint>
#include <deque>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "service/resend_streaks.h"
#include "service/retry_scheduler.h"
#include "state/records.h"

// One light's state as the service takes it: a member of a state map, or a
// whole single command ({"id": name, ...}).
struct LightStateEntry {
  nlohmann::json value;  // the member's value, or the whole command
  bool command = false;

  bool operator==(const LightStateEntry&) const = default;
};

// Light name -> its newest state, for one airport.
using LightStateEntries = std::map<std::string, LightStateEntry>;

// Adds the states a light-status document carries: each member of a state
// map, or a single command (an object whose "id" is a non-empty text) under
// its "id". False, and nothing added, for anything but an object. Pure.
bool ReadLightStateEntries(const nlohmann::json& document, LightStateEntries& entries);

// The documents that carry `entries`: one state map of the members (when
// there are any), then each command. Pure.
std::vector<nlohmann::json> LightStateDocumentsOf(const LightStateEntries& entries);

// The state a light was decided to show: a member's boolean, a command's
// boolean "on"; none for anything else. Pure.
std::optional<bool> DecidedOn(const LightStateEntry& entry);

// What the controller is told a light is, by its name: "runway entrance
// lights", "lead-on lights", "take-off hold lights" or "automatic lights".
// Pure.
std::string DescribeLightKind(const std::string& name);

// The chat line of lights of one kind refused at an airport: the light's
// name when there is one (every name for THL), else how many. Pure.
std::string DescribeRefusal(const std::string& kind, const std::string& airport, const std::vector<std::string>& names,
                            const std::string& reason);

// Why a post did not take, for the log and the chat: "HTTP 500", "HTTP 403:
// <error>", "no answer", "HTTP 200, not the service's answer". Pure.
std::string DescribePostFailure(int status, const std::string& error);

// A refused post is not sent again: the service answered it and would answer
// the same (4xx but 401, 408 and 429). Pure.
bool IsRefusedPost(int status);

// The key of a kind of light at an airport: ICAO, 0x1F, the kind
// (DescribeLightKind). Pure.
std::string LightStreakKey(const std::string& airport, const std::string& kind);

// One light's state as a document of its own. Pure.
nlohmann::json SingleLightDocument(const std::string& name, const LightStateEntry& entry);

// A state refused on its own is left out of its kind's documents this long,
// unless the light's decision changes.
inline constexpr double kRefusedAloneFor = 60.0;
// A refusal at `refusedAt` (-1 none) still holds at `now`. Pure.
bool RefusedAlone(double refusedAt, double now);

inline constexpr double kLightRetryFirstDelay = 1.0;
// The longest Retry-After the light states and lead-off rows wait for: a
// busy service must not leave a landing's entrances as they were.
inline constexpr int kLightRetryAfterCap = 10;
// A failure streak is told once it outlasts the next send, or this long.
inline constexpr double kStreakTellAfter = 3.0;

// Streaks of failures per key (an airport and what failed) and what the
// controller was told of each. A streak is told only once it outlasts a
// mend: at its second failure, or kStreakTellAfter seconds after it began
// (Due); once told, its end is told too.
class FailureStreaks {
 public:
  // A failure of `key`'s work at `now`; `text` tells it (a streak keeps the
  // text of its first failure). The text to tell now, or empty.
  std::string Fail(const std::string& key, const std::string& text, double now);
  // `key`'s work was taken: true when a streak ends that was told.
  bool End(const std::string& key);
  // The texts of the streaks untold at `now` that began kStreakTellAfter ago
  // or earlier; they count as told from here on.
  std::vector<std::string> Due(double now);
  // When the next untold streak falls due; infinity when none.
  double NextDue() const;

 private:
  struct Streak {
    std::string text;
    double since = 0.0;
    bool told = false;
  };
  std::map<std::string, Streak> streaks_;
};

class LightDelivery {
 public:
  explicit LightDelivery(RandomSource random = {});

  // A flush without a token: the documents' states are kept and the lead-off
  // rows wait, until a token is set.
  void Keep(std::deque<LightStatusPost>& statusPosts, std::deque<LeadOffInhibitPost>& leadOffPosts);

  // A flush with `token`: first, when the token is back, every light state
  // kept without one is handed back to its engine. Then it compares the
  // lights taken with what the airports' light status shows, posts each
  // document whose airport is not backing off and then what is kept and due,
  // and the same for the lead-off switches; rows whose back-off ended are
  // forgotten by the lead-off tick, which switches them again. A failure's
  // back-off counts from its answer (NowSeconds). A new `tokenGeneration`
  // ends every back-off. Takes stateMutex in short sections; the caller must
  // not hold it.
  void Send(const std::string& token, std::uint32_t tokenGeneration, std::deque<LightStatusPost>& statusPosts,
            std::deque<LeadOffInhibitPost>& leadOffPosts);

  // NowSeconds when kept work falls due, a failure is to be told or a state
  // the service shows otherwise may go again; infinity when nothing waits
  // for a time (work kept without a token waits for the token).
  double NextDue() const;
  // Work is kept and no token was set at the last flush.
  bool WaitsForToken() const;

  // Nothing is kept to be sent.
  bool KeepsNothing() const;

 private:
  // One automation light of one airport.
  struct LightRecord {
    LightStateEntry decided;    // the engine's last decision
    bool kept = true;           // not taken yet: sent (again) when due
    bool failing = false;       // a post of it failed since it was last taken
    double takenAt = -1.0;      // NowSeconds when the service took `decided`; -1 not yet
    bool confirmed = false;     // a read begun after takenAt showed `decided`
    bool deferred = false;      // shown otherwise, sent again at resend.notBefore
    // Re-sends while the service shows the light otherwise; a newer
    // decision keeps them, a read showing the decision ends them.
    struct Resends {
      int count = 0;            // in a row
      double lastAt = -1e300;
      double notBefore = 0.0;
      double loggedAt = -1e300;
    } resend;
    double refusedAt = -1.0;    // the service refused it on its own; -1 not
    LightStateEntry refused;    // the state it refused
  };
  struct AirportLights {
    std::map<std::string, LightRecord> lights;  // light name ->
    double unansweredAt = -1e300;  // a post ended without an answer: it may still land
    double busySince = -1.0;       // the service asked to wait (429, 503); -1 not
    bool laneWaits = false;        // as published in servedAutomationLights
  };

  // How a failure streak ended: its lights taken, refused, or handed back
  // to the engines with a new token.
  enum class StreakEnd { kTaken, kRefused, kHandedBack };
  // Lights of one kind at one airport that the service refused this flush.
  struct Refusal {
    std::vector<std::string> names;
    std::string reason;  // of the first
  };
  using KindKey = std::pair<std::string, std::string>;  // ICAO, kind of light

  // The light's record when `entry` is still its decision; null otherwise (a
  // newer decision waits, or the light is gone).
  static LightRecord* RecordDeciding(AirportLights& lights, const std::string& name, const LightStateEntry& entry);
  // A newer decision for the light waits in the flush's documents (`taken`)
  // or in the outboxes, not yet taken by the lane. Caller holds stateMutex.
  static bool DecisionQueuedFor(const std::string& airport, const std::string& name,
                                const std::deque<LightStatusPost>& taken);
  // Records `entries` as the newest decisions of `airport`, kept to be sent;
  // `entries` become what was recorded (a THL red's carried callsigns), which
  // is what goes out.
  void Decide(const std::string& airport, LightStateEntries& entries);
  // Decides each document and posts it; one without light names goes once,
  // as it is.
  void SendStatus(const std::string& token, std::deque<LightStatusPost>& posts);
  // Posts `entries` of `airport`: the kinds that are due, those that do not
  // fail together, a failing kind in its own document, commands alone; a
  // state the service refused on its own a moment ago is left out.
  void PostStates(const std::string& token, const std::string& airport, const LightStateEntries& entries);
  // Posts one document of `airport` and books its answer.
  void PostDocument(const std::string& token, const std::string& airport, const nlohmann::json& document);
  void BookTaken(const std::string& airport, const LightStateEntries& sent, double now);
  void BookRefused(const std::string& token, const std::string& airport, const LightStateEntries& sent,
                   int status, const std::string& reason, const std::string& response);
  void BookFailed(const std::string& airport, const LightStateEntries& sent, int status, int retryAfter,
                  const std::string& reason, double now);
  // Ends the streak of each kind in `kinds` at `airport` whose lights no
  // longer fail, telling its end unless refusals ended it.
  void EndStreaksOf(const std::string& airport, const std::set<std::string>& kinds, StreakEnd end);
  // The kind's back-off at the airport is over (or there is none).
  bool KindDue(const std::string& airport, const std::string& kind, double now);
  // Posts what is kept and due, but not a light whose newer decision was
  // queued meanwhile: the next flush takes that one at once.
  void SendKept(const std::string& token);
  // Tells this flush's refusals, once per streak; a streak ends once no
  // light of its kind at its airport stays refused.
  void TellRefusals(double now);
  bool AnyRefused(const KindKey& key, double now) const;
  void SendLeadOff(const std::string& token, std::deque<LeadOffInhibitPost>& posts);
  void ReleaseDueRows();
  void HandBackKept();
  // `posts`: the flush's documents, not decided yet; a light with a newer
  // decision among them is not compared on its older one.
  void CompareWithServed(const std::deque<LightStatusPost>& posts);
  // Sends `name` of `airport` again: the service shows it `lit`, the other
  // way than decided.
  void SendAgain(const std::string& airport, const std::string& name, bool lit, double now);
  void ForgetSettled(double now);
  void PublishReadWaits();
  void Notify(std::string text);
  // Hands this flush's chat lines to the host timer and its THL marks to
  // the screens; takes stateMutex.
  void PublishNotices();

  std::map<std::string, AirportLights> airports_;             // ICAO ->
  std::map<std::string, std::set<std::string>> leadOffRows_;  // ICAO -> row ids to switch again
  RetryScheduler statusRetries_;  // key: ICAO, 0x1F, the kind of light
  RetryScheduler leadOffRetries_;
  std::uint32_t tokenGeneration_ = 0;
  bool tokenSet_ = false;
  FailureStreaks statusStreaks_;  // key: ICAO, 0x1F, the kind of light
  std::map<KindKey, Refusal> refusals_;  // this flush's
  std::set<KindKey> refusalStreaks_;     // told
  // The THL lights (ICAO, name) this lane marked refused (refusedThlLights),
  // and this flush's changes to the marks: true marks, false clears.
  std::set<std::pair<std::string, std::string>> thlMarked_;
  std::map<std::pair<std::string, std::string>, bool> thlMarkChanges_;
  FailureStreaks leadOffStreaks_;
  ResendStreaks resendStreaks_;
  std::vector<std::string> notices_;  // chat lines of this flush
};
