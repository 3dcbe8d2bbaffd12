#include "automation/ticks.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "automation/lead_on_tick.h"
#include "state/shared_state.h"
#include "state/traffic.h"
#include "util/log.h"

namespace {

// The REL tick's traffic until the THL tick shares its snapshot of the same
// timer call. Host thread only.
TrafficSnapshot relTraffic;

}  // namespace

// No engine selects runways yet; the flag is still taken so the timer does
// not ask again on every call.
void SelectThlRelRunways(RevaDiridPlugIn::CPlugIn&) { ownershipChanged.store(false); }

// Switches THLs from the predicted runway movements once the engine exists.
void RunThlTick(RevaDiridPlugIn::CPlugIn&) {}

// Switches lead-off rows once the lead-off logic exists.
void UpdateLeadOffRows() {}

// Switches RELs once the engine exists; ends with the lead-on evaluation.
void RunRelTick(RevaDiridPlugIn::CPlugIn& plugin) {
  std::map<std::string, nlohmann::json> stateDocuments;
  std::vector<std::pair<std::string, std::string>> litLineCommands;
  if (HasLeadOnWork()) {
    CollectTraffic(plugin, NowSeconds(), relTraffic);
    EvaluateLeadOns(relTraffic, stateDocuments, litLineCommands);
  }
  QueueLightStatePosts(stateDocuments, litLineCommands);
}
