// The automation's lights the service keeps showing otherwise than decided,
// which the light lane sends again (light_delivery.h): the wait before each
// re-send, which re-sends the log tells, and what the controller hears: once
// per streak of a kind of light at an airport, naming its lights, and once
// more when the service shows them as decided again. A streak lasts while
// one of its lights stays otherwise, however long. The light lane only.
#pragma once

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

// The longest wait between two re-sends of one light.
inline constexpr double kResendWaitCeiling = 60.0;
// At the ceiling, the log tells a light's re-sends at most this often.
inline constexpr double kResendLogEvery = 600.0;

// The wait after the n-th re-send in a row (n >= 1): 1, 2, 4 ... 32 s, then
// the ceiling for as long as the light stays otherwise. Pure.
double ResendDelayAfter(int resends);

// Whether the n-th re-send in a row is logged when the light's last logged
// one was at `loggedAt`: each step of the wait up to the ceiling once, then
// at most every kResendLogEvery. Pure.
bool LogsResend(int resends, double loggedAt, double now);

// The log's words for a re-send of `name`, shown `lit`, decided the other
// way: "REL-N served ON, decided OFF - sent again", and from the second in a
// row " (3 times in a row, next wait 4 s)". Pure.
std::string DescribeResend(const std::string& name, bool lit, int resends, double wait);

class ResendStreaks {
 public:
  // `name`, a light of `kind` (DescribeLightKind) at `airport`, went again
  // for the `resends`-th time in a row. From the second, the streak is to be
  // told (a single re-send that mends it is not worth a line).
  void Resent(const std::string& airport, const std::string& kind, const std::string& name, int resends);
  // The service shows `name` as decided again: it leaves its streak, which
  // ends once none of its lights is left, told if the streak was.
  void Shown(const std::string& airport, const std::string& kind, const std::string& name);
  // `name` was handed back to its engine, which decides it anew now that a
  // token is set: it leaves its streak, and a told streak says so of the
  // lights it named, once per hand-back.
  void HandedBack(const std::string& airport, const std::string& kind, const std::string& name);
  // Only the lights in `otherwise` (airport, name) are still shown
  // otherwise; the rest (dropped, decided anew elsewhere) leave their
  // streaks without a word.
  void Retain(const std::set<std::pair<std::string, std::string>>& otherwise);
  // The chat lines of the streaks that began or ended, or whose lights were
  // handed back, since the last call.
  std::vector<std::string> TakeLines();

 private:
  struct Streak {
    std::string airport;
    std::string kind;
    std::set<std::string> open;    // its lights still shown otherwise
    std::set<std::string> toTell;  // sent again twice or more, not named yet
    std::set<std::string> named;   // named to the controller
    std::set<std::string> handedBack;  // named, handed back, not said yet
    bool told = false;
  };
  void Close(std::map<std::string, Streak>::iterator it, bool shown);
  // The line of the lights of `streak` handed back, if any; they are said.
  void SayHandedBack(Streak& streak);

  std::map<std::string, Streak> streaks_;  // airport, 0x1F, kind ->
  std::vector<std::string> lines_;
};
