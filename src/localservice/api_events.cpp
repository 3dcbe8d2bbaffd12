// The event lane of an airport, a long poll (token):
//   GET /api/es/poll/<ICAO>?wait=S&ihp=1[&rev=N]
// answers {"rev", "status", "claims", "ftg"} at once when "rev" is absent or is not
// the airport's revision; otherwise the request is held up to S seconds (at
// most 30, unless a test control said otherwise; no "wait" means 0) and answered as soon as the airport's lights,
// LVP or claims change, or with the unchanged revision when the time is up.
// "status" is the light-status document, "claims" the ownership document for
// the asking token, "ftg" the airport's FTG state (its changes move the
// revision too).
// A held request answers at once when the service stops.
#include <algorithm>
#include <chrono>
#include <mutex>

#include "localservice/airport_path.h"
#include "localservice/api.h"
#include "localservice/auth.h"
#include "localservice/claims.h"
#include "localservice/light_status.h"
#include "localservice/state.h"

namespace {

bool IsDigits(const std::string& text, std::size_t maxDigits) {
  return !text.empty() && text.size() <= maxDigits &&
         text.find_first_not_of("0123456789") == std::string::npos;
}

// The seconds asked for; false (and 400) for a "wait" that is no number.
bool ReadWait(const ApiRequest& request, int& seconds, ApiReply& reply) {
  seconds = 0;
  if (!request.HasParam("wait")) return true;
  const std::string text = request.Param("wait");
  if (!IsDigits(text, 9)) {
    ReplyError(reply, 400, "es poll: \"wait\" must be a whole number of seconds");
    return false;
  }
  seconds = std::stoi(text);
  return true;
}

// Whether the client already has revision `current`: only a "rev" that
// names it exactly holds the request.
bool ClientHasRevision(const ApiRequest& request, std::uint64_t current) {
  const std::string text = request.Param("rev");
  return IsDigits(text, 19) && std::stoull(text) == current;
}

void GetEvents(ServiceContext& context, const ApiRequest& request,
               const std::vector<std::string>& captures, ApiReply& reply) {
  int waitSeconds = 0;
  if (!ReadWait(request, waitSeconds, reply)) return;
  ServiceState& state = context.state;
  std::unique_lock<std::mutex> lock(state.stateMutex);
  AuthResult auth;
  if (!RequireValidToken(state, request, reply, auth)) return;
  AirportState* airport = AirportOfPath(state, captures[1], reply);
  if (!airport) return;
  if (ClientHasRevision(request, airport->revision)) {
    const std::uint64_t known = airport->revision;
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::seconds(std::min(waitSeconds, state.longestPollHoldSeconds));
    state.changed.wait_until(lock, deadline,
                             [&] { return state.stopping || airport->revision != known; });
  }
  ReplyJson(reply, 200,
            nlohmann::json{{"rev", airport->revision},
                           {"status", BuildLightStatusDocument(*airport)},
                           {"claims", BuildOwnershipDocument(state, *airport, auth.account)},
                           {"ftg", airport->ftg}});
}

}  // namespace

void AddEventRoutes(Router& router) { router.Add("GET", "/api/es/poll/([^/]+)", GetEvents); }
