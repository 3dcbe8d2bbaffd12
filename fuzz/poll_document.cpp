// A poll lane's answer ("/api/es/poll/<ICAO>") as the poll thread takes it:
// booked against the lane (revision, type checks), refused whole when a light
// member of a known bar is not a boolean, else its light status applied to
// an airport holding two bars, an IHP bar and a REL anchor, and its claims
// and its follow-the-greens state applied. Nothing may throw: the poll
// thread catches nothing.
#include <mutex>

#include "fuzz_input.h"
#include "service/poll_planning.h"
#include "service/poll_status.h"
#include "state/airport_store.h"
#include "state/ftg_state.h"
#include "state/ownership_maps.h"
#include "state/shared_state.h"

namespace {

// The airport as an installed map leaves it; caller holds stateMutex.
void InstallAirport() {
  ClearAirportStates();
  barTable.clear();
  relAnchors.clear();
  leadOnServerStates.clear();
  lightStatusStamps.clear();
  activeAirports = {"EDDF"};
  StopBar plain;
  plain.airport = "EDDF";
  plain.id = "B1";
  plain.nodes = {{50.0, 8.5}, {50.001, 8.501}};
  plain.runways = {"25C"};
  StopBar withIhp = plain;
  withIhp.id = "B2";
  withIhp.type = "bar+ihp";
  withIhp.ihpControllable = true;
  withIhp.ihpCentre = 0.5;
  withIhp.link = "B1";
  barTable = {plain, withIhp};
  RelAnchor anchor;
  anchor.airport = "EDDF";
  anchor.id = "R1";
  anchor.nodes = {{50.0, 8.5}};
  anchor.runways = {"25C"};
  relAnchors = {anchor};
  AirportState& state = GetAirportState("EDDF");
  state.mapFingerprint = 7;
  state.knownInopNames = {"B1", "B2", "IHP-B2", "REL-R1"};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    InstallAirport();
    ftgStateByAirport.clear();
  }
  PollLane lane("EDDF");
  const LanePlan plan = PlanLanePoll(lane, 100.0);
  FuzzCheck(plan.kind == 0);
  AsyncCompletion completion;
  completion.ok = 1;
  completion.status = 200;
  completion.body.assign(FuzzText(data, size));
  const PollResult result = RecordPollOutcome(lane, plan.tag, completion, 100.5);
  if (result.kind != 0) return 0;
  // A negative revision is kept too: the lane then asks without one.
  FuzzCheck(lane.rev == result.rev && HasTypedPollMembers(result.body));

  lane.document = result.body;
  lane.hasDocument = true;
  if (!HasTypedLightMembers(lane)) return 0;
  // Twice, as a second answer on the same map: the second one also compares
  // with what the first showed.
  ApplyPollStatus(lane, 100.5);
  ApplyClaimsFromPoll(lane.airport, lane.document, 100.5);
  ApplyPolledFtgState(lane);
  ApplyPollStatus(lane, 101.0);
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    FuzzCheck(barTable.size() == 2 && relAnchors.size() == 1);
  }
  return 0;
}
