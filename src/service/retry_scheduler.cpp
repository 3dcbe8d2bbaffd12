/*
 * Decides when an airport may be asked again after failures. A fetch asks IsRetryDue, takes a
 * ticket from BeginRetryTicket and reports its end with that ticket to ClearRetryOnSuccess or
 * ScheduleRetry, which act only while the record still has the ticket's id. The failure back-off
 * and the service's own wait are stored separately beside `nextTry`, so BringRetriesForward can
 * cut short the first and EndRetryWait the second. Nothing here locks.
 */
#include "service/retry_scheduler.h"

#include <algorithm>
#include <memory>
#include <random>

#include "state/keys.h"

namespace {

// Level 6 is the first beyond both delay series, so counting further would change nothing.
constexpr int kMaxCountedFailures = 6;
constexpr double kMaxServerWait = 300.0;
constexpr double kReportEvery = 30.0;

// 53 random bits of a 32-bit Mersenne Twister as a double in [0, 1).
RandomSource DefaultRandomSource() {
  // Shared, so that copies of the returned function continue one sequence instead of each
  // repeating the same numbers.
  auto generator = std::make_shared<std::mt19937>(std::random_device{}());
  return [generator] {
    const double high = static_cast<double>((*generator)() >> 5);  // 27 bits
    const double low = static_cast<double>((*generator)() >> 6);   // 26 bits
    // 67108864 is 2^26 and makes room for the low bits; dividing by 2^53 keeps the result below 1.
    return (high * 67108864.0 + low) / 9007199254740992.0;
  };
}

// The plain delay of a failure level; 0 where the 50 to 60 s band takes over.
double BaseDelay(int failures, int status, double firstDelay) {
  // `failures` must be at least 1, or the shift is negative. The latest status picks the series
  // while the level carries over: a 404 after two other failures is level 3 and gives 40 s.
  if (status == 404) return failures <= 3 ? 10.0 * (1 << (failures - 1)) : 0.0;
  return failures <= 5 ? firstDelay * (1 << (failures - 1)) : 0.0;
}

}  // namespace

RetryScheduler::RetryScheduler(RandomSource source, double firstDelay)
    : random(source ? std::move(source) : DefaultRandomSource()), firstDelay(firstDelay) {}

RetryTicket BeginRetryTicket(RetryScheduler& table, const std::string& airport, const std::string& tag) {
  const std::string key = NormalizeIcao(airport);
  auto it = table.records.find(key);
  if (it == table.records.end()) {
    RetryRecord record;
    // Ids start at 1 and are not reused, so a ticket from before a clear does not match the
    // airport's new record.
    record.id = ++table.counter;
    it = table.records.emplace(key, record).first;
  }
  return {key, it->second.id, tag};
}

bool IsRetryDue(RetryScheduler& table, const std::string& airport, double now, const std::string& tag) {
  const auto it = table.records.find(NormalizeIcao(airport));
  if (it == table.records.end()) return true;
  RetryRecord& record = it->second;
  if (now >= record.nextTry) return true;
  if (record.failures > 0 && !tag.empty() && tag != record.tag && !record.earlyRetryUsed &&
      now >= record.serverRetryAt) {
    // Asking changes the record: the same question a moment later gets false, so the caller should
    // act on this true.
    record.earlyRetryUsed = true;
    return true;
  }
  return false;
}

void ClearRetryEntry(RetryScheduler& table, const std::string& airport) {
  table.records.erase(NormalizeIcao(airport));
}

void ClearRetryOnSuccess(RetryScheduler& table, const RetryTicket& ticket) {
  const auto it = table.records.find(ticket.airport);
  if (it != table.records.end() && it->second.id == ticket.id) table.records.erase(it);
}

RetryDecision ScheduleRetry(RetryScheduler& table, const RetryTicket& ticket, double now, int status,
                            int retryAfterSeconds) {
  RetryDecision decision;
  const auto it = table.records.find(ticket.airport);
  if (it == table.records.end() || it->second.id != ticket.id) {
    decision.unknown = true;
    return decision;
  }
  RetryRecord& record = it->second;
  const int previous = record.failures;
  record.failures = std::min(record.failures + 1, kMaxCountedFailures);

  const double base = BaseDelay(record.failures, status, table.firstDelay);
  const double r = std::clamp(table.random(), 0.0, 1.0);
  // Third failure, first delay 2, r = 0.5: base 8, delay 8.8 s.
  const double delay = base > 0.0 ? base + base * 0.2 * r : 50.0 + 10.0 * r;
  const double serverWait = retryAfterSeconds > 0 ? std::min<double>(retryAfterSeconds, kMaxServerWait) : 0.0;

  record.backOffUntil = now + delay;
  // With a delay of 8.8 s and a Retry-After of 30, the next try is due in 30 s, while
  // `backOffUntil` keeps the 8.8.
  record.nextTry = now + std::max(serverWait, delay);
  record.serverRetryAt = serverWait > 0.0 ? now + serverWait : 0.0;
  record.tag = ticket.tag;

  decision.delay = record.nextTry - now;
  // At the top level the count no longer rises, so only the 30 s rule still reports.
  decision.report = record.failures > previous || now - record.lastLogAt >= kReportEvery;
  if (decision.report) record.lastLogAt = now;
  return decision;
}

void BringRetriesForward(RetryScheduler& table, double now) {
  for (auto& [airport, record] : table.records) {
    // The outer min means that a try is never moved later, even one already due.
    record.nextTry = std::min(record.nextTry, std::max(now, record.serverRetryAt));
  }
}

void EndRetryWait(RetryScheduler& table, const std::string& airport, double now) {
  const auto it = table.records.find(NormalizeIcao(airport));
  if (it == table.records.end()) return;
  RetryRecord& record = it->second;
  record.nextTry = std::min(record.nextTry, std::max(now, record.backOffUntil));
  // Cleared so that the ended wait no longer holds up the early retry or BringRetriesForward.
  record.serverRetryAt = 0.0;
}

int RetryFailures(const RetryScheduler& table, const std::string& airport) {
  const auto it = table.records.find(NormalizeIcao(airport));
  return it == table.records.end() ? 0 : it->second.failures;
}

double NextRetryAt(const RetryScheduler& table, const std::string& airport) {
  const auto it = table.records.find(NormalizeIcao(airport));
  return it == table.records.end() ? 0.0 : it->second.nextTry;
}
