#include "automation/ticks.h"

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "automation/automation_state.h"
#include "automation/lead_on_tick.h"
#include "platform/sys/clock.h"
#include "state/shared_state.h"
#include "util/log.h"

// SelectThlRelRunways is in runway_selection.cpp, RunThlTick in thl_tick.cpp.

// Switches lead-off rows once the lead-off logic exists.
void UpdateLeadOffRows() {}

// Switches RELs once the engine exists; ends with the lead-on evaluation. The
// THL tick collected this call's traffic when it had runways; otherwise the
// snapshot is collected here, and only when the evaluation has work.
void RunRelTick(RevaDiridPlugIn::CPlugIn& plugin) {
  std::map<std::string, nlohmann::json> stateDocuments;
  std::vector<std::pair<std::string, std::string>> litLineCommands;
  automationState.split.relNs = 0;
  automationState.split.leadOnNs = 0;
  if (HasLeadOnWork()) {
    const std::int64_t start = SteadyNanoseconds();
    if (automationState.thl.thlRunways.empty()) CollectAutomationTraffic(plugin, NowSeconds());
    EvaluateLeadOns(automationState.trafficSnapshot, stateDocuments, litLineCommands);
    automationState.split.leadOnNs = SteadyNanoseconds() - start;
  }
  QueueLightStatePosts(stateDocuments, litLineCommands);
}
