/*
 * Turns the shared state on airports, connection, controller and claims into finished text lines
 * and sends them to the chat. BuildStatusReport reads that state under the lock ReportStatus
 * takes, and the replies are then sent from the local copy.
 */
#include "host/status_report.h"

#include <algorithm>
#include <mutex>

#include "host/chat_commands.h"
#include "state/claims.h"
#include "state/shared_state.h"

namespace {

// The separator goes in only once joined holds text, so an empty list gives an empty string and
// empty leading parts add no separator.
std::string Join(const std::vector<std::string>& parts, const std::string& separator) {
  std::string joined;
  for (const std::string& part : parts) {
    if (!joined.empty()) joined += separator;
    joined += part;
  }
  return joined;
}

}  // namespace

std::vector<std::string> BuildStatusReport() {
  const std::vector<ClaimEntry> elsewhere = ListMyClaims();
  // Counts only the entries whose flag is true. With two of them here, and one "bar" and one "thl"
  // claim in the other list, the status line reports 3.
  const auto heldHere = std::count_if(barClaims.begin(), barClaims.end(), [](const auto& c) { return c.second; });
  const auto heldElsewhere =
      std::count_if(elsewhere.begin(), elsewhere.end(), [](const ClaimEntry& c) { return c.kind == "bar"; });

  const std::string airports = activeAirports.empty() ? "(none active)" : Join(activeAirports, ", ");
  // A reachable server is tested first, so "no token" appears only when it is unreachable and
  // authToken is empty.
  const std::string connection = serverReachable.load() ? "connected" : !authToken.empty() ? "offline" : "no token";
  const std::string controller = controllerEligible ? controllerCallsign : "not controlling";
  std::vector<std::string> lines{"airports: " + airports + " | " + connection + " | " + controller +
                                 " | claimed runways: " + std::to_string(heldHere + heldElsewhere) +
                                 " | THL: claimed airports"};
  if (!elsewhere.empty()) {
    std::vector<std::string> claims;
    for (const ClaimEntry& claim : elsewhere)
      claims.push_back(claim.icao + "/" + claim.runway + (claim.kind == "thl" ? " (THL)" : ""));
    lines.push_back("still held at NON-ACTIVE airports: " + Join(claims, ", ") + "  - release them from the Varnoke menu");
  }
  lines.push_back("Use the Varnoke button on the radar to set your token + claim runways. Command: .vrn token <t>");
  return lines;
}

void ReportStatus() {
  std::vector<std::string> lines;
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    lines = BuildStatusReport();
  }
  // Shown after the lock is released: the host is never called while holding it.
  for (const std::string& line : lines) ChatReply(line);
}
