// Bar commands that went out and have no answer: the service may still apply
// one of them after the controller's next switch of the same bar. Each such
// command keeps a record of its own, so one that may still land outlives
// newer commands of the bar, of either state. The service's status names no
// author: a state it shows may be such a command landing, or anyone else's
// switch. Three rules follow.
//  - A newer command is never settled by a status that shows its state while
//    a command of the other state may still land: it goes out anyway, so it
//    lands after the older one.
//  - When an older command's state shows after the service confirmed a newer
//    one of the other state, the controller is told once, naming the bar and
//    when the older command went out. Nothing is sent again on the
//    controller's behalf but the re-light of a clear (late_landings.h).
//  - When the state of a command the controller was told is not confirmed
//    shows with no newer command of the bar since, it may have landed late:
//    the controller is told once what the service shows, and a clear gets a
//    re-light again.
// A command may land late for as long as its request runs and for a minute
// after it ended without an answer.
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
  bool newerQueued = false;     // the bar was switched again since
  bool overtaken = false;       // the service confirmed a newer command of the other state since
  std::int64_t overtakenAt = 0;  // steady ns this scope learnt of that confirmation
  bool settled = false;         // a status showed its state while its request ran: it landed
  bool told = false;            // reverted unanswered, the controller told it is not confirmed
};

// Per bar key(ICAO, bar id): its unanswered commands, oldest first.
extern std::map<std::string, std::vector<UnansweredBarCommand>> unansweredBarCommands;  // guarded

// The request of the command for `key` in state `on` begins: a clear with
// its re-light armed (`relight`), sent at `sentAt` (UTC, "HH:MM:SS").
void NoteBarCommandSent(const std::string& key, bool on, std::uint64_t stamp, bool relight, std::string sentAt);

// Its request ended at `now`: with an answer (`answered`, whatever the status)
// nothing of it can land later; without one it may, within the window. True
// when a status had shown its state while the request ran: it took.
bool NoteBarCommandEnded(const std::string& key, bool on, std::uint64_t stamp, bool answered, std::int64_t now);

// The host timer reverted the unanswered command and told the controller it
// is not confirmed.
void NoteBarCommandToldUnconfirmed(const std::string& key, bool on, std::uint64_t stamp);

// The controller switched the bar again: an older command is judged against
// that newer one once the service confirms it.
void NoteBarCommandQueued(const std::string& key);

// The service confirmed the bar's newest command (`stamp`) in state `on` (an
// acknowledgement, or a status that settled it), learnt at `now`: an older
// command of the other state that lands from now on undoes it; one of the
// same state shows nothing by landing until a command of the other state is
// confirmed.
void NoteBarStateConfirmed(const std::string& key, bool on, std::uint64_t stamp, std::int64_t now);

// Whether a command for `key` in the other state than `on` went out and may
// still land.
bool MayLandLate(const std::string& key, bool on, std::int64_t now);

// Whether the request of a command for `key` in state `on` still runs.
bool IsBarCommandRunning(const std::string& key, bool on);

// A status whose read began at `readBegan` shows `key` in state `serverOn`.
// Once, the oldest command of that state that may still land after the
// service confirmed a newer one of the other state: it undid that switch. Its
// record goes; the others of that state count again only once a newer command
// of the other state is confirmed. A read begun before this scope learnt of
// the confirmation may show the state from before the newer command (its
// answer can be handled after the acknowledgement): it tells nothing, the
// next read does.
std::optional<UnansweredBarCommand> TakeLateLanding(const std::string& key, bool serverOn, std::int64_t readBegan,
                                                    std::int64_t now);

// Whether a status whose read began at `readBegan` and shows `key` in state
// `serverOn` may be an older command of that state landing that only a read
// begun later can tell: one was overtaken after this read began.
bool LandingNeedsALaterRead(const std::string& key, bool serverOn, std::int64_t readBegan, std::int64_t now);

// A status shows `key` in state `serverOn` while the bar has no pending
// command. Once, the command of that state the controller was told is not
// confirmed, when nothing newer was queued for the bar since and it may still
// land: the state may be it, landed late. Its record goes.
std::optional<UnansweredBarCommand> TakeOwnLateLanding(const std::string& key, bool serverOn, std::int64_t now);

// Drops the records past the window.
void ExpireUnansweredCommands(std::int64_t now);

// The chat text for an older command whose state shows after the newer one
// the service confirmed: the bar's name, the airport, the state shown and
// when the older command went out. Pure.
std::string LateLandingText(const std::string& name, const std::string& airport, bool on, const std::string& sentAt);

// The chat text for the state of a command told not confirmed shown by the
// service: what is known, not who switched it. Pure.
std::string MayHaveLandedText(const std::string& name, const std::string& airport, bool on);
