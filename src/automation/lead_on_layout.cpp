/*
 * Turns the tables of bars and lines into parallel arrays addressed by table position, and tells
 * whether those arrays still match the tables. InstallLayout asks Fits first and builds a new
 * layout only on false, then moves the memory kept by slot to the new keys.
 */
#include "automation/lead_on_layout.h"

#include <unordered_map>

#include "state/keys.h"

// The sizes are compared first, so the indexing below stays in range. Only keys and order count: a
// line that is merely re-aligned or marked inop still fits.
bool LeadOnLayout::Fits(const std::vector<StopBar>& bars, const std::vector<LeadOnLine>& lines) const {
  if (bars.size() != barIds.size() || lines.size() != lineIds.size()) return false;
  for (std::size_t b = 0; b < bars.size(); ++b)
    if (bars[b].id != barIds[b] || bars[b].airport != barAirports[b]) return false;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const LeadOnLine& line = lines[i];
    if (line.id != lineIds[i] || line.bar != lineBars[i] || line.airport != lineAirports[i]) return false;
  }
  return true;
}

LeadOnLayout MakeLeadOnLayout(const std::vector<StopBar>& bars, const std::vector<LeadOnLine>& lines) {
  LeadOnLayout layout;
  auto barKeys = std::make_shared<SlotKeys>();
  auto lineKeys = std::make_shared<SlotKeys>();
  std::unordered_map<std::string, std::vector<int>> linesOfBar;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const LeadOnLine& line = lines[i];
    layout.lineAirports.push_back(line.airport);
    layout.lineBars.push_back(line.bar);
    layout.lineIds.push_back(line.id);
    layout.lineSlots.push_back(lineKeys->Add(MakeCompositeKey(line.airport, line.id)));
    layout.leadNames.push_back("LEAD-" + line.id);
    // Reads the name pushed just above, so the two pushes must keep this order.
    layout.inopKeys.push_back(MakeCompositeKey(line.airport, layout.leadNames.back()));
    // Lines are grouped before the bars are walked; a line whose bar is not in the table ends up
    // in no barLines entry.
    linesOfBar[MakeCompositeKey(line.airport, line.bar)].push_back(static_cast<int>(i));
  }
  layout.barLines.resize(bars.size());
  for (std::size_t b = 0; b < bars.size(); ++b) {
    layout.barAirports.push_back(bars[b].airport);
    layout.barIds.push_back(bars[b].id);
    const std::string key = MakeCompositeKey(bars[b].airport, bars[b].id);
    layout.barSlots.push_back(barKeys->Add(key));
    if (const auto it = linesOfBar.find(key); it != linesOfBar.end()) layout.barLines[b] = it->second;
  }
  layout.barKeys = std::move(barKeys);
  layout.lineKeys = std::move(lineKeys);
  return layout;
}
