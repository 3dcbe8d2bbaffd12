#include "state/unanswered_commands.h"

#include <algorithm>
#include <iterator>
#include <utility>

std::map<std::string, std::vector<UnansweredBarCommand>> unansweredBarCommands;

namespace {

bool MayStillLand(const UnansweredBarCommand& c, std::int64_t now) { return c.inFlight || now <= c.landsUntil; }

// A command of the state `serverOn` shows that a newer one of the other state
// was confirmed over it, and it may still land.
bool MayUndoConfirmed(const UnansweredBarCommand& c, bool serverOn, std::int64_t now) {
  return c.on == serverOn && c.overtaken && MayStillLand(c, now);
}

UnansweredBarCommand* Find(const std::string& key, bool on, std::uint64_t stamp) {
  auto it = unansweredBarCommands.find(key);
  if (it == unansweredBarCommands.end()) return nullptr;
  for (UnansweredBarCommand& c : it->second) {
    if (c.on == on && c.stamp == stamp) return &c;
  }
  return nullptr;
}

// Takes the first record of `key` that `pick` chooses; forgets the bar once
// it holds none.
template <typename Pick>
std::optional<UnansweredBarCommand> Take(const std::string& key, Pick pick) {
  auto it = unansweredBarCommands.find(key);
  if (it == unansweredBarCommands.end()) return std::nullopt;
  std::vector<UnansweredBarCommand>& commands = it->second;
  const auto found = std::find_if(commands.begin(), commands.end(), pick);
  if (found == commands.end()) return std::nullopt;
  UnansweredBarCommand taken = std::move(*found);
  commands.erase(found);
  if (commands.empty()) unansweredBarCommands.erase(it);
  return taken;
}

}  // namespace

void NoteBarCommandSent(const std::string& key, bool on, std::uint64_t stamp, bool relight, std::string sentAt) {
  UnansweredBarCommand command;
  command.on = on;
  command.stamp = stamp;
  command.sentAt = std::move(sentAt);
  command.relight = relight;
  if (UnansweredBarCommand* same = Find(key, on, stamp)) {
    *same = std::move(command);
  } else {
    unansweredBarCommands[key].push_back(std::move(command));
  }
}

bool NoteBarCommandEnded(const std::string& key, bool on, std::uint64_t stamp, bool answered, std::int64_t now) {
  UnansweredBarCommand* c = Find(key, on, stamp);
  if (!c || !c->inFlight) return false;
  const bool settled = c->settled;
  if (answered) {
    Take(key, [&](const UnansweredBarCommand& r) { return &r == c; });
    return settled;
  }
  c->inFlight = false;
  c->landsUntil = now + kLateLandingWindowNs;
  return settled;
}

void NoteBarCommandToldUnconfirmed(const std::string& key, bool on, std::uint64_t stamp) {
  UnansweredBarCommand* c = Find(key, on, stamp);
  if (c && !c->inFlight) c->told = true;
}

bool IsBarCommandRunning(const std::string& key, bool on) {
  auto it = unansweredBarCommands.find(key);
  if (it == unansweredBarCommands.end()) return false;
  return std::any_of(it->second.begin(), it->second.end(),
                     [&](const UnansweredBarCommand& c) { return c.on == on && c.inFlight; });
}

void NoteBarCommandQueued(const std::string& key) {
  auto it = unansweredBarCommands.find(key);
  if (it == unansweredBarCommands.end()) return;
  for (UnansweredBarCommand& c : it->second) {
    c.newerQueued = true;
    c.overtaken = false;
  }
}

void NoteBarStateConfirmed(const std::string& key, bool on, std::uint64_t stamp, std::int64_t now) {
  auto it = unansweredBarCommands.find(key);
  if (it == unansweredBarCommands.end()) return;
  std::vector<UnansweredBarCommand>& commands = it->second;
  for (auto c = commands.begin(); c != commands.end();) {
    if (c->on != on) {
      // Overtaken already: a read begun since the first confirmation shows
      // the older state only if it landed after that.
      if (!c->overtaken) c->overtakenAt = now;
      c->overtaken = true;
      ++c;
      continue;
    }
    // Still running, it is the confirmed command itself or lands as it does.
    if (c->inFlight) c->settled = true;
    c->overtaken = false;
    // The confirmed command itself, ended unanswered: it landed.
    if (!c->inFlight && c->stamp == stamp) {
      c = commands.erase(c);
    } else {
      ++c;
    }
  }
  if (commands.empty()) unansweredBarCommands.erase(it);
}

bool MayLandLate(const std::string& key, bool on, std::int64_t now) {
  auto it = unansweredBarCommands.find(key);
  if (it == unansweredBarCommands.end()) return false;
  return std::any_of(it->second.begin(), it->second.end(),
                     [&](const UnansweredBarCommand& c) { return c.on != on && MayStillLand(c, now); });
}

std::optional<UnansweredBarCommand> TakeLateLanding(const std::string& key, bool serverOn, std::int64_t readBegan,
                                                    std::int64_t now) {
  std::optional<UnansweredBarCommand> taken = Take(key, [&](const UnansweredBarCommand& c) {
    return MayUndoConfirmed(c, serverOn, now) && readBegan >= c.overtakenAt;
  });
  // Another command of that state landing now would change nothing shown:
  // it undoes a switch again only once a newer one is confirmed.
  if (auto it = unansweredBarCommands.find(key); taken && it != unansweredBarCommands.end()) {
    for (UnansweredBarCommand& c : it->second) {
      if (c.on == serverOn) c.overtaken = false;
    }
  }
  return taken;
}

bool LandingNeedsALaterRead(const std::string& key, bool serverOn, std::int64_t readBegan, std::int64_t now) {
  auto it = unansweredBarCommands.find(key);
  if (it == unansweredBarCommands.end()) return false;
  return std::any_of(it->second.begin(), it->second.end(), [&](const UnansweredBarCommand& c) {
    return MayUndoConfirmed(c, serverOn, now) && readBegan < c.overtakenAt;
  });
}

std::optional<UnansweredBarCommand> TakeOwnLateLanding(const std::string& key, bool serverOn, std::int64_t now) {
  return Take(key, [&](const UnansweredBarCommand& c) {
    return c.on == serverOn && c.told && !c.newerQueued && !c.overtaken && MayStillLand(c, now);
  });
}

void ExpireUnansweredCommands(std::int64_t now) {
  for (auto it = unansweredBarCommands.begin(); it != unansweredBarCommands.end();) {
    std::erase_if(it->second, [&](const UnansweredBarCommand& c) { return !MayStillLand(c, now); });
    it = it->second.empty() ? unansweredBarCommands.erase(it) : std::next(it);
  }
}

namespace {

// "clear" or "switch-on": what the controller's command was.
const char* CommandWord(bool on) { return on ? "switch-on" : "clear"; }

}  // namespace

std::string LateLandingText(const std::string& name, const std::string& airport, bool on, const std::string& sentAt) {
  return name + " @ " + airport + ": your " + CommandWord(on) + " of " + sentAt +
         " landed after your later switch - " + name + " is " + (on ? "ON" : "OFF") + " at the service";
}

std::string MayHaveLandedText(const std::string& name, const std::string& airport, bool on) {
  return name + " @ " + airport + ": " + (on ? "ON" : "OFF") + " at the service now - your " + CommandWord(on) +
         " may have landed late";
}
