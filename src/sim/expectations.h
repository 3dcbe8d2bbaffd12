// The script's "expect" steps. Each holds when a chat line matching its
// regular expression appears from its time until its time plus "within";
// otherwise it fails the run (status 1) with a line on stderr.
#pragma once

#include <cstddef>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "sim/recorder.h"
#include "sim/script.h"

class Expectations {
 public:
  explicit Expectations(Recorder& recorder) : recorder_(recorder) {}

  // Opens the expectation of the step `where` made at scenario time `at`.
  void Open(const ExpectStep& step, double at, const std::string& where);

  // Settles what the chat so far decides at scenario time `now`: matched
  // expectations hold, those whose window closed without a match fail.
  void Check(double now);
  // The run is over: every expectation still open is judged on the chat
  // recorded in its window.
  void Finish();

  // The end of the earliest and of the latest open window, if any.
  std::optional<double> NextDeadline() const;
  std::optional<double> LastDeadline() const;
  int failures() const { return failures_; }

 private:
  struct Pending {
    std::string where;
    std::string pattern;
    std::regex regex;
    double from = 0;
    double until = 0;
    std::size_t scanned = 0;  // chat lines already looked at
  };
  // True when a line in the window matched; scans only new lines.
  bool Matched(Pending& expectation);
  void Settle(Pending& expectation, bool held);

  Recorder& recorder_;
  std::vector<Pending> pending_;
  int failures_ = 0;
};
