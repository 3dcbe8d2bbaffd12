/*
 * Keeps speed and altitude histories per aircraft and derives rates from them, in slots that both
 * engines share. A tick calls Assign to get slot indices, marks its engine's track live and feeds
 * it through UpdateTrackHistory, then calls ForgetThl or ForgetRel. The live flag has to be set
 * before either Forget call, since both end in FreeUnused, which releases slots with neither track
 * live.
 */
#include "automation/traffic_tracks.h"

#include <algorithm>
#include <cmath>

#include "config/settings.h"

namespace {

// Appends (time, value), trims the front to the window and answers the rate
// of change from the first entry to the last (0 without a time between them).
double AppendAndRate(HistoryRing& history, double time, double value, double window) {
  // With a 6 s window, 60 m/s at time 10 and 72 m/s at time 16 both stay, as 10 is not below 16 -
  // 6, and the rate is 12 / 6 = 2 m/s².
  history.emplace_back(time, value);
  while (!history.empty() && history.front().first < time - window) history.pop_front();
  if (history.size() < 2) return 0.0;
  const auto& [firstTime, firstValue] = history.front();
  const auto& [lastTime, lastValue] = history.back();
  // Repeated or backward sample times give 0 here instead of a division by zero or a reversed
  // rate.
  if (!(lastTime > firstTime)) return 0.0;
  return (lastValue - firstValue) / (lastTime - firstTime);
}

}  // namespace

void HistoryRing::emplace_back(double time, double value) {
  if (spill_.empty() && size_ == kInline) {
    // Full in place: the entries move to a buffer twice the size, oldest first.
    spill_.resize(2 * kInline);
    // The oldest entry may sit mid-array: with head_ at 3, places 3 to 7 and then 0 to 2 are
    // copied to 0 to 7, so head_ restarts at 0.
    for (std::size_t i = 0; i < size_; ++i) spill_[i] = inline_[(head_ + i) % kInline];
    head_ = 0;
  } else if (!spill_.empty() && size_ == spill_.size()) {
    std::vector<Entry> bigger(2 * spill_.size());
    for (std::size_t i = 0; i < size_; ++i) bigger[i] = spill_[(head_ + i) % spill_.size()];
    spill_ = std::move(bigger);
    head_ = 0;
  }
  if (spill_.empty()) {
    inline_[(head_ + size_) % kInline] = {time, value};
  } else {
    spill_[(head_ + size_) % spill_.size()] = {time, value};
  }
  ++size_;
}

void HistoryRing::pop_front() {
  if (size_ == 0) return;
  head_ = (head_ + 1) % (spill_.empty() ? kInline : spill_.size());
  --size_;
}

// The spill buffer keeps its size, so a ring that has spilled goes on using it after a clear.
void HistoryRing::clear() {
  head_ = 0;
  size_ = 0;
}

void UpdateTrackHistory(TrafficTrack& track, const TrafficTarget& sample, double window) {
  track.sampledAt = sample.sampledAt;
  track.position = sample.position;
  track.seen = true;
  track.acceleration = AppendAndRate(track.speedHistory, sample.sampledAt,
                                     sample.groundSpeedKt * kMetresPerSecondPerKnot, window);
  track.altitudeRate =
      std::clamp(AppendAndRate(track.altitudeHistory, sample.sampledAt, sample.altitudeFt, window), -100.0, 100.0);
}

// The sample time is checked too: with a NaN time no history entry would compare as too old.
bool HasFiniteKinematics(const TrafficTarget& target) {
  return std::isfinite(target.position.lat) && std::isfinite(target.position.lon) &&
         std::isfinite(target.groundSpeedKt) && std::isfinite(target.headingDeg) &&
         std::isfinite(target.altitudeFt) && std::isfinite(target.sampledAt);
}

const std::vector<std::uint32_t>& TrackTable::Assign(const TrafficSnapshot& traffic) {
  // Serial 0 never matches, so such a snapshot is assigned anew at each call.
  if (traffic.serial != 0 && traffic.serial == serial_ && assigned_.size() == traffic.targets.size()) {
    return assigned_;
  }
  serial_ = traffic.serial;
  const std::uint64_t assignment = ++assignments_;
  assigned_.resize(traffic.targets.size());
  std::uint32_t previous = kNoSlot;
  for (std::size_t i = 0; i < traffic.targets.size(); ++i) {
    const std::string& callsign = traffic.targets[i].callsign;
    // If the last order was A, B, C and B is gone, A's hint names B, the lookup finds C, and A is
    // relinked to C for the next snapshot.
    std::uint32_t slot = previous == kNoSlot ? first_ : slots_[previous].next;
    // The range test also catches kNoSlot; the used test is needed because a freed slot still
    // holds its old callsign.
    if (slot >= slots_.size() || !slots_[slot].used || slots_[slot].data.callsign != callsign) {
      const auto found = bySign_.find(std::string_view(callsign));
      slot = found != bySign_.end() ? found->second : Make(callsign);
    }
    // A callsign met twice keeps the order hint of its first target.
    if (slots_[slot].assignment != assignment) {
      slots_[slot].assignment = assignment;
      if (previous == kNoSlot) {
        first_ = slot;
      } else {
        slots_[previous].next = slot;
      }
      previous = slot;
    }
    assigned_[i] = slot;
  }
  if (previous != kNoSlot) slots_[previous].next = kNoSlot;
  return assigned_;
}

std::uint32_t TrackTable::Make(std::string_view callsign) {
  std::uint32_t slot;
  if (!free_.empty()) {
    slot = free_.back();
    free_.pop_back();
  } else {
    slot = static_cast<std::uint32_t>(slots_.size());
    // Growth can move the entries, so references from Slot or Find must not be held across an
    // Assign.
    slots_.emplace_back();
  }
  Entry& entry = slots_[slot];
  entry.used = true;
  entry.next = kNoSlot;
  entry.data.callsign.assign(callsign);
  // Clearing the flags is enough on reuse, as Restart emptied each track when it expired.
  entry.data.thlLive = false;
  entry.data.relLive = false;
  entry.data.fast = false;
  bySign_.emplace(entry.data.callsign, slot);
  return slot;
}

const TrackSlot* TrackTable::Find(std::string_view callsign) const {
  const auto found = bySign_.find(callsign);
  return found == bySign_.end() ? nullptr : &slots_[found->second].data;
}

namespace {

// A track taken up afresh: no history, nothing seen; its storage stays.
void Restart(TrafficTrack& track) {
  track.sampledAt = 0.0;
  track.position = {};
  track.seen = false;
  track.acceleration = 0.0;
  track.altitudeRate = 0.0;
  track.speedHistory.clear();
  track.altitudeHistory.clear();
}

}  // namespace

void TrackTable::ForgetThl(double now, double expirySec) {
  for (Entry& entry : slots_) {
    // The negated test keeps a track whose age is exactly expirySec: with 10 s and a sample at
    // 100, it stays at 110 and ends just after.
    if (!entry.used || !entry.data.thlLive || !(now - entry.data.thl.sampledAt > expirySec)) continue;
    entry.data.thlLive = false;
    Restart(entry.data.thl);
  }
  FreeUnused();
}

void TrackTable::ForgetRel(double now, double expirySec) {
  for (Entry& entry : slots_) {
    if (!entry.used || !entry.data.relLive || !(now - entry.data.rel.sampledAt > expirySec)) continue;
    entry.data.relLive = false;
    entry.data.fast = false;
    Restart(entry.data.rel);
  }
  FreeUnused();
}

void TrackTable::FreeUnused() {
  for (std::uint32_t slot = 0; slot < slots_.size(); ++slot) {
    Entry& entry = slots_[slot];
    if (!entry.used || entry.data.thlLive || entry.data.relLive) continue;
    // The last snapshot's list names a freed slot: it is matched afresh.
    if (entry.assignment == assignments_) serial_ = 0;
    // The map entry has to go with the slot, or a later lookup would return an index that may
    // belong to another aircraft.
    bySign_.erase(entry.data.callsign);
    entry.used = false;
    entry.assignment = 0;
    free_.push_back(slot);
  }
}

// Finding a slot is not enough, since it may exist for the other engine's track alone.
bool TrackTable::HasThlTrack(std::string_view callsign) const {
  const TrackSlot* slot = Find(callsign);
  return slot && slot->thlLive;
}

bool TrackTable::HasRelTrack(std::string_view callsign) const {
  const TrackSlot* slot = Find(callsign);
  return slot && slot->relLive;
}

std::size_t TrackTable::RelTracks() const {
  std::size_t count = 0;
  for (const Entry& entry : slots_) count += entry.used && entry.data.relLive ? 1 : 0;
  return count;
}
