/*
 * Keeps a choice of lines steady for the aircraft it was made for while the answers offered change
 * from tick to tick. A forced choice applies at once, and so does a first one; a replacement must
 * stay the same for confirmSec, and an unlatched hold ends after releaseSec of quiet.
 */
#include "automation/lead_on_held_pick.h"

bool UpdateLeadOnPick(LeadOnPickEntry& entry, std::uint32_t lines, const std::string& subject, bool force,
                      bool occupied, bool subjectPresent, double now, double confirmSec, double releaseSec) {
  if (force) {
    const bool changed = !(entry.held && entry.lines == lines && entry.subject == subject);
    entry = LeadOnPickEntry{};
    entry.lines = lines;
    entry.held = lines != 0;
    entry.subject = subject;
    return changed;
  }
  if (!entry.held) {
    if (lines == 0) return false;
    entry.held = true;
    entry.lines = lines;
    entry.subject = subject;
    return true;
  }
  if (occupied) entry.latched = true;
  // Once latched, the quiet count no longer runs, so the hold lasts until a forced choice or until
  // the caller erases the entry.
  if (occupied || subjectPresent || entry.latched) {
    entry.quietSince = 0.0;
  } else {
    if (entry.quietSince == 0.0) entry.quietSince = now;
    if (now - entry.quietSince >= releaseSec) {
      entry = LeadOnPickEntry{};
      return true;
    }
  }
  if (lines == 0 || (lines == entry.lines && subject == entry.subject)) {
    entry.candidateLines = 0;
    entry.candidateSubject.clear();
    entry.candidateSince = 0.0;
    return false;
  }
  if (lines != entry.candidateLines || subject != entry.candidateSubject) {
    entry.candidateLines = lines;
    entry.candidateSubject = subject;
    entry.candidateSince = now;
  }
  // Not handed to another aircraft while a held line is busy or its own
  // aircraft is still there.
  if (subject != entry.subject && (occupied || subjectPresent)) return false;
  // With confirmSec 3, a candidate first seen at 100 is taken at 103; a different candidate in
  // between restarts the count.
  if (now - entry.candidateSince < confirmSec) return false;
  entry.lines = lines;
  entry.subject = subject;
  entry.candidateLines = 0;
  entry.candidateSubject.clear();
  entry.candidateSince = 0.0;
  return true;
}
