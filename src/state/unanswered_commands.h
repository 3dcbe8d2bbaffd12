// Bar commands that went out and have no answer: the service may still apply
// one of them after the controller's next switch of the same bar. Each such
// command keeps a record of its own for as long as it may land, whatever the
// service showed meanwhile: a state it shows may be such a command landing,
// or anyone else's switch (the status names no author). Beside the records,
// each bar keeps the controller's newest word on it (the last command queued)
// with the time the service was learnt to have taken it. The rules:
//  - A newer command is never settled by a status that shows its state while
//    a command of the other state may still land: it goes out anyway, so it
//    lands after the older one.
//  - A status that shows the bar away from the newest word, while an older
//    command of that state may still land, is told once per newest word,
//    naming the older command and when it went out, as what may have landed.
//    It counts once the newest word's own outcome is in: taken by the
//    service (then only a status whose read began after that counts; one
//    read before may show the bar as it was, and is read again at once), or
//    ended without being taken (reverted, refused). Nothing is sent again on
//    the controller's behalf but the re-light of a clear (late_landings.h).
//  - When the newest word was told not confirmed and the service comes to
//    show its state, it may have landed late: told once.
// A command may land for as long as its request runs and for a minute after
// it ended without an answer.
//
// Every function expects the caller to hold stateMutex, except the pure ones
// marked "pure".
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

// How long after an unanswered request its command may still land.
inline constexpr std::int64_t kLateLandingWindowNs = 60'000'000'000;

// One command of a bar that went out and has no answer yet.
struct UnansweredBarCommand {
  bool on = false;
  std::uint64_t stamp = 0;
  std::string sentAt;           // UTC time of day it went out, "HH:MM:SS"
  bool relight = false;         // a clear whose automatic re-light was armed when it went out
  bool inFlight = true;         // its request still runs
  std::int64_t landsUntil = 0;  // once ended unanswered: steady ns until which it may land
  bool settled = false;         // a status showed its state while its request ran
  bool settledByOlder = false;  // ... while an older command of that state might have put it there
  bool toldUnconfirmed = false;  // reverted unanswered, the controller told it is not confirmed
  bool named = false;           // told as what may have landed
};

// The controller's newest word on a bar: the last command queued for it.
struct NewestBarWord {
  bool on = false;
  std::uint64_t stamp = 0;
  std::int64_t takenAt = -1;  // steady ns this scope learnt the service took it; -1 not (yet)
  bool landingTold = false;   // a state away from it was told as an older command landing
};

// What this scope knows of one bar's commands that may still land.
struct BarCommandRecords {
  std::vector<UnansweredBarCommand> unanswered;  // oldest first
  NewestBarWord newest;
  std::optional<bool> lastShown;  // the state the service was last seen to hold the bar in
};

// Per bar key(ICAO, bar id), while it has unanswered commands.
extern std::map<std::string, BarCommandRecords> unansweredBarCommands;  // guarded

// The request of the command for `key` in state `on` begins: a clear with
// its re-light armed (`relight`), sent at `sentAt` (UTC, "HH:MM:SS"). The
// command sent is the bar's newest word.
void NoteBarCommandSent(const std::string& key, bool on, std::uint64_t stamp, bool relight, std::string sentAt);

// How a request ended, for its log line.
enum class CommandEnd {
  kOpen,            // no status showed its state while it ran
  kSettled,         // a status showed its state while it ran: it took
  kSettledByOlder,  // the same, but an older command of that state may have put it there
};

// Its request ended at `now`: with an answer (`answered`, whatever the status)
// nothing of it can land later and its record goes; without one it may,
// within the window.
CommandEnd NoteBarCommandEnded(const std::string& key, bool on, std::uint64_t stamp, bool answered,
                               std::int64_t now);

// The host timer reverted the unanswered command and told the controller it
// is not confirmed; the bar now shows `shown`, the service's state.
void NoteBarCommandToldUnconfirmed(const std::string& key, bool on, std::uint64_t stamp, bool shown);

// The controller's newest word on the bar: a command for `on` with `stamp`
// was queued (its own, a linked partner's or a re-light).
void NoteBarCommandQueued(const std::string& key, bool on, std::uint64_t stamp);

// The service confirmed the bar's command `stamp` in state `on` (an
// acknowledgement, or a status that settled it), learnt at `now`: when it is
// the newest word, it was taken then.
void NoteBarStateConfirmed(const std::string& key, bool on, std::uint64_t stamp, std::int64_t now);

// Whether a command for `key` in the other state than `on` went out and may
// still land.
bool MayLandLate(const std::string& key, bool on, std::int64_t now);

// Whether the request of a command for `key` in state `on` still runs.
bool IsBarCommandRunning(const std::string& key, bool on);

// What a status shows of a bar with records.
struct ShownStateVerdict {
  // A command of this scope that may have put the bar in the state shown,
  // to be told once.
  std::optional<UnansweredBarCommand> landing;
  bool own = false;  // the newest word itself, told not confirmed; else an older one
  // The state shown may be an older command landing, but the read began
  // before the service took the newest word: only a read begun later tells.
  bool readAgain = false;
};

// A status whose read began at `readBegan` shows `key` in state `serverOn`,
// judged at `now`; `newestPending` says whether the newest word still waits
// for its own outcome (its pending entry is live and not acknowledged). See
// the rules above.
ShownStateVerdict JudgeShownState(const std::string& key, bool serverOn, std::int64_t readBegan, std::int64_t now,
                                  bool newestPending);

// Drops the records past the window.
void ExpireUnansweredCommands(std::int64_t now);

// The chat text for an older command whose state shows after the
// controller's later switch: the bar's name, the airport, the state shown
// and when the older command went out, claiming no more than that. Pure.
std::string LateLandingText(const std::string& name, const std::string& airport, bool on, const std::string& sentAt);

// The chat text for the state of a command told not confirmed shown by the
// service: what is known, not who switched it. Pure.
std::string MayHaveLandedText(const std::string& name, const std::string& airport, bool on);
