/*
 * Keeps the open expectations and judges each against the chat held by the recorder. Open adds
 * one, Check settles those decided as scenario time moves on, and Finish settles the rest, so each
 * is reported once.
 */
#include "sim/expectations.h"

#include <cstdio>

void Expectations::Open(const ExpectStep& step, double at, const std::string& where) {
  pending_.push_back(Pending{where, step.pattern, step.regex, at, at + step.within, 0});
}

bool Expectations::Matched(Pending& expectation) {
  const std::vector<ChatLine> lines = recorder_.ChatFrom(expectation.scanned);
  // Counted before matching, so the next look starts after these lines. Leaving early on a match
  // loses nothing, because a matched expectation is settled at once.
  expectation.scanned += lines.size();
  for (const ChatLine& line : lines) {
    if (line.t < expectation.from || line.t > expectation.until) continue;
    if (std::regex_search(line.text, expectation.regex)) return true;
  }
  return false;
}

void Expectations::Settle(Pending& expectation, bool held) {
  recorder_.Event("expect", {{"step", expectation.where}, {"chat", expectation.pattern}, {"ok", held}});
  if (held) return;
  ++failures_;
  std::fprintf(stderr,
               "revadirid-sim: %s failed: no chat line matched /%s/ between %.3f s and %.3f s\n",
               expectation.where.c_str(), expectation.pattern.c_str(), expectation.from,
               expectation.until);
}

void Expectations::Check(double now) {
  for (auto it = pending_.begin(); it != pending_.end();) {
    const bool held = Matched(*it);
    // An expectation opened at 10 s with 5 s allowed stays open when checked at exactly 15 s,
    // since a line stamped 15 s still counts.
    if (held || now > it->until) {
      Settle(*it, held);
      it = pending_.erase(it);
    } else {
      ++it;
    }
  }
}

void Expectations::Finish() {
  for (Pending& expectation : pending_) Settle(expectation, Matched(expectation));
  pending_.clear();
}

std::optional<double> Expectations::NextDeadline() const {
  std::optional<double> earliest;
  for (const Pending& expectation : pending_)
    if (!earliest || expectation.until < *earliest) earliest = expectation.until;
  return earliest;
}

std::optional<double> Expectations::LastDeadline() const {
  std::optional<double> latest;
  for (const Pending& expectation : pending_)
    if (!latest || expectation.until > *latest) latest = expectation.until;
  return latest;
}
