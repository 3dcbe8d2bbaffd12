/*
 * Holds the per-bar lead-on tables and tells from the line's own flag or the INOP keys whether it
 * is out.
 */
#include "state/lead_on_display.h"

#include "state/keys.h"

std::map<std::string, std::uint32_t> leadOnPicks;
std::map<std::string, std::string> leadOnStatusTexts;
std::map<std::string, std::string> leadOnSubjects;

bool IsLeadOnLineInop(const LeadOnLine& line, const std::unordered_set<std::string>& inopKeys) {
  return line.inop || inopKeys.count(MakeCompositeKey(line.airport, "LEAD-" + line.id)) > 0;
}
