/*
 * Follows a controller's word from the queue to the state that settles it. QueueFtgOp numbers the
 * word and files it under its flight in ftgWords; NoteFtgWordWentOut opens a separate record in
 * ftgWordsInDoubt, which NoteFtgWordEnded or NoteFtgWordTaken later closes, dates or marks as
 * overtaken. The two tables live apart, so forgetting a word leaves its doubt record standing.
 * ApplyFtgWords then meets an incoming state with both: it looks for late landings, drops words
 * the read decides and paints the rest onto the state. Sequence numbers tie operation, word and
 * record together.
 */
#include "state/ftg_words.h"

#include <algorithm>
#include <set>
#include <utility>

#include "state/shared_state.h"
#include "util/service_text.h"

std::map<std::string, FtgWordList> ftgWords;
std::vector<FtgWordInDoubt> ftgWordsInDoubt;
// Incremented before use, so the first word is number 1 and 0 is left to mean an operation that
// carries no word.
std::uint64_t ftgWordCounter = 0;
std::map<std::string, std::uint64_t> ftgUrgentStopsSending;
std::map<std::string, std::uint64_t> ftgStopsToSendAgain;

namespace {

bool ListsFlight(const std::vector<std::string>& list, const std::string& callsign) {
  return std::find(list.begin(), list.end(), callsign) != list.end();
}

// Splits the kinds in two for overtaking: a route on one side; stop, clear and end together on the
// other, since all three leave the flight without a lit route.
bool LightsRoute(FtgWordKind kind) { return kind == FtgWordKind::kRoute; }

// The sentinel 1e300 lies above any clock value, so one comparison serves both takenAt and
// overtakenAt.
bool Taken(double takenAt) { return takenAt < kFtgWordNotTaken; }

// The flight's route and end taken down; a stop text kept only when `stop`.
bool ShowGreensDown(FtgServerState& state, const std::string& callsign, bool stop, bool makeSession) {
  bool changed = state.routes.erase(callsign) > 0;
  // The erase stands left of the ||: the other way round, a removed route would short-circuit it
  // and leave the end behind.
  changed = state.ends.erase(callsign) > 0 || changed;
  auto session = state.sessions.find(callsign);
  if (session == state.sessions.end()) {
    if (!stop || !makeSession) return changed;
    session = state.sessions.emplace(callsign, FtgSession{}).first;
  }
  std::string& text = session->second.stop;
  // A stop text already there is kept as it is. Showing the same stop twice thus reports no
  // change, which ApplyFtgWords relies on to tell a state that agrees with the word from one that
  // does not.
  if (stop && text.empty()) {
    text = "stop";
    return true;
  }
  if (!stop && !text.empty()) {
    text.clear();
    return true;
  }
  return changed;
}

// The flight's word `op` carries, null when it has none alive.
FtgWord* FindWord(const FtgOp& op) {
  const auto words = ftgWords.find(FtgOpFlightKey(op));
  if (words == ftgWords.end()) return nullptr;
  for (FtgWord& word : words->second) {
    // The pointer leads into the flight's vector, so it holds only until that list grows or
    // shrinks.
    if (word.seq == op.word) return &word;
  }
  return nullptr;
}

// What the service shows of the flight when a word's landing is told.
const char* EffectText(FtgWordKind kind) {
  switch (kind) {
    case FtgWordKind::kStop:
      return "stopped";
    case FtgWordKind::kRoute:
      return "route lit";
    case FtgWordKind::kClear:
      return "route cleared";
    case FtgWordKind::kEnd:
      return "session ended";
  }
  return "";
}

}  // namespace

std::optional<FtgWordKind> FtgWordKindOf(const FtgOp& op) {
  if (op.kind == "cancel") return FtgWordKind::kEnd;
  if (op.kind != "route") return std::nullopt;
  // The flag is tested before the edges: a stop without edges would otherwise be taken for a
  // clear. CancelsFtgFlight looks at the edges alone and counts such a stop as clearing the route.
  if (op.flag) return FtgWordKind::kStop;
  return op.edges.empty() ? FtgWordKind::kClear : FtgWordKind::kRoute;
}

std::string FtgWordName(const FtgOp& op) {
  const std::optional<FtgWordKind> kind = FtgWordKindOf(op);
  if (!kind) return "";
  switch (*kind) {
    case FtgWordKind::kStop:
      return "STOP";
    case FtgWordKind::kRoute:
      return op.resume ? "GO" : "route";
    case FtgWordKind::kClear:
      return "CLEAR";
    case FtgWordKind::kEnd:
      return "END";
  }
  return "";
}

bool ShowFtgRoute(FtgServerState& state, const std::string& callsign, const std::vector<std::int32_t>& edges,
                  double end) {
  bool changed = false;
  auto& route = state.routes[callsign];
  if (route != edges) {
    route = edges;
    changed = true;
  }
  // The insert comes first in the expression so that every edge is lit, even once a change has
  // been noted.
  for (const std::int32_t edge : edges) changed = state.greens.insert(edge).second || changed;
  if (end >= 0.0) {
    const auto shown = state.ends.find(callsign);
    if (shown == state.ends.end() || shown->second != end) {
      state.ends[callsign] = end;
      changed = true;
    }
  } else {
    changed = state.ends.erase(callsign) > 0 || changed;
  }
  if (const auto session = state.sessions.find(callsign);
      session != state.sessions.end() && !session->second.stop.empty()) {
    session->second.stop.clear();
    changed = true;
  }
  return changed;
}

bool ShowFtgWord(FtgServerState& state, const std::string& callsign, const FtgWord& word, bool unlisted) {
  const bool listed = ListsFlight(state.active, callsign);
  if (!listed && !unlisted) return false;
  switch (word.kind) {
    case FtgWordKind::kStop:
      return ShowGreensDown(state, callsign, true, true);
    case FtgWordKind::kRoute:
      // Unlike the other kinds, a route needs the flight listed as active even when `unlisted` is
      // set.
      return listed && ShowFtgRoute(state, callsign, word.edges, word.end);
    case FtgWordKind::kClear:
    case FtgWordKind::kEnd:
      return ShowGreensDown(state, callsign, false, false);
  }
  return false;
}

bool StateShowsFtgWord(const FtgServerState& state, const std::string& callsign, FtgWordKind kind,
                       const std::vector<std::int32_t>& edges) {
  const bool listed = ListsFlight(state.active, callsign);
  const auto session = state.sessions.find(callsign);
  const bool stopped = session != state.sessions.end() && !session->second.stop.empty();
  const auto route = state.routes.find(callsign);
  // An entry with no edges counts as no route, the same as a missing entry.
  const bool hasRoute = route != state.routes.end() && !route->second.empty();
  switch (kind) {
    case FtgWordKind::kStop:
      return listed && stopped;
    case FtgWordKind::kRoute:
      // hasRoute must come before the comparison, which would otherwise dereference the end
      // iterator. Empty `edges` accept whatever route is running.
      return listed && hasRoute && !stopped && (edges.empty() || route->second == edges);
    case FtgWordKind::kClear:
      // Being listed is required, so a flight whose session is over does not pass for a cleared
      // one.
      return listed && !hasRoute && !stopped;
    case FtgWordKind::kEnd:
      return !listed;
  }
  return false;
}

namespace {

// The word `op` carries, not yet taken.
FtgWord WordOf(const FtgOp& op, FtgWordKind kind) {
  FtgWord word;
  word.kind = kind;
  word.seq = op.word;
  if (kind == FtgWordKind::kRoute) {
    word.edges = op.edges;
    word.end = op.end;
  }
  word.name = FtgWordName(op);
  return word;
}

}  // namespace

void QueueFtgOp(FtgOp op, std::deque<FtgOp>& queue) {
  if (const std::optional<FtgWordKind> kind = FtgWordKindOf(op)) {
    // Numbered before WordOf copies the number, and before `op` is moved into the queue, so the
    // word and the queued operation share it.
    op.word = ++ftgWordCounter;
    FtgWord word = WordOf(op, *kind);
    // A route shows nothing before the service has it; the others show at
    // once what they ask.
    if (*kind != FtgWordKind::kRoute) {
      if (const auto state = ftgStateByAirport.find(op.icao); state != ftgStateByAirport.end()) {
        if (ShowFtgWord(state->second, op.callsign, word, true)) ++changeCounter;
      }
    }
    // The counter only grows, so appending keeps the list in ascending order; back() is the newest
    // word for that reason.
    ftgWords[FtgOpFlightKey(op)].push_back(std::move(word));
  }
  queue.push_back(std::move(op));
}

bool IsNewestFtgWord(const FtgOp& op) {
  if (op.word == 0) return false;
  const auto words = ftgWords.find(FtgOpFlightKey(op));
  return words != ftgWords.end() && !words->second.empty() && words->second.back().seq == op.word;
}

bool IsOvertakenFtgWord(const FtgOp& op) {
  const FtgWord* newest = NewestFtgWord(FtgOpFlightKey(op));
  // Only words still alive count: a newer one that a read has already decided no longer overtakes.
  // An operation numbered 0 is overtaken as soon as its flight has any word.
  return newest != nullptr && newest->seq > op.word;
}

bool FtgRouteOnItsWay(const std::string& key, std::uint64_t seq) {
  return std::any_of(ftgWordsInDoubt.begin(), ftgWordsInDoubt.end(), [&](const FtgWordInDoubt& record) {
    return record.key == key && record.inFlight && record.kind == FtgWordKind::kRoute && record.seq < seq;
  });
}

const FtgWord* NewestFtgWord(const std::string& key) {
  const auto words = ftgWords.find(key);
  return words == ftgWords.end() || words->second.empty() ? nullptr : &words->second.back();
}

const FtgWord* ShownFtgWord(const FtgWordList& words) {
  for (auto word = words.rbegin(); word != words.rend(); ++word) {
    // With STOP 7 and GO 8 both untaken, the walk from the back passes over GO 8 and returns STOP
    // 7, so the flight stays shown as stopped until the GO is taken.
    if (word->kind != FtgWordKind::kRoute || Taken(word->takenAt)) return &*word;
  }
  return nullptr;
}

void NoteFtgWordWentOut(const FtgOp& op, const std::string& sentAt) {
  const std::optional<FtgWordKind> kind = FtgWordKindOf(op);
  if (!kind || op.word == 0) return;
  if (FtgWord* word = FindWord(op)) word->wentOut = true;
  for (FtgWordInDoubt& record : ftgWordsInDoubt) {
    // A word sent again reuses its record, keeping the first sending time and any overtaken mark.
    // Its old landsUntil does no harm, because the expiry checks look at inFlight first.
    if (record.seq == op.word) {
      record.inFlight = true;
      return;
    }
  }
  FtgWordInDoubt record;
  record.key = FtgOpFlightKey(op);
  record.kind = *kind;
  record.seq = op.word;
  record.name = FtgWordName(op);
  record.sentAt = sentAt;
  if (*kind == FtgWordKind::kRoute) record.edges = op.edges;
  ftgWordsInDoubt.push_back(std::move(record));
}

void NoteFtgWordEnded(const FtgOp& op, bool outcomeKnown, double now) {
  if (op.word == 0) return;
  const auto record = std::find_if(ftgWordsInDoubt.begin(), ftgWordsInDoubt.end(),
                                   [&op](const FtgWordInDoubt& r) { return r.seq == op.word; });
  // No record is left when NoteFtgWordTaken ran first, so the two may be called in either order
  // after an answer.
  if (record == ftgWordsInDoubt.end()) return;
  if (outcomeKnown) {
    ftgWordsInDoubt.erase(record);
    return;
  }
  record->inFlight = false;
  // A request that ends unanswered at 500 leaves its word able to land until 560.
  record->landsUntil = now + kFtgLateLandingWindowSeconds;
}

bool NoteFtgWordTaken(const FtgOp& op, double now) {
  if (op.word == 0) return false;
  std::erase_if(ftgWordsInDoubt, [&op](const FtgWordInDoubt& r) { return r.seq == op.word; });
  const std::string key = FtgOpFlightKey(op);
  const auto words = ftgWords.find(key);
  if (words == ftgWords.end()) return false;
  FtgWordList& list = words->second;
  const auto word = std::find_if(list.begin(), list.end(), [&op](const FtgWord& w) { return w.seq == op.word; });
  if (word == list.end()) return false;
  word->takenAt = now;
  // It came after the older ones: they show nothing any more.
  list.erase(list.begin(), word);
  // A newer word stands behind this one. Records are left unmarked here; they are compared with
  // that newer word once it is taken.
  if (list.size() > 1) return false;
  const FtgWord& taken = list.back();
  const bool lights = LightsRoute(taken.kind);
  for (FtgWordInDoubt& record : ftgWordsInDoubt) {
    if (record.key != key || record.seq >= op.word) continue;
    // Example: STOP 4 is in doubt and GO 5 is taken at 100, so STOP 4 is marked overtaken at 100
    // by "GO". If STOP 6 is then taken at 130, the mark is lifted, as a landing of STOP 4 would no
    // longer contradict the controller.
    if (LightsRoute(record.kind) == lights) {
      // Its landing would show what the controller's newest word shows.
      record.overtakenAt = kFtgWordNotTaken;
      record.overtakenBy.clear();
    } else if (!Taken(record.overtakenAt)) {
      record.overtakenAt = now;
      record.overtakenBy = taken.name;
    }
  }
  return true;
}

bool ForgetFtgWord(const FtgOp& op) {
  if (op.word == 0) return false;
  const auto words = ftgWords.find(FtgOpFlightKey(op));
  if (words == ftgWords.end()) return false;
  FtgWordList& list = words->second;
  const auto word = std::find_if(list.begin(), list.end(), [&op](const FtgWord& w) { return w.seq == op.word; });
  if (word == list.end()) return false;
  // Worked out before the erase, which invalidates the iterator.
  const bool newest = std::next(word) == list.end();
  list.erase(word);
  // Removes the emptied entry, as a flight without words has none in the map. `list` refers into
  // that entry and must not be used afterwards.
  if (list.empty()) ftgWords.erase(words);
  return newest;
}

void RestoreFtgWord(const FtgOp& op) {
  const std::optional<FtgWordKind> kind = FtgWordKindOf(op);
  // The FindWord check keeps a word that is still alive from being listed twice.
  if (!kind || op.word == 0 || FindWord(op) != nullptr) return;
  FtgWord word = WordOf(op, *kind);
  word.wentOut = true;
  FtgWordList& list = ftgWords[FtgOpFlightKey(op)];
  // Finds the first word with a higher number: restoring 5 into 3, 8 puts it before 8, so the
  // ascending order holds and 8 remains the newest.
  const auto place =
      std::find_if(list.begin(), list.end(), [&op](const FtgWord& w) { return w.seq > op.word; });
  const bool newest = place == list.end();
  if (newest) {
    if (const auto state = ftgStateByAirport.find(op.icao); state != ftgStateByAirport.end()) {
      if (ShowFtgWord(state->second, op.callsign, word, true)) ++changeCounter;
    }
  }
  list.insert(place, std::move(word));
}

void ExpireFtgWordsInDoubt(double now) {
  // Strictly later than landsUntil: at exactly 560 a window ending at 560 is still open, in step
  // with the <= in FtgFlightsInDoubt.
  std::erase_if(ftgWordsInDoubt, [now](const FtgWordInDoubt& r) { return !r.inFlight && now > r.landsUntil; });
}

std::vector<std::string> FtgFlightsInDoubt(const std::string& icao, double now) {
  const std::string prefix = icao + "|";
  std::set<std::string> callsigns;
  // The map is ordered, so the airport's keys lie side by side: the walk starts at the first and
  // stops at the first key without the prefix.
  for (auto it = ftgWords.lower_bound(prefix); it != ftgWords.end() && it->first.starts_with(prefix); ++it) {
    for (const FtgWord& word : it->second) {
      // An end the service took left no session to stop.
      if (word.kind == FtgWordKind::kEnd && Taken(word.takenAt)) continue;
      callsigns.insert(it->first.substr(prefix.size()));
    }
  }
  // These records are in order of sending, not of key, so the whole list is searched. The set
  // merges a flight found in both tables.
  for (const FtgWordInDoubt& record : ftgWordsInDoubt) {
    if (!record.key.starts_with(prefix)) continue;
    if (record.inFlight || now <= record.landsUntil) callsigns.insert(record.key.substr(prefix.size()));
  }
  return {callsigns.begin(), callsigns.end()};
}

FtgWordsOnState ApplyFtgWords(const std::string& icao, FtgServerState& state, double readBegan, double now,
                              std::map<std::string, FtgWordList>& words, std::vector<FtgWordInDoubt>& inDoubt) {
  FtgWordsOnState result;
  const std::string prefix = icao + "|";
  // Landings first, against the state as the service has it.
  std::erase_if(inDoubt, [&](const FtgWordInDoubt& record) {
    if (!record.key.starts_with(prefix)) return false;
    if (!record.inFlight && now > record.landsUntil) return true;
    if (!Taken(record.overtakenAt)) return false;
    const std::string callsign = record.key.substr(prefix.size());
    if (!StateShowsFtgWord(state, callsign, record.kind, record.edges)) return false;
    // With a STOP overtaken by a GO taken at 100, a state read from 98 that shows the flight
    // stopped proves nothing and asks for another read; one read from 103 is told.
    if (readBegan < record.overtakenAt) {
      // May show the flight from before the newer word: a later read tells.
      if (readBegan != kNoReadTime) result.readAgain = true;
      return false;
    }
    result.told.push_back(FtgLateLandingText(icao, callsign, record));
    // Dropping the record with the telling keeps the next state from reporting the same landing
    // again.
    return true;
  });
  for (auto it = words.lower_bound(prefix); it != words.end() && it->first.starts_with(prefix);) {
    // A word read after the service had it: the state decides.
    std::erase_if(it->second, [readBegan](const FtgWord& word) {
      // An untaken word survives any read, and kNoReadTime decides no word.
      return Taken(word.takenAt) && readBegan >= word.takenAt;
    });
    if (it->second.empty()) {
      // erase returns the next entry, so the loop advances by hand only for entries it keeps.
      it = words.erase(it);
      continue;
    }
    if (const FtgWord* word = ShownFtgWord(it->second)) {
      const bool changed = ShowFtgWord(state, it->first.substr(prefix.size()), *word);
      // A change means the state contradicted the word. For a CLEAR taken at 50 and a read begun
      // at 48 that still has the route, the route is hidden and a new read requested. An untaken
      // word asks for none, as no read could decide it yet.
      if (changed && Taken(word->takenAt) && readBegan != kNoReadTime) result.readAgain = true;
    }
    ++it;
  }
  return result;
}

std::string FtgLateLandingText(const std::string& icao, const std::string& callsign, const FtgWordInDoubt& word) {
  return CleanServiceText(callsign) + " @ " + icao + ": " + EffectText(word.kind) + " at the service now - your " +
         word.name + " of " + word.sentAt + " may have landed after your " + word.overtakenBy;
}
