// The held choice of lead-on lines of one bar: the lines the evaluation lit
// stay chosen while their aircraft is on them or still at the bar, a
// different choice must stand 5 s before it replaces them, and a choice
// nobody uses any more is let go after 10 s. Pure; any thread.
#pragma once

#include <cstdint>
#include <string>

struct LeadOnPickEntry {
  std::uint32_t lines = 0;  // bit i: line i of the bar
  std::string subject;      // the callsign the choice was made for; empty when none
  bool held = false;
  std::uint32_t candidateLines = 0;  // a different choice waiting to be confirmed
  std::string candidateSubject;
  double candidateSince = 0.0;  // 0: no candidate
  bool latched = false;         // a held line was occupied: no automatic release
  double quietSince = 0.0;      // since when nothing used the choice; 0: not counting
};

// Updates `entry` with the choice the evaluation would make now (`lines`,
// `subject`). `force`: the controller's pick, taken at once. `occupied`: a
// held line has traffic on it; `subjectPresent`: the held subject is still
// at the bar. True when the held choice changed or was dropped.
bool UpdateLeadOnPick(LeadOnPickEntry& entry, std::uint32_t lines, const std::string& subject, bool force,
                      bool occupied, bool subjectPresent, double now, double confirmSec, double releaseSec);
