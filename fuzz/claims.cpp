// The service's claim replies as the worker and the poll lanes apply them:
// an airport's ownership document ("/api/claims/<ICAO>" and the "claims" of
// a poll answer) and this controller's claim list ("/api/claims/mine") with
// its runways. Nothing may throw: no caller catches.
#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "fuzz_input.h"
#include "state/airport_store.h"
#include "state/claims.h"
#include "state/map_records.h"
#include "state/ownership_maps.h"
#include "state/shared_state.h"
#include "util/outside_json.h"

namespace {

// A gained or lost list is sorted, without repeats, and a key is never in both.
void CheckClaimChanges(const ClaimChanges& changes) {
  for (const std::vector<std::string>* keys : {&changes.gained, &changes.lost}) {
    FuzzCheck(std::adjacent_find(keys->begin(), keys->end(), std::greater_equal<>()) == keys->end());
  }
  for (const std::string& key : changes.gained) {
    FuzzCheck(!std::binary_search(changes.lost.begin(), changes.lost.end(), key));
  }
  if (!changes.applied) FuzzCheck(changes.gained.empty() && changes.lost.empty());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const nlohmann::json document = ParseOutsideJson(FuzzText(data, size));
  if (document.is_discarded()) return 0;
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    ClearAirportStates();
    claimList.clear();
    myCallsign = "EDDF_TWR";
    activeAirports = {"EDDF"};
    // The same document twice: the second apply changes nothing.
    const ClaimChanges first = ApplyOwnershipDocument("EDDF", document);
    CheckClaimChanges(first);
    DescribeClaimChanges(first);
    const ClaimChanges again = ApplyOwnershipDocument("EDDF", document);
    CheckClaimChanges(again);
    FuzzCheck(again.applied == first.applied && again.gained.empty() && again.lost.empty());
    RefreshAllOwnership();

    // The claim list's records, read as the worker reads them.
    if (document.is_object()) {
      if (const auto claims = document.find("claims"); claims != document.end() && claims->is_array()) {
        for (const nlohmann::json& element : *claims) {
          ClaimEntry entry;
          if (ReadClaimEntry(element, entry)) FuzzCheck(!entry.icao.empty() && !entry.runway.empty());
        }
      }
      if (const auto runways = document.find("runways"); runways != document.end() && runways->is_array()) {
        for (const nlohmann::json& element : *runways) {
          RunwayGeometry runway;
          ReadRunwayGeometry(element, runway);
        }
      }
    }
    ApplyClaimList(document, {});
    ApplyClaimList(document, SnapshotAirportRevisions());
    RefreshAllOwnership();
    ListMyClaims();
  }
  // The same document as a poll answer's claims; this takes the lock itself.
  ApplyClaimsFromPoll("EDDF", nlohmann::json{{"claims", document}}, 1.0);
  ApplyClaimsFromPoll("EDDF", document, 2.0);
  return 0;
}
