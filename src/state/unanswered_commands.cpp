#include "state/unanswered_commands.h"

std::map<std::string, UnansweredBar> unansweredBarCommands;

namespace {

UnansweredBarCommand* Find(const std::string& key, bool on) {
  auto it = unansweredBarCommands.find(key);
  return it == unansweredBarCommands.end() ? nullptr : &it->second.byState[on ? 1 : 0];
}

bool MayStillLand(const UnansweredBarCommand& c, std::int64_t now) {
  return c.held && (c.inFlight || now <= c.landsUntil);
}

// Forgets the bar once neither state is held.
void Tidy(const std::string& key) {
  auto it = unansweredBarCommands.find(key);
  if (it != unansweredBarCommands.end() && !it->second.byState[0].held && !it->second.byState[1].held) {
    unansweredBarCommands.erase(it);
  }
}

}  // namespace

void NoteBarCommandSent(const std::string& key, bool on, std::uint64_t stamp) {
  UnansweredBarCommand& c = unansweredBarCommands[key].byState[on ? 1 : 0];
  c = UnansweredBarCommand{};
  c.held = true;
  c.stamp = stamp;
  c.inFlight = true;
}

bool NoteBarCommandEnded(const std::string& key, bool on, std::uint64_t stamp, bool answered, std::int64_t now) {
  UnansweredBarCommand* c = Find(key, on);
  if (!c || !c->held || c->stamp != stamp || !c->inFlight) return false;
  const bool settled = c->settled;
  if (answered) {
    *c = UnansweredBarCommand{};
    Tidy(key);
    return settled;
  }
  c->inFlight = false;
  c->landsUntil = now + kLateLandingWindowNs;
  return settled;
}

void NoteBarCommandToldUnconfirmed(const std::string& key, bool on, std::uint64_t stamp, std::int64_t relightDue) {
  UnansweredBarCommand* c = Find(key, on);
  if (!c || !c->held || c->stamp != stamp || c->inFlight) return;
  c->told = true;
  c->relightDue = relightDue;
}

bool IsBarCommandRunning(const std::string& key, bool on) {
  const UnansweredBarCommand* c = Find(key, on);
  return c && c->held && c->inFlight;
}

void NoteBarCommandQueued(const std::string& key) {
  auto it = unansweredBarCommands.find(key);
  if (it == unansweredBarCommands.end()) return;
  for (UnansweredBarCommand& c : it->second.byState) c.overtaken = false;
}

void NoteBarStateConfirmed(const std::string& key, bool on) {
  auto it = unansweredBarCommands.find(key);
  if (it == unansweredBarCommands.end()) return;
  UnansweredBarCommand& same = it->second.byState[on ? 1 : 0];
  // Still running, it is the confirmed command itself or lands as it does.
  if (same.held && same.inFlight) same.settled = true;
  if (same.held && !same.inFlight) same = UnansweredBarCommand{};
  UnansweredBarCommand& other = it->second.byState[on ? 0 : 1];
  if (other.held) other.overtaken = true;
  Tidy(key);
}

bool MayLandLate(const std::string& key, bool on, std::int64_t now) {
  const UnansweredBarCommand* c = Find(key, !on);
  return c && MayStillLand(*c, now);
}

bool TakeLateLanding(const std::string& key, bool serverOn, std::int64_t now) {
  UnansweredBarCommand* c = Find(key, serverOn);
  if (!c || !c->overtaken || !MayStillLand(*c, now)) return false;
  *c = UnansweredBarCommand{};
  Tidy(key);
  return true;
}

bool TakeOwnLateLanding(const std::string& key, bool serverOn, std::int64_t now, std::int64_t& relightDue) {
  UnansweredBarCommand* c = Find(key, serverOn);
  if (!c || !c->told || c->overtaken || !MayStillLand(*c, now)) return false;
  relightDue = c->relightDue;
  *c = UnansweredBarCommand{};
  Tidy(key);
  return true;
}

void ExpireUnansweredCommands(std::int64_t now) {
  for (auto it = unansweredBarCommands.begin(); it != unansweredBarCommands.end();) {
    for (UnansweredBarCommand& c : it->second.byState) {
      if (c.held && !MayStillLand(c, now)) c = UnansweredBarCommand{};
    }
    if (!it->second.byState[0].held && !it->second.byState[1].held) {
      it = unansweredBarCommands.erase(it);
    } else {
      ++it;
    }
  }
}

std::string LateLandingText(const std::string& name, const std::string& airport, bool on) {
  return name + " @ " + airport + ": switched " + (on ? "ON" : "OFF") +
         " by your earlier command, which reached the server late - your last switch did not stand";
}

std::string AppliedAfterAllText(const std::string& name, const std::string& airport, bool on) {
  return name + " @ " + airport + ": switched " + (on ? "ON" : "OFF") +
         " after all - the server applied your command late";
}
