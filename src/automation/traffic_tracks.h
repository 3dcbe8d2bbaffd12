// Per-aircraft tracks of the automation engines: the latest sample's time
// and position with a short speed and altitude history, from which
// acceleration and altitude rate come; and the one table that holds, per
// callsign, the THL and the REL engine's track of it. Pure.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "state/records.h"
#include "state/traffic.h"

// (time s, value) entries, oldest first, kept in place: eight fit without
// an allocation (a 6 s window at the host's one call a second holds seven);
// more spill into a buffer that the ring keeps once it has it.
class HistoryRing {
 public:
  using Entry = std::pair<double, double>;

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const Entry& front() const { return At(0); }
  const Entry& back() const { return At(size_ - 1); }
  void emplace_back(double time, double value);
  void pop_front();
  void clear();

 private:
  static constexpr std::size_t kInline = 8;
  const Entry& At(std::size_t i) const {
    return spill_.empty() ? inline_[(head_ + i) % kInline] : spill_[(head_ + i) % spill_.size()];
  }
  std::array<Entry, kInline> inline_{};
  std::vector<Entry> spill_;  // in use while not empty
  std::size_t head_ = 0;
  std::size_t size_ = 0;
};

struct TrafficTrack {
  double sampledAt = 0.0;  // the latest sample's time (NowSeconds)
  LatLon position;         // the latest sample's position
  bool seen = false;       // updated at least once
  double acceleration = 0.0;  // m/s², over the speed history
  double altitudeRate = 0.0;  // ft/s over the altitude history, clamped to ±100
  HistoryRing speedHistory;     // (time s, speed m/s), oldest first
  HistoryRing altitudeHistory;  // (time s, altitude ft)
};

// Takes `sample` into the track; history entries older than its time minus
// `window` seconds go (one exactly at the limit stays).
void UpdateTrackHistory(TrafficTrack& track, const TrafficTarget& sample, double window);

// True when a target's position, speed, heading and altitude are all finite
// numbers: the engines measure nothing else.
bool HasFiniteKinematics(const TrafficTarget& target);

// One aircraft's place in the track table.
struct TrackSlot {
  std::string callsign;
  bool thlLive = false;  // the THL engine tracks it
  TrafficTrack thl;
  bool relLive = false;  // the REL engine tracks it
  TrafficTrack rel;
  bool fast = false;  // the REL engine's fast flag; lives with its track
};

// The THL and REL engines' tracks, one slot per callsign. A slot keeps its
// index while either engine tracks its aircraft, so each tick finds every
// aircraft's slot once and the engines index their per-aircraft work by it;
// a slot whose aircraft neither engine tracks any longer is freed and
// reused, its histories' storage with it. Finding a slot compares the
// callsign with the one that followed the previous target's slot in the
// last snapshot (the host keeps its order), so a settled scope costs one
// comparison per aircraft; a miss looks the callsign up.
class TrackTable {
 public:
  static constexpr std::uint32_t kNoSlot = 0xFFFFFFFFu;

  // The slot of each target of `traffic`, in its order; a callsign without
  // one gets a slot with neither track live. Two targets under one callsign
  // share its slot. A snapshot with a serial is matched once: asking again
  // answers the same list.
  const std::vector<std::uint32_t>& Assign(const TrafficSnapshot& traffic);

  TrackSlot& Slot(std::uint32_t slot) { return slots_[slot].data; }
  const TrackSlot& Slot(std::uint32_t slot) const { return slots_[slot].data; }

  // The slot of `callsign`; null when it has none.
  const TrackSlot* Find(std::string_view callsign) const;

  // Ends the THL (REL) track of every slot whose latest sample is more than
  // `expirySec` older than `now` (the REL track with its fast flag); then
  // frees every slot neither engine tracks.
  void ForgetThl(double now, double expirySec);
  void ForgetRel(double now, double expirySec);

  // Whether `callsign` has a live THL (REL) track; the number of REL tracks.
  bool HasThlTrack(std::string_view callsign) const;
  bool HasRelTrack(std::string_view callsign) const;
  std::size_t RelTracks() const;

 private:
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
  };
  struct Entry {
    TrackSlot data;
    bool used = false;
    std::uint32_t next = kNoSlot;  // the slot after this one in the last snapshot
    std::uint64_t assignment = 0;  // the last Assign that met it
  };

  std::uint32_t Make(std::string_view callsign);
  void FreeUnused();

  std::vector<Entry> slots_;
  std::vector<std::uint32_t> free_;
  std::unordered_map<std::string, std::uint32_t, Hash, std::equal_to<>> bySign_;
  std::uint32_t first_ = kNoSlot;  // the first target's slot in the last snapshot
  std::uint64_t assignments_ = 0;
  std::uint64_t serial_ = 0;  // of the snapshot last assigned; 0: none
  std::vector<std::uint32_t> assigned_;
};
