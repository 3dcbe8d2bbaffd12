// The retry schedule of per-airport requests that back off on their own (the
// taxi-network reads, the light lane's status documents and lead-off rows):
// one record per airport with its failure level, its next try and the wait
// the service asked for, a counter that numbers the records so a late answer
// cannot book onto a newer record, and a random source for the jitter
// (injectable, so tests are exact). One thread owns each scheduler.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>

struct RetryRecord {
  int failures = 0;            // failure level, 0..6
  double nextTry = 0.0;        // NowSeconds when the next try is due
  double serverRetryAt = 0.0;  // end of the service's Retry-After wait; 0 none
  double backOffUntil = 0.0;   // end of the failure back-off alone, without that wait
  double lastLogAt = 0.0;      // when a failure of this record was last reported
  std::uint64_t id = 0;        // number of the record
  std::string tag;             // tag of the last failure (from its ticket)
  bool earlyRetryUsed = false;  // the one early retry of this failure streak was taken
};

// Names one record: normalised airport, its id, and the tag of the fetch.
struct RetryTicket {
  std::string airport;
  std::uint64_t id = 0;
  std::string tag;
};

struct RetryDecision {
  double delay = 0.0;    // seconds until the next try
  bool report = false;   // worth a log line
  bool unknown = false;  // the ticket's record is gone or newer: nothing changed
};

// A double in [0, 1).
using RandomSource = std::function<double()>;

struct RetryScheduler {
  // Without a source a Mersenne Twister seeded once from the system's random
  // device is used. `firstDelay`: the wait after the first failure (other
  // than a 404), doubled at each further one.
  explicit RetryScheduler(RandomSource source = {}, double firstDelay = 2.0);

  std::map<std::string, RetryRecord> records;  // normalised ICAO -> record
  std::uint64_t counter = 0;
  RandomSource random;
  double firstDelay = 2.0;
};

// The airport's record, created (all zero, numbered by the counter) when
// missing; its ticket carries `tag`.
RetryTicket BeginRetryTicket(RetryScheduler& table, const std::string& airport, const std::string& tag);

// True without a record or once its next try has come. Also true once per
// failure streak when the tag (the state revision the caller sees) is not
// empty and differs from the failure's, and the service's Retry-After wait
// has passed: a republished document need not wait out the back-off.
bool IsRetryDue(RetryScheduler& table, const std::string& airport, double now, const std::string& tag);

// Removes the airport's record.
void ClearRetryEntry(RetryScheduler& table, const std::string& airport);

// Removes the ticket's record after a success, unless a newer fetch owns it.
void ClearRetryOnSuccess(RetryScheduler& table, const RetryTicket& ticket);

// Books a failure of the ticket's fetch: 2, 4, 8, 16, 32 s (the first delay
// doubled; after a 404: 10, 20, 40 s), each up to 20 % later by the random
// source, then 50 to 60 s; never sooner than the service's Retry-After (at
// most 300 s). Reports every rise of the failure level, else at most once per
// 30 s.
RetryDecision ScheduleRetry(RetryScheduler& table, const RetryTicket& ticket, double now, int status,
                            int retryAfterSeconds);

// When the airport's next try is due; 0 (at once) without a record.
double NextRetryAt(const RetryScheduler& table, const std::string& airport);

// Every back-off ends at `now`, or when the service's Retry-After wait ends
// if that is later; failure levels stay (a new token: what waited may go).
void BringRetriesForward(RetryScheduler& table, double now);

// The service's Retry-After wait of the airport ends at `now` (the service
// answered the airport again); the failure back-off runs on, and the failure
// level stays.
void EndRetryWait(RetryScheduler& table, const std::string& airport, double now);

// The record's failure level; 0 without one.
int RetryFailures(const RetryScheduler& table, const std::string& airport);
