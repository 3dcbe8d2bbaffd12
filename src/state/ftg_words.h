// The controller's words on a flight's follow-the-greens: a stop, a GO or new
// route, a clear, an end. Each word is kept, from the moment it is queued,
// with the time the service was seen to take it, and one rule decides what
// the screens show of the flight:
//  - a state whose read began after the service took the flight's newest
//    word decides, whatever it shows (someone else may have acted since);
//  - a state read before cannot undo the word: the flight is shown as the
//    word leaves it, and the state is read again at once;
//  - until it is taken, a stop, clear or end shows what it asks (a route
//    shows nothing before the service has it).
// A word whose request ended without an answer may still land for a minute
// (kFtgLateLandingWindowSeconds); it keeps a record of its own for that
// whole time, whatever came after it. When a state read after a newer word
// was taken shows the older one's effect, the controller is told in words
// that claim no more than the state shows. An emergency stop stops every
// flight such a word or record leaves in doubt.
//
// Every function expects the caller to hold stateMutex, except the pure ones
// marked "pure".
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "state/ftg_state.h"

enum class FtgWordKind { kStop, kRoute, kClear, kEnd };

// Not (yet) seen taken by the service.
inline constexpr double kFtgWordNotTaken = 1e300;
// How long after its request ended unanswered a word may still land.
inline constexpr double kFtgLateLandingWindowSeconds = 60.0;

// The flight's newest word.
struct FtgWord {
  FtgWordKind kind = FtgWordKind::kStop;
  std::uint64_t seq = 0;            // its number; a newer word has a higher one
  std::vector<std::int32_t> edges;  // a route's edges
  double end = -1.0;                // a route's greens end, metres along it; negative none
  double takenAt = kFtgWordNotTaken;  // NowSeconds its answer said the service took it
  bool wentOut = false;             // a request of it went out
  std::string name;                 // "STOP", "GO", "route", "CLEAR", "END"
};

// A word that went out and whose outcome is not known: its request runs, or
// ended without an answer (or with one cut short) less than a minute ago.
struct FtgWordInDoubt {
  std::string key;  // flight key, ICAO "|" callsign
  FtgWordKind kind = FtgWordKind::kStop;
  std::uint64_t seq = 0;
  std::string name;    // as FtgWord::name
  std::string sentAt;  // UTC time of day its first request went out, "HH:MM:SS"
  std::vector<std::int32_t> edges;  // a route's
  bool inFlight = true;
  double landsUntil = 0.0;  // NowSeconds, once its request ended
  // When a newer word whose effect differs from this one's was taken, and its
  // name; kFtgWordNotTaken until then.
  double overtakenAt = kFtgWordNotTaken;
  std::string overtakenBy;
};

// A flight's words still alive (queued, on their way, kept, or taken and
// not yet decided by a read), oldest first: the last is the newest.
using FtgWordList = std::vector<FtgWord>;
// Flight key -> its words (guarded). A flight without any has no entry.
extern std::map<std::string, FtgWordList> ftgWords;
// The words in doubt, oldest first (guarded).
extern std::vector<FtgWordInDoubt> ftgWordsInDoubt;
// The last word number given (guarded).
extern std::uint64_t ftgWordCounter;
// Flight key -> the word of the emergency stop whose request the FTG stop
// lane is waiting for (guarded): a newer word of the flight must not go out
// before it is answered, or it could land first and be undone by it.
extern std::map<std::string, std::uint64_t> ftgUrgentStopsSending;
// Flight key -> the word of an emergency stop that went out while a route
// (a GO, a new route) of the flight was on its way on the worker (guarded):
// the route may land after it, so it goes again once the route's request
// has ended.
extern std::map<std::string, std::uint64_t> ftgStopsToSendAgain;

// The flight `op` is for: its ICAO "|" callsign key. Pure.
inline std::string FtgOpFlightKey(const FtgOp& op) { return op.icao + "|" + op.callsign; }

// The word `op` is: a "route" with its flag a stop, one with edges a route
// (GO or new), one without a clear; a "cancel" an end; nothing for every
// other kind. Pure.
std::optional<FtgWordKind> FtgWordKindOf(const FtgOp& op);

// "STOP", "GO", "route", "CLEAR" or "END", as the chat names the word of
// `op`; "" for an operation that is no word. Pure.
std::string FtgWordName(const FtgOp& op);

// Shows `callsign`'s route lit on `state`: its `edges` and greens, its greens
// end (`end` metres along it; negative none), and not stopped. True when that
// changed the state. Pure.
bool ShowFtgRoute(FtgServerState& state, const std::string& callsign, const std::vector<std::int32_t>& edges,
                  double end);

// Shows `word` on `state` for `callsign`: a stop without its route and
// stopped, a clear or end without its route and not stopped, a route with
// its edges lit. A flight the state does not list as active is left alone,
// unless `unlisted` (a word just given: its session is made for a stop). True
// when that changed the state. Pure.
bool ShowFtgWord(FtgServerState& state, const std::string& callsign, const FtgWord& word, bool unlisted = false);

// Whether `state` shows what `kind` leaves of the flight (`edges` for a
// route): stopped; its route running; active without a route and not
// stopped; not active. Pure.
bool StateShowsFtgWord(const FtgServerState& state, const std::string& callsign, FtgWordKind kind,
                       const std::vector<std::int32_t>& edges);

// Numbers `op` when it is a word, keeps it as its flight's newest word and
// shows at once what a stop, clear or end asks on the airport's installed
// state; then appends it to `queue` (ftgOutbox or ftgUrgentOutbox).
void QueueFtgOp(FtgOp op, std::deque<FtgOp>& queue = ftgOutbox);

// Whether `op` is its flight's newest word.
bool IsNewestFtgWord(const FtgOp& op);

// Whether the controller gave its flight a newer word than `op` since.
bool IsOvertakenFtgWord(const FtgOp& op);

// Whether a route (GO or new route) of the flight of `key` older than word
// `seq` went out and its request still runs.
bool FtgRouteOnItsWay(const std::string& key, std::uint64_t seq);

// The flight's newest word, null when none.
const FtgWord* NewestFtgWord(const std::string& key);

// The word a state shows of the flight: its newest, passed over when that is
// a route not yet taken (it shows nothing before the service has it); null
// when none shows. Pure.
const FtgWord* ShownFtgWord(const FtgWordList& words);

// The request of word `op` goes out now (`sentAt`: UTC "HH:MM:SS"): it is
// in doubt until its answer tells.
void NoteFtgWordWentOut(const FtgOp& op, const std::string& sentAt);

// The request of word `op` ended at `now`; `outcomeKnown` when a whole
// answer came, whatever its status. One without stays in doubt for
// kFtgLateLandingWindowSeconds.
void NoteFtgWordEnded(const FtgOp& op, bool outcomeKnown, double now);

// The service took word `op`, seen at `now`: the word is kept with that
// time, and the older ones of its flight go (it came after them). When it is
// the flight's newest, the older words in doubt whose effect differs (one
// lights the route, the other does not) are overtaken by it. True when it
// is the newest.
bool NoteFtgWordTaken(const FtgOp& op, double now);

// Word `op` did not take and is not sent again (refused, failed, dropped,
// replaced): it goes, and an older word of the flight still alive is shown
// in its place. True when it was the newest (the caller shows the flight
// again as the service has it, with what words are left).
bool ForgetFtgWord(const FtgOp& op);

// Keeps `op`'s word again (a newer word that replaced it was refused for
// good): not taken, in its place among the flight's words, and shown at
// once as it asks when it is the newest.
void RestoreFtgWord(const FtgOp& op);

// Drops the words in doubt past their window at `now`.
void ExpireFtgWordsInDoubt(double now);

// The callsigns of `icao` whose route the service may be running because of
// a word of this controller: every newest word but an end the service took,
// and every word in doubt, at `now`. Sorted, each once.
std::vector<std::string> FtgFlightsInDoubt(const std::string& icao, double now);

// A state that is no newer read of the service (a flight shown again from
// an answer already installed): it decides nothing.
inline constexpr double kNoReadTime = -1e300;

// What a state installed for `icao`, read from `readBegan` on (NowSeconds;
// kNoReadTime for one that is no newer read), makes of the words: those
// it decides go; the others are shown on it. Words in doubt whose effect it
// shows after a newer word was taken are told (`told`: chat texts, one per
// landing) and go. `readAgain` when the state could not decide a word it
// differs from, or a landing: a read begun later can. Pure over its
// arguments.
struct FtgWordsOnState {
  std::vector<std::string> told;
  bool readAgain = false;
};
FtgWordsOnState ApplyFtgWords(const std::string& icao, FtgServerState& state, double readBegan, double now,
                              std::map<std::string, FtgWordList>& words, std::vector<FtgWordInDoubt>& inDoubt);

// The chat text of a word in doubt whose effect the service shows after a
// newer word: "ASA123 @ KROC: stopped at the service now - your STOP of
// 12:00:01 may have landed after your GO". Pure.
std::string FtgLateLandingText(const std::string& icao, const std::string& callsign, const FtgWordInDoubt& word);
