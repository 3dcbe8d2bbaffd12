// What the light lane keeps until the service took it: the automation's
// light states (REL, lead-on and THL, by airport and light name, a newer
// decision replacing an older one) and the lead-off rows whose switch did not
// reach the service. Each kind of light of an airport (REL, lead-on, THL) and
// the lead-off rows keep their own back-off (retry_scheduler.h, from 1 s; the
// service's Retry-After honoured up to 10 s, and over once the airport's
// status answers again), so one kind never waits behind another's failure:
// the kinds that do not fail go in one document, a failing kind in its own,
// commands alone. The back-off paces the re-sends of one decision: a new
// decision goes once within 10 s of being made (light_records.h). A document
// of several lights that the service refuses goes again light by light; a
// light refused on its own then goes in a post of its own for a minute, the
// decision refused left out, and is offered again after that minute unless
// the service shows it by then. The lane also remembers each light's last
// decision once taken and compares it with what the airport's light status
// shows (served_lights.h): a state the service shows otherwise, undone by a
// post that landed late, is sent again. Without a token both kinds wait for
// one; when it comes back the light states decided meanwhile are handed back
// to the engines, which decide them anew. The controller is told of a
// failure only once it outlasts the next send (or 3 s), once per streak of
// each kind of light, and again when it ends; of a refused light the first
// time it is refused, and not again while it stays refused. A refused light
// is no longer offered again once nothing can take it: its airport left the
// active airports, or it is not on the airport's map (a THL: its runway not
// in the airport's runway data). A refused THL is marked for the screens
// (refusedThlLights) until its decision changes or the service takes it. The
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

#include "service/light_records.h"
#include "service/reply_readers.h"  // DescribePostFailure
#include "service/resend_streaks.h"
#include "service/retry_scheduler.h"
#include "state/records.h"

// Adds the states a light-status document carries: each member of a state
// map, or a single command (an object whose "id" is a non-empty text) under
// its "id". False, and nothing added, for anything but an object. Pure.
bool ReadLightStateEntries(const nlohmann::json& document, LightStateEntries& entries);

// The documents that carry `entries`: one state map of the members (when
// there are any), then each command. Pure.
std::vector<nlohmann::json> LightStateDocumentsOf(const LightStateEntries& entries);

// What the controller is told a light is, by its name: "runway entrance
// lights", "lead-on lights", "take-off hold lights" or "automatic lights".
// Pure.
std::string DescribeLightKind(const std::string& name);

// The chat line of lights of one kind refused at an airport: the light's
// name when there is one (every name for THL), else how many. Pure.
std::string DescribeRefusal(const std::string& kind, const std::string& airport, const std::vector<std::string>& names,
                            const std::string& reason);

// A refused post is not sent again: the service answered it and would answer
// the same (4xx but 401, 408 and 429). Pure.
bool IsRefusedPost(int status);

// Why nothing can take the light `name` of `airport` now, or empty when
// something can: the airport is out of the active airports, or the light is
// not on its installed map (an entrance or a lead-on line), or a THL's
// runway is not in the airport's runway data once that is read. Caller
// holds stateMutex.
std::string WhyNothingTakes(const std::string& airport, const std::string& name);

// The key of a kind of light at an airport: ICAO, 0x1F, the kind
// (DescribeLightKind). Pure.
std::string LightStreakKey(const std::string& airport, const std::string& kind);

// One light's state as a document of its own. Pure.
nlohmann::json SingleLightDocument(const std::string& name, const LightStateEntry& entry);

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
  // forgotten by the lead-off tick, which switches them again. A lead-off
  // switch taken is noted with the time of its answer (lead_off_switches.h),
  // and the worker is asked for a pass, which reads the airport's map again. A failure's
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
    std::vector<std::string> names;  // as the lane keeps them
    std::string reason;              // of the first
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
  // Posts `entries` of `airport` as each goes (WayOf): those that do not
  // fail together, a failing kind in its own document, commands and lights
  // refused on their own a moment ago alone.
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
  // Offers again each decision refused on its own a minute ago that the
  // service does not show by now; forgets those it shows, and those nothing
  // can take (WhyNothingTakes).
  void OfferRefusedAgain(double now);
  // Forgets the light `it` of `airport`, and its THL mark.
  std::map<std::string, LightRecord>::iterator Forget(const std::string& airport,
                                                      std::map<std::string, LightRecord>::iterator it);
  // Marks the THL light refused for the screens, or clears its mark.
  void MarkThl(const std::string& airport, const std::string& name, bool refused);
  // Tells this flush's refusals, naming each light the first time it is
  // refused; one stays told while it stays refused (the service neither
  // took it nor shows it as decided, and the lane keeps it).
  void TellRefusals();
  bool StillRefused(const std::string& airport, const std::string& name) const;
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
  std::set<std::pair<std::string, std::string>> refusalsTold_;  // (ICAO, light name) told refused
  // The THL lights (ICAO, name) this lane marked refused (refusedThlLights),
  // and this flush's changes to the marks: true marks, false clears.
  std::set<std::pair<std::string, std::string>> thlMarked_;
  std::map<std::pair<std::string, std::string>, bool> thlMarkChanges_;
  FailureStreaks leadOffStreaks_;
  ResendStreaks resendStreaks_;
  std::vector<std::string> notices_;  // chat lines of this flush
};
