/*
 * Tracks the commands sent for each bar until they are answered or too old to land, and judges
 * from them what a service status may mean. NoteBarCommandSent opens a record, NoteBarCommandEnded
 * removes it or starts its landing window, and ExpireUnansweredCommands drops it after that. In
 * between, NoteBarStateConfirmed and JudgeShownState mark the records. A bar's map entry goes with
 * its last record, taking the newest word and last shown state along; for a bar without an entry
 * just a send has an effect.
 */
#include "state/unanswered_commands.h"

#include <algorithm>
#include <iterator>
#include <utility>

std::map<std::string, BarCommandRecords> unansweredBarCommands;

namespace {

// landsUntil stays 0 while the request runs, so inFlight has to be asked as well. The last
// nanosecond of the window still counts.
bool MayStillLand(const UnansweredBarCommand& c, std::int64_t now) { return c.inFlight || now <= c.landsUntil; }

BarCommandRecords* FindBar(const std::string& key) {
  auto it = unansweredBarCommands.find(key);
  return it == unansweredBarCommands.end() ? nullptr : &it->second;
}

// State and stamp together identify a command. The pointer leads into the vector, so it is good
// until a record is added or erased.
UnansweredBarCommand* Find(BarCommandRecords& bar, bool on, std::uint64_t stamp) {
  for (UnansweredBarCommand& c : bar.unanswered) {
    if (c.on == on && c.stamp == stamp) return &c;
  }
  return nullptr;
}

UnansweredBarCommand* Find(const std::string& key, bool on, std::uint64_t stamp) {
  BarCommandRecords* bar = FindBar(key);
  return bar ? Find(*bar, on, stamp) : nullptr;
}

// Erases `command` from the bar's records; forgets the bar once it holds none.
void Erase(const std::string& key, const UnansweredBarCommand* command) {
  auto it = unansweredBarCommands.find(key);
  if (it == unansweredBarCommands.end()) return;
  std::erase_if(it->second.unanswered, [&](const UnansweredBarCommand& c) { return &c == command; });
  if (it->second.unanswered.empty()) unansweredBarCommands.erase(it);
}

bool AnyMayLand(const BarCommandRecords& bar, bool on, std::int64_t now) {
  return std::any_of(bar.unanswered.begin(), bar.unanswered.end(),
                     [&](const UnansweredBarCommand& c) { return c.on == on && MayStillLand(c, now); });
}

}  // namespace

void NoteBarCommandSent(const std::string& key, bool on, std::uint64_t stamp, bool relight, std::string sentAt) {
  UnansweredBarCommand command;
  command.on = on;
  command.stamp = stamp;
  command.sentAt = std::move(sentAt);
  command.relight = relight;
  // Creates the bar's entry on its first send; a queued word alone does not.
  BarCommandRecords& bar = unansweredBarCommands[key];
  // A repeat of the same state and stamp starts over as a running request with its marks cleared,
  // but keeps its place in the oldest-first order.
  if (UnansweredBarCommand* same = Find(bar, on, stamp)) {
    *same = std::move(command);
  } else {
    bar.unanswered.push_back(std::move(command));
  }
  // Only the bar's pending command is sent: it is the newest word.
  if (bar.newest.on != on || bar.newest.stamp != stamp) bar.newest = NewestBarWord{on, stamp};
}

CommandEnd NoteBarCommandEnded(const std::string& key, bool on, std::uint64_t stamp, bool answered,
                               std::int64_t now) {
  UnansweredBarCommand* c = Find(key, on, stamp);
  if (!c || !c->inFlight) return CommandEnd::kOpen;
  // Worked out before Erase below, which leaves `c` dangling. settledByOlder is set along with
  // settled, so it has to be tested first.
  const CommandEnd end = c->settledByOlder ? CommandEnd::kSettledByOlder
                         : c->settled      ? CommandEnd::kSettled
                                           : CommandEnd::kOpen;
  if (answered) {
    Erase(key, c);
  } else {
    c->inFlight = false;
    // Ended at 100 s, the command may land up to and including 160 s.
    c->landsUntil = now + kLateLandingWindowNs;
  }
  return end;
}

void NoteBarCommandToldUnconfirmed(const std::string& key, bool on, std::uint64_t stamp, bool shown) {
  BarCommandRecords* bar = FindBar(key);
  if (!bar) return;
  // Kept even when the command has no record left, since JudgeShownState compares the next status
  // with it.
  bar->lastShown = shown;
  UnansweredBarCommand* c = Find(*bar, on, stamp);
  if (c && !c->inFlight) c->toldUnconfirmed = true;
}

bool IsBarCommandRunning(const std::string& key, bool on) {
  const BarCommandRecords* bar = FindBar(key);
  return bar && std::any_of(bar->unanswered.begin(), bar->unanswered.end(),
                            [&](const UnansweredBarCommand& c) { return c.on == on && c.inFlight; });
}

void NoteBarCommandQueued(const std::string& key, bool on, std::uint64_t stamp) {
  // A fresh word starts with takenAt at -1 and landingTold false, so a late landing can be told
  // again. Without records nothing older can land, so no entry is made.
  if (BarCommandRecords* bar = FindBar(key)) bar->newest = NewestBarWord{on, stamp};
}

void NoteBarStateConfirmed(const std::string& key, bool on, std::uint64_t stamp, std::int64_t now) {
  BarCommandRecords* bar = FindBar(key);
  if (!bar) return;
  // Taken already: a read begun since the first confirmation shows an older
  // state only if that landed after it.
  if (bar->newest.on == on && bar->newest.stamp == stamp && bar->newest.takenAt < 0) bar->newest.takenAt = now;
  bar->lastShown = on;
  bool olderMayLand = false;
  // Walks oldest first, so olderMayLand speaks of the records before this one. With two running ON
  // commands, stamps 3 and 5, a confirmed ON settles both, and 5 is also marked settledByOlder
  // because 3 may have made that state.
  for (UnansweredBarCommand& c : bar->unanswered) {
    if (c.on != on) continue;
    // Still running, it is the confirmed command itself or lands as it does;
    // an older one of its state may have made what was shown.
    if (c.inFlight) {
      c.settled = true;
      c.settledByOlder = c.settledByOlder || olderMayLand;
    }
    olderMayLand = olderMayLand || MayStillLand(c, now);
  }
}

bool MayLandLate(const std::string& key, bool on, std::int64_t now) {
  const BarCommandRecords* bar = FindBar(key);
  return bar && AnyMayLand(*bar, !on, now);
}

// Take a switch-on that ended unanswered at 100 s and a newer clear taken at 110 s. A status
// showing ON whose read began at 105 s asks for another read; one begun at 120 s names the
// switch-on as what may have landed.
ShownStateVerdict JudgeShownState(const std::string& key, bool serverOn, std::int64_t readBegan, std::int64_t now,
                                  bool newestPending) {
  ShownStateVerdict verdict;
  BarCommandRecords* bar = FindBar(key);
  if (!bar) return verdict;
  NewestBarWord& newest = bar->newest;
  // Copied before lastShown is overwritten: the newest word's own late landing is told on a change
  // of the state shown, not on the state alone.
  const std::optional<bool> shownBefore = bar->lastShown;
  if (serverOn == newest.on) {
    bar->lastShown = serverOn;
    // Told not confirmed, the newest word's state now shows where it did not.
    UnansweredBarCommand* own = Find(*bar, newest.on, newest.stamp);
    if (own && own->toldUnconfirmed && !own->named && MayStillLand(*own, now) && shownBefore &&
        *shownBefore != serverOn) {
      own->named = true;
      verdict.landing = *own;
      verdict.own = true;
    }
    return verdict;
  }
  if (newest.landingTold || !AnyMayLand(*bar, serverOn, now)) {
    bar->lastShown = serverOn;
    return verdict;
  }
  // lastShown is left alone here, because this read may predate the newest word.
  if (newest.takenAt >= 0 && readBegan < newest.takenAt) {
    verdict.readAgain = true;
    return verdict;
  }
  bar->lastShown = serverOn;
  // Not taken yet: its own outcome comes first.
  if (newest.takenAt < 0 && newestPending) return verdict;
  // One not named yet, else the oldest: each may be what landed.
  std::vector<UnansweredBarCommand>& commands = bar->unanswered;
  const auto mayLand = [&](const UnansweredBarCommand& c) { return c.on == serverOn && MayStillLand(c, now); };
  auto pick = std::find_if(commands.begin(), commands.end(),
                           [&](const UnansweredBarCommand& c) { return mayLand(c) && !c.named; });
  if (pick == commands.end()) pick = std::find_if(commands.begin(), commands.end(), mayLand);
  // `pick` is a record here: AnyMayLand above found one with the same state and time.
  pick->named = true;
  newest.landingTold = true;
  verdict.landing = *pick;
  return verdict;
}

void ExpireUnansweredCommands(std::int64_t now) {
  for (auto it = unansweredBarCommands.begin(); it != unansweredBarCommands.end();) {
    std::erase_if(it->second.unanswered, [&](const UnansweredBarCommand& c) { return !MayStillLand(c, now); });
    // erase returns the next entry, so the loop header does not advance.
    it = it->second.unanswered.empty() ? unansweredBarCommands.erase(it) : std::next(it);
  }
}

namespace {

// "clear" or "switch-on": what the controller's command was.
const char* CommandWord(bool on) { return on ? "switch-on" : "clear"; }

const char* StateWord(bool on) { return on ? "ON" : "OFF"; }

}  // namespace

std::string LateLandingText(const std::string& name, const std::string& airport, bool on, const std::string& sentAt) {
  return name + " @ " + airport + ": " + StateWord(on) + " at the service now - your " + CommandWord(on) + " of " +
         sentAt + " may have landed after your later switch";
}

std::string MayHaveLandedText(const std::string& name, const std::string& airport, bool on) {
  return name + " @ " + airport + ": " + StateWord(on) + " at the service now - your " + CommandWord(on) +
         " may have landed late";
}
