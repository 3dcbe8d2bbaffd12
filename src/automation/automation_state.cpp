/*
 * Holds the automation's one shared state, resets it by assigning a fresh value and drops
 * non-finite targets after each traffic collection.
 */
#include "automation/automation_state.h"

#include <algorithm>

AutomationState automationState;

void ResetAutomationState() { automationState = AutomationState{}; }

void CollectAutomationTraffic(RevaDiridPlugIn::CPlugIn& host, double now) {
  TrafficSnapshot& snapshot = automationState.trafficSnapshot;
  CollectTraffic(host, now, snapshot);
  std::erase_if(snapshot.targets, [](const TrafficTarget& t) { return !HasFiniteKinematics(t); });
}
