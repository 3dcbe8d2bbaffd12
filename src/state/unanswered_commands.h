// Bar commands that went out and have no answer: the service may still apply
// one of them after the controller's next switch of the same bar. Two rules
// follow from that.
//  - A newer command is never settled by a status that shows its state while
//    a command of the other state may still land: it goes out anyway, so it
//    lands after the older one.
//  - When an older command lands after the service confirmed a newer one of
//    the other state, the controller is told once, naming the bar. Nothing
//    is sent again on the controller's behalf.
//  - When a command the controller was told is not confirmed lands with no
//    newer command of the bar since, it took after all: the controller is
//    told once, and a clear gets back the re-light its revert dropped.
// A command may land late for as long as its request runs and for a minute
// after it ended without an answer.
//
// Every function expects the caller to hold stateMutex.
#pragma once

#include <cstdint>
#include <map>
#include <string>

// How long after an unanswered request its command may still land.
inline constexpr std::int64_t kLateLandingWindowNs = 60'000'000'000;

// The last unanswered command of one state for one bar.
struct UnansweredBarCommand {
  bool held = false;  // a command of this state is recorded
  std::uint64_t stamp = 0;
  bool inFlight = false;       // its request still runs
  std::int64_t landsUntil = 0;  // once ended unanswered: steady ns until which it may land
  bool overtaken = false;   // the service confirmed a newer command of the other state since
  bool settled = false;     // a status showed its state while its request ran: it landed
  bool told = false;        // reverted unanswered, the controller told it is not confirmed
  std::int64_t relightDue = 0;  // told: the re-light (steady ns) its revert dropped; 0 none
};

// Per bar key(ICAO, bar id): index 1 the last unanswered ON, 0 the last OFF.
struct UnansweredBar {
  UnansweredBarCommand byState[2];
};

extern std::map<std::string, UnansweredBar> unansweredBarCommands;  // guarded

// The request of the command for `key` in state `on` begins.
void NoteBarCommandSent(const std::string& key, bool on, std::uint64_t stamp);

// Its request ended at `now`: with an answer (`answered`, whatever the status)
// nothing of it can land later; without one it may, within the window. True
// when a status had shown its state while the request ran: it took.
bool NoteBarCommandEnded(const std::string& key, bool on, std::uint64_t stamp, bool answered, std::int64_t now);

// The host timer reverted the unanswered command and told the controller it
// is not confirmed; `relightDue` is the re-light the revert dropped (0 none).
void NoteBarCommandToldUnconfirmed(const std::string& key, bool on, std::uint64_t stamp, std::int64_t relightDue);

// The controller switched the bar again: a late landing is judged against
// that newer command once the service confirms it.
void NoteBarCommandQueued(const std::string& key);

// The service confirmed `key` in state `on` (an acknowledgement, or a status
// that settled the command): an older command of the other state that lands
// from now on undoes it; one of the same state no longer matters.
void NoteBarStateConfirmed(const std::string& key, bool on);

// Whether a command for `key` in the other state than `on` went out and may
// still land.
bool MayLandLate(const std::string& key, bool on, std::int64_t now);

// Whether the request of a command for `key` in state `on` still runs.
bool IsBarCommandRunning(const std::string& key, bool on);

// A status shows `key` in state `serverOn`. True, once, when that is an older
// unanswered command landing after the service confirmed a newer one of the
// other state; the record goes.
bool TakeLateLanding(const std::string& key, bool serverOn, std::int64_t now);

// A status shows `key` in state `serverOn` while the bar has no pending
// command. True, once, when that is a command the controller was told is not
// confirmed landing late (not overtaken, within the window); `relightDue`
// then holds the re-light its revert dropped (0 none). The record goes.
bool TakeOwnLateLanding(const std::string& key, bool serverOn, std::int64_t now, std::int64_t& relightDue);

// Drops the records past the window.
void ExpireUnansweredCommands(std::int64_t now);

// The chat text for a late landing: the bar's name, the airport and the
// state it shows now. Pure.
std::string LateLandingText(const std::string& name, const std::string& airport, bool on);

// The chat text for a command told not confirmed that landed after all. Pure.
std::string AppliedAfterAllText(const std::string& name, const std::string& airport, bool on);
