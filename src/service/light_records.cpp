/*
 * Works out, from a light's record and the time passed in, how its decision travels; nothing here
 * sends or stores anything. Redecided builds the record of a new decision from the older one,
 * WayOf picks the way from that record, and RecordDueAt gives the time to look at it again. Times
 * are in seconds, and a negative takenAt or refusedAt means it has not happened.
 */
#include "service/light_records.h"

#include <algorithm>
#include <limits>

std::optional<bool> DecidedOn(const LightStateEntry& entry) {
  const nlohmann::json* on = &entry.value;
  if (entry.command) {
    const auto it = entry.value.find("on");
    if (it == entry.value.end()) return std::nullopt;
    on = &*it;
  }
  if (!on->is_boolean()) return std::nullopt;
  return on->get<bool>();
}

bool SameDecision(const LightStateEntry& a, const LightStateEntry& b) {
  const std::optional<bool> onA = DecidedOn(a);
  const std::optional<bool> onB = DecidedOn(b);
  // A member `true` and a command with "on": true count as alike although the entries differ;
  // whole entries are compared once either has no boolean.
  return onA && onB ? *onA == *onB : a == b;
}

bool RefusedAlone(double refusedAt, double now) { return refusedAt >= 0.0 && now - refusedAt < kRefusedAloneFor; }

LightRecord Redecided(const LightRecord* older, const LightStateEntry& entry, double now) {
  LightRecord record{.decided = entry, .madeAt = now};
  if (!older) return record;
  // Still failing (or refused) until this decision, or a newer one, is
  // taken; still shown otherwise until a read shows it.
  record.failing = older->failing;
  record.resend = older->resend;
  record.refusedAt = older->refusedAt;
  record.refused = older->refused;
  if (older->decided == entry && older->tried) {
    // No new decision: its re-sends keep their pace.
    record.tried = true;
    record.madeAt = older->madeAt;
  } else if (older->kept && !older->tried) {
    // Decided at 100 and again at 104 without a try, the record keeps 100, so the first try falls
    // due at 110, not 114.
    record.madeAt = older->madeAt;
  }
  return record;
}

LightWay WayOf(const LightRecord* record, const LightStateEntry& entry, bool kindDue, double now) {
  const bool refusedAlone = record && RefusedAlone(record->refusedAt, now);
  // Only the refused decision is left out; a different one within the minute goes on below and
  // gets a post of its own.
  if (refusedAlone && SameDecision(entry, record->refused)) return LightWay::kLeftOut;
  const bool firstTryDue = record && !record->tried && now >= record->madeAt + kNewDecisionWait;
  if (!kindDue && !firstTryDue) return LightWay::kWaits;
  return refusedAlone ? LightWay::kAlone : LightWay::kWithItsKind;
}

bool OfferAgainDue(const LightRecord& record, double now) {
  return !record.kept && record.takenAt < 0.0 && record.refusedAt >= 0.0 && !RefusedAlone(record.refusedAt, now);
}

double RecordDueAt(const LightRecord& record) {
  double due = std::numeric_limits<double>::infinity();
  if (record.kept && !record.tried) due = std::min(due, record.madeAt + kNewDecisionWait);
  if (!record.kept && record.takenAt < 0.0 && record.refusedAt >= 0.0) {
    // Refused at 100, the record falls due at 160, when RefusedAlone stops holding and
    // OfferAgainDue can turn true.
    due = std::min(due, record.refusedAt + kRefusedAloneFor);
  }
  return due;
}
