#include "automation/lead_on_layout.h"

#include <algorithm>
#include <unordered_map>

#include "state/keys.h"

bool SameMapBar(const StopBar& a, const StopBar& b) {
  return a.airport == b.airport && a.id == b.id && a.name == b.name && a.catPair == b.catPair &&
         a.nodes == b.nodes && a.runways == b.runways && a.cat23 == b.cat23 && a.bidi == b.bidi &&
         a.noentry == b.noentry && a.lvp == b.lvp && a.face == b.face && a.type == b.type &&
         a.ihpControllable == b.ihpControllable && a.ihpCentre == b.ihpCentre && a.link == b.link &&
         a.displayPoints == b.displayPoints;
}

bool SameMapLine(const LeadOnLine& a, const LeadOnLine& b) {
  return a.airport == b.airport && a.bar == b.bar && a.id == b.id && a.rwy == b.rwy && a.note == b.note &&
         a.lt == b.lt && a.def == b.def && a.lights == b.lights && a.corr == b.corr && a.s1 == b.s1 &&
         a.s2 == b.s2 && a.resolverFlag == b.resolverFlag && a.displayLights == b.displayLights &&
         a.displayS1 == b.displayS1 && a.displayS2 == b.displayS2;
}

bool LeadOnMap::Matches(const std::vector<StopBar>& tableBars, const std::vector<LeadOnLine>& tableLines) const {
  return std::equal(bars.begin(), bars.end(), tableBars.begin(), tableBars.end(), SameMapBar) &&
         std::equal(lines.begin(), lines.end(), tableLines.begin(), tableLines.end(), SameMapLine);
}

std::shared_ptr<const LeadOnMap> MakeLeadOnMap(const std::vector<StopBar>& bars, const std::vector<LeadOnLine>& lines) {
  auto map = std::make_shared<LeadOnMap>();
  map->bars = bars;
  map->lines = lines;
  // Nothing reads a switched state from the map: they come with each tick.
  for (StopBar& bar : map->bars) {
    bar.on = bar.inop = bar.ihpLit = bar.serverIhpLit = bar.serverOn = false;
    bar.ihpState = bar.serverIhpState = 0;
  }
  for (LeadOnLine& line : map->lines) {
    line.evalOn = line.inop = false;
    line.evalCode = 0;
  }
  return map;
}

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
    layout.inopKeys.push_back(MakeCompositeKey(line.airport, layout.leadNames.back()));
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
