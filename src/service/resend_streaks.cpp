/*
 * Works out the growing wait between re-sends and turns the course of a streak into chat lines.
 * Resent opens a streak; Shown, HandedBack and Retain take lights out of it, and Close removes it
 * once `open` is empty. TakeLines hands over the lines queued meanwhile and announces streaks that
 * have names waiting in `toTell`. Nothing here locks, so a single thread must make the calls.
 */
#include "service/resend_streaks.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "util/service_text.h"
#include "util/text.h"

namespace {

constexpr int kStepsToCeiling = 7;  // 1, 2, 4, 8, 16, 32, 60

// The separator keeps pairs apart that would otherwise join to the same text, such as "AB" with
// "C" and "A" with "BC".
std::string StreakKey(const std::string& airport, const std::string& kind) { return airport + '\x1f' + kind; }

// "A", "A and B", "A, B and C".
std::string NameList(const std::set<std::string>& names) {
  std::string text;
  std::size_t i = 0;
  for (const std::string& name : names) {
    if (i > 0) text += i + 1 == names.size() ? " and " : ", ";
    text += CleanServiceText(name);
    ++i;
  }
  return text;
}

}  // namespace

double ResendDelayAfter(int resends) {
  // The 4th re-send shifts by 3 and waits 8 s; the 7th shifts by 6, and its 64 is cut to 60. The
  // clamp also keeps the shift valid for any count.
  return std::min(kResendWaitCeiling, static_cast<double>(1 << std::clamp(resends - 1, 0, kStepsToCeiling - 1)));
}

bool LogsResend(int resends, double loggedAt, double now) {
  // The first seven re-sends are logged whatever the time; from the eighth on, the time since the
  // last logged one decides.
  return resends <= kStepsToCeiling || now - loggedAt >= kResendLogEvery;
}

std::string DescribeResend(const std::string& name, bool lit, int resends, double wait) {
  std::string text = CleanServiceText(name) + (lit ? " served ON, decided OFF" : " served OFF, decided ON") + " - sent again";
  if (resends > 1) text += " (" + std::to_string(resends) + " times in a row, next wait " + FormatFixed(wait, 0) + " s)";
  return text;
}

void ResendStreaks::Resent(const std::string& airport, const std::string& kind, const std::string& name,
                           int resends) {
  Streak& streak = streaks_[StreakKey(airport, kind)];
  streak.airport = airport;
  streak.kind = kind;
  streak.open.insert(name);
  // Once the streak is told, a further light joins `open` and keeps the streak alive, but is not
  // announced.
  if (resends >= 2 && !streak.told) streak.toTell.insert(name);
}

void ResendStreaks::Shown(const std::string& airport, const std::string& kind, const std::string& name) {
  const auto it = streaks_.find(StreakKey(airport, kind));
  if (it == streaks_.end()) return;
  it->second.open.erase(name);
  // `named` keeps the light, because the closing line in Close lists it.
  it->second.toTell.erase(name);
  if (it->second.open.empty()) Close(it, true);
}

void ResendStreaks::HandedBack(const std::string& airport, const std::string& kind, const std::string& name) {
  const auto it = streaks_.find(StreakKey(airport, kind));
  if (it == streaks_.end()) return;
  Streak& streak = it->second;
  streak.open.erase(name);
  streak.toTell.erase(name);
  // Only a light the controller has heard of is worth a hand-back line. Leaving `named` also keeps
  // it out of the closing line.
  if (streak.named.erase(name)) streak.handedBack.insert(name);
  if (streak.open.empty()) Close(it, false);
}

void ResendStreaks::SayHandedBack(Streak& streak) {
  if (streak.handedBack.empty()) return;
  lines_.push_back(streak.kind + " at " + streak.airport + ": " + NameList(streak.handedBack) +
                   " no longer sent again - decided again now that a token is set");
  streak.handedBack.clear();
}

void ResendStreaks::Retain(const std::set<std::pair<std::string, std::string>>& otherwise) {
  for (auto it = streaks_.begin(); it != streaks_.end();) {
    Streak& streak = it->second;
    std::erase_if(streak.open, [&](const std::string& name) { return !otherwise.count({streak.airport, name}); });
    // `toTell` must stay within `open`, or TakeLines would announce a light that has left the
    // streak.
    std::erase_if(streak.toTell, [&](const std::string& name) { return !streak.open.count(name); });
    // Taken before Close, which erases `it`; erasing from a map leaves the other iterators valid.
    const auto next = std::next(it);
    if (streak.open.empty()) Close(it, false);
    it = next;
  }
}

void ResendStreaks::Close(std::map<std::string, Streak>::iterator it, bool shown) {
  Streak& streak = it->second;
  // Must come before the erase, which would take the names not yet said with it.
  SayHandedBack(streak);
  if (shown && streak.told && !streak.named.empty()) {
    lines_.push_back(streak.kind + " at " + streak.airport + ": the service shows " + NameList(streak.named) +
                     " as decided again");
  }
  streaks_.erase(it);
}

std::vector<std::string> ResendStreaks::TakeLines() {
  // Hand-backs gather in the streak until this call, so several lights of one streak share a line.
  for (auto& [key, streak] : streaks_) SayHandedBack(streak);
  std::vector<std::string> lines = std::move(lines_);
  // A moved-from vector has no guaranteed content, so it is emptied explicitly.
  lines_.clear();
  for (auto& [key, streak] : streaks_) {
    if (streak.told || streak.toTell.empty()) continue;
    streak.told = true;
    streak.named = std::move(streak.toTell);
    streak.toTell.clear();
    lines.push_back(streak.kind + " at " + streak.airport + ": the service keeps showing " +
                    NameList(streak.named) + " otherwise than decided - sending again");
  }
  return lines;
}
