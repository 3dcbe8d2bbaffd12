// What the light lane keeps until the service took it: the automation's
// light states (REL and lead-on, by airport and light name, a newer decision
// replacing an older one) and the lead-off rows whose switch did not reach
// the service, each kind with its back-off per airport (retry_scheduler.h,
// from 1 s, honouring Retry-After). Without a token both wait for one. The
// controller is told once per failure streak, and again when it ends. The
// light lane only; no lock of its own.
#pragma once

#include <cstdint>
#include <deque>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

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

// What the controller is told the states are: "runway entrance lights",
// "lead-on lights", both joined by "and", or "automatic lights". Pure.
std::string DescribeLightStates(const LightStateEntries& entries);

// Why a post did not take, for the log and the chat: "HTTP 500", "HTTP 403:
// <error>", "no answer", "HTTP 200, not the service's answer". Pure.
std::string DescribePostFailure(int status, const std::string& error);

// A refused post is not sent again: the service answered it and would answer
// the same (4xx but 401, 408 and 429). Pure.
bool IsRefusedPost(int status);

inline constexpr double kLightRetryFirstDelay = 1.0;

// Which airports' posts of one kind are failing since their last success,
// and what the controller was told of each: one line per streak.
class FailureStreaks {
 public:
  // A failure: true when it begins a streak (`what` is then remembered).
  bool Begin(const std::string& airport, const std::string& what);
  // A success: what the streak it ends was told as; empty when none ran.
  std::string End(const std::string& airport);

 private:
  std::map<std::string, std::string> told_;  // ICAO -> what
};

class LightDelivery {
 public:
  explicit LightDelivery(RandomSource random = {});

  // A flush without a token: the documents' states are kept and the lead-off
  // rows wait, until a token is set.
  void Keep(std::deque<LightStatusPost>& statusPosts, std::deque<LeadOffInhibitPost>& leadOffPosts);

  // A flush with `token`: posts each document whose airport is not backing
  // off and then what is kept and due, and the same for the lead-off
  // switches; rows whose back-off ended are forgotten by the lead-off tick,
  // which switches them again. A failure's back-off counts from its answer
  // (NowSeconds). A new `tokenGeneration` ends every back-off. Takes
  // stateMutex in short sections; the caller must not hold it.
  void Send(const std::string& token, std::uint32_t tokenGeneration, std::deque<LightStatusPost>& statusPosts,
            std::deque<LeadOffInhibitPost>& leadOffPosts);

  // NowSeconds when kept work falls due; infinity when none waits for a time
  // (work kept without a token waits for the token).
  double NextDue() const;
  // Work is kept and no token was set at the last flush.
  bool WaitsForToken() const;

  // Nothing is kept, nor any THL runway to hand back.
  bool KeepsNothing() const;

  // The states kept for `airport` (tests and the lane's look-ups).
  const LightStateEntries* KeptStates(const std::string& airport) const;

  // Keys (ICAO, THL name) of THL commands dropped after waiting without a
  // token, to be handed to the THL engine once one is set; and when the
  // oldest THL command kept without a token reaches its age limit.
  std::set<std::string> droppedThlKeys;
  double thlExpiry = std::numeric_limits<double>::infinity();

 private:
  // Posts one document; false when the service did not take it.
  bool PostStates(const std::string& token, const std::string& airport, const nlohmann::json& document);
  void SendStatus(const std::string& token, std::deque<LightStatusPost>& posts);
  void SendLeadOff(const std::string& token, std::deque<LeadOffInhibitPost>& posts);
  void ReleaseDueRows();
  void Notify(std::string text);

  std::map<std::string, LightStateEntries> states_;         // ICAO -> not taken yet
  std::map<std::string, std::set<std::string>> leadOffRows_;  // ICAO -> row ids to switch again
  RetryScheduler statusRetries_;
  RetryScheduler leadOffRetries_;
  std::uint32_t tokenGeneration_ = 0;
  bool tokenSet_ = false;
  FailureStreaks statusStreaks_;
  FailureStreaks leadOffStreaks_;
  std::vector<std::string> notices_;  // chat lines of this flush
};
