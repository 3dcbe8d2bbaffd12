/*
 * Bookkeeping for stops, clears and ends that did not go through, all of it held in the caller's
 * FtgOperationWaits. A failed try is dated by NextKeptFtgTry and stored by KeepFtgOp;
 * TakeDueKeptFtgOps later moves it out of `kept` to the front of a batch. Another failure puts it
 * back, while success goes to NoteFtgOpTaken, which brings waiting ones forward.
 * EndFinishedKeptStreaks has to run after a pass's answers are booked: an operation being tried is
 * not in `kept`, so its streak would look finished too early.
 */
#include "service/ftg_kept_ops.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <utility>

#include "state/ftg_outbox.h"
#include "state/ftg_words.h"
#include "state/shared_state.h"
#include "util/service_text.h"

namespace {

// "stop", "clear" or "end": what a kept operation does, for the chat.
std::string WhatItDoes(const FtgOp& op) {
  if (op.kind == "cancel") return "end";
  // Only meaningful for what TakesFtgGreensDown accepts: any unflagged route is called a clear
  // here, edges or not.
  return op.flag ? "stop" : "clear";
}


// "A", "A and B", "A, B and C"; past four, the first three and how many more.
std::string ListForChat(const std::vector<std::string>& names) {
  constexpr std::size_t kNamed = 3;
  // Four names are all listed, "A, B, C and D"; five become "A, B, C and 2 more", so the count
  // left over is at least 2.
  const bool cut = names.size() > kNamed + 1;
  const std::size_t shown = cut ? kNamed : names.size();
  std::string text;
  for (std::size_t i = 0; i < shown; ++i) {
    // In a cut list the last name shown gets a comma, as " and " belongs to the count that
    // follows.
    if (i > 0) text += i + 1 == shown && !cut ? " and " : ", ";
    text += names[i];
  }
  if (cut) text += " and " + std::to_string(names.size() - kNamed) + " more";
  return text;
}

// Forgets the failed tries of the flights of `icao`.
void ForgetFailedTries(FtgOperationWaits& waits, const std::string& icao) {
  // The bar closes the code, so a longer code that begins with the same letters keeps its counts.
  const std::string prefix = icao + "|";
  std::erase_if(waits.failedTries, [&prefix](const auto& entry) { return entry.first.starts_with(prefix); });
}

// `what` the operation is, followed by its flight, when it has one, and its
// airport.
std::string NamedFor(std::string what, const FtgOp& op) {
  // Appended piece by piece: a text put in front of a temporary string makes
  // GCC's optimiser fear overlapping copies.
  if (!op.callsign.empty()) {
    what += ' ';
    what += CleanServiceText(op.callsign);
  }
  what += " @ ";
  what += op.icao;
  return what;
}

// Whether an operation of `newer` replaces `kept`.
bool ReplacedByAny(const std::deque<FtgOp>& newer, const FtgOp& kept) {
  return std::any_of(newer.begin(), newer.end(), [&kept](const FtgOp& op) { return ReplacesKeptFtgOp(op, kept); });
}

}  // namespace

bool TakesFtgGreensDown(const FtgOp& op) {
  return op.kind == "cancel" || (op.kind == "route" && (op.flag || op.edges.empty()));
}

bool RefusedForGood(int status) {
  // No answer (0), 401, 429 and the 5xx are not listed, so a stop that meets one is kept.
  return status == 400 || status == 403 || status == 404 || status == 409 || status == 422;
}

bool ReplacesKeptFtgOp(const FtgOp& newer, const FtgOp& kept) {
  if (FtgOpFlightKey(newer) != FtgOpFlightKey(kept)) return false;
  if (newer.kind == "route" || newer.kind == "cancel") return true;
  // A request leaves a kept stop or clear in place, and kinds such as window or handoff replace
  // nothing.
  return newer.kind == "request" && kept.kind == "cancel";
}

std::string KeptFtgOpName(const FtgOp& op) { return CleanServiceText(op.callsign) + "'s " + WhatItDoes(op); }

std::optional<double> NextKeptFtgOpAt(const FtgOperationWaits& waits) {
  if (waits.kept.empty()) return std::nullopt;
  // Without a token the single deadline counts for all, whatever their own times.
  if (waits.noTokenSince > 0.0) return waits.noTokenSince + kFtgKeptWithoutTokenSeconds;
  // `kept` is in order of keeping, not of time, so the earliest has to be searched for.
  double first = waits.kept.front().at;
  for (const KeptFtgOp& kept : waits.kept) first = std::min(first, kept.at);
  return first;
}

std::string FtgOpLogName(const FtgOp& op) { return NamedFor("ftg " + op.kind, op); }

std::string FtgOpChatName(const FtgOp& op) {
  std::string what = FtgWordName(op);
  if (!what.empty()) return NamedFor("FTG " + what, op);
  what = op.kind;
  if (op.kind == "handoff" && op.flag) {
    what = "handoff withdrawal";
  } else if (op.kind == "horesp") {
    what = op.flag ? "handoff acceptance" : "handoff rejection";
  }
  return NamedFor("FTG " + what, op);
}

void ReportFtgOpNotSent(const FtgOp& op) {
  // What it showed at once no longer holds: the service's state is the
  // truth again.
  if (ForgetFtgWord(op) && TakesFtgGreensDown(op)) ftgFlightsAsServed.insert(FtgOpFlightKey(op));
  // A send id of 0 means there is nothing to report back.
  if (op.sendId != 0) ftgRoutesFailed.emplace_back(FtgOpFlightKey(op), op.sendId);
}

double NextKeptFtgTry(FtgOperationWaits& waits, const FtgOp& op, int retryAfter, double now) {
  int& failed = waits.failedTries[FtgOpFlightKey(op)];
  // Tries 1, 2 and 3 wait 2, 4 and 8 s; the fourth's 16 is cut to 10, as is a Retry-After of 30.
  // Stopping the count at 8 keeps the power small.
  failed = std::min(failed + 1, 8);
  const double wait = retryAfter > 0 ? retryAfter : std::pow(2.0, failed);
  return now + std::min(wait, static_cast<double>(kFtgStopWaitCap));
}

void KeepFtgOp(FtgOperationWaits& waits, const FtgOp& op, const std::string& path, double at, const std::string& why,
               std::vector<std::string>& log) {
  const std::string key = FtgOpFlightKey(op);
  std::erase_if(waits.kept, [&](const KeptFtgOp& kept) { return FtgOpFlightKey(kept.op) == key; });
  waits.kept.push_back({op, path, at});
  // emplace changes nothing when the airport already has a streak, so later ones are only logged
  // and the first one's kind stays.
  if (waits.streaks.emplace(op.icao, KeptFtgStreak{op.kind, {}, false}).second) {
    AddFtgNotice(FtgOpChatName(op) + ": " + why + " - stops, clears and ends are kept and tried again every " +
                 std::to_string(kFtgStopWaitCap) + " s at most until it takes them");
  }
  log.push_back(FtgOpLogName(op) + " -> kept: " + why);
}

std::vector<KeptFtgOp> DropKeptFtgOpsReplacedBy(FtgOperationWaits& waits, const FtgOp& newer) {
  std::vector<KeptFtgOp> replaced;
  std::erase_if(waits.kept, [&](KeptFtgOp& kept) {
    if (!ReplacesKeptFtgOp(newer, kept.op)) return false;
    // The newer word is what the flight shows.
    ForgetFtgWord(kept.op);
    // Moved only after its word is forgotten, which still reads the operation; the emptied element
    // is then erased.
    replaced.push_back(std::move(kept));
    return true;
  });
  return replaced;
}

void NoteFtgOpTaken(FtgOperationWaits& waits, const FtgOp& taken, const std::string& path, double now,
                    bool wasKept) {
  waits.failedTries.erase(FtgOpFlightKey(taken));
  // The service takes operations at this airport again.
  const auto streak = waits.streaks.find(taken.icao);
  if (wasKept && streak != waits.streaks.end()) {
    std::vector<std::string>& went = streak->second.went;
    if (const std::string name = KeptFtgOpName(taken); std::find(went.begin(), went.end(), name) == went.end()) {
      went.push_back(name);
    }
  }
  // Read before the loop and marked after it, so the first operation taken on another path brings
  // all the airport's waiting ones forward, and the next only those of its own path.
  const bool otherPaths = streak == waits.streaks.end() || !streak->second.ranEarly;
  bool ranEarly = false;
  for (KeptFtgOp& kept : waits.kept) {
    // One already due needs no push and does not use up the early run.
    if (kept.op.icao != taken.icao || kept.at <= now) continue;
    if (kept.path == path || otherPaths) {
      ranEarly = ranEarly || kept.path != path;
      kept.at = now;
    }
  }
  if (ranEarly && streak != waits.streaks.end()) streak->second.ranEarly = true;
}

std::size_t TakeDueKeptFtgOps(FtgOperationWaits& waits, bool haveToken, std::deque<FtgOp>& batch, double now,
                              std::vector<std::string>& log) {
  if (waits.kept.empty()) {
    waits.noTokenSince = 0.0;
    return 0;
  }
  if (!haveToken) {
    // 0 means the clock is not running; first met at 100, the kept ones are given up at 108.
    if (waits.noTokenSince <= 0.0) waits.noTokenSince = now;
    if (now < waits.noTokenSince + kFtgKeptWithoutTokenSeconds) return 0;
    for (const KeptFtgOp& kept : waits.kept) {
      ReportFtgOpNotSent(kept.op);
      waits.failedTries.erase(FtgOpFlightKey(kept.op));
      AddFtgNotice("FTG " + kept.op.kind + " @ " + kept.op.icao + ": " + CleanServiceText(kept.op.callsign) + "'s " +
                   WhatItDoes(kept.op) + " was not sent - set your Varnoke token first (menu > Set token)");
      log.push_back(FtgOpLogName(kept.op) + " -> not sent (no token)");
    }
    waits.kept.clear();
    waits.noTokenSince = 0.0;
    return 0;
  }
  // A token stops the clock, so a later loss of it gets the full wait again.
  waits.noTokenSince = 0.0;
  std::deque<FtgOp> due;
  std::erase_if(waits.kept, [&](KeptFtgOp& kept) {
    if (now < kept.at || ReplacedByAny(batch, kept.op)) return false;
    due.push_back(std::move(kept.op));
    return true;
  });
  // They must come first: the outbox takes the first `fromKept` entries of the batch for kept
  // ones.
  batch.insert(batch.begin(), std::make_move_iterator(due.begin()), std::make_move_iterator(due.end()));
  // Moving the elements out leaves the deque's size as it was.
  return due.size();
}

void EndFinishedKeptStreaks(FtgOperationWaits& waits) {
  std::erase_if(waits.streaks, [&waits](const auto& entry) {
    const std::string& icao = entry.first;
    const bool open = std::any_of(waits.kept.begin(), waits.kept.end(),
                                  [&icao](const KeptFtgOp& kept) { return kept.op.icao == icao; });
    if (open) return false;
    if (!entry.second.went.empty()) {
      AddFtgNotice("FTG " + entry.second.kind + " @ " + icao + ": " + ListForChat(entry.second.went) + " went out");
    }
    // Otherwise a flight whose kept stop was replaced after three failures would start its next
    // one at 10 s instead of 2.
    ForgetFailedTries(waits, icao);
    return true;
  });
}
