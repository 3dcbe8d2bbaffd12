// This controller's claims on the service: the release of all claims, and
// the queued claim and release requests with the service's verdicts on them.
#include <mutex>

#include "platform/sys/clock.h"
#include "service/claim_requests.h"
#include "service/post_to_service.h"
#include "service/token_auth.h"
#include "service/worker_steps.h"
#include "state/airport_store.h"
#include "state/claim_intents.h"
#include "state/keys.h"
#include "state/ownership_maps.h"
#include "state/shared_state.h"
#include "util/log.h"
#include "util/service_text.h"

namespace {

constexpr std::int32_t kMaxRefusals = 5;
constexpr std::int64_t kClaimRetryDelayNs = 30 * kNanosecondsPerSecond;

bool IsRefusal(int status) { return status == 403 || status == 409; }

// A refused or failed request: the controller is told (unless the service
// refused an automatic re-claim nobody asked for), and a refused claim is
// retried in 30 s up to five refusals, or its intent dropped. Takes
// stateMutex itself.
void ApplyClaimVerdict(const ClaimRequest& request, int status, const std::string& errorText) {
  const std::string itemKey = MakeCompositeKey(request.icao, request.runway);
  const std::string claimKey = MakeCompositeKey(itemKey, request.kind);
  const std::string display = KeyForDisplay(itemKey);
  const bool claim = request.op == "claim";
  std::string line;
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    const bool hasRetry = autoReclaimKeys.count(claimKey) > 0;
    const bool silent = claim && !request.manual && IsRefusal(status) && !hasRetry;
    if (!silent) {
      generalNotice = {request.op + " " + request.runway + " @ " + request.icao + ": " +
                           (errorText.empty() ? "failed (check your token / connection)"
                                              : CleanServiceText(errorText)),
                       false};
    }
    if (claim && IsRefusal(status)) {
      const auto seq = claimRequestSeq.find(claimKey);
      const std::string prefix = "claim verdict " + std::to_string(status);
      FlagTable& intents = ClaimIntentsOf(request.kind);
      const std::string pinKey = MakePinKey(request.kind, request.icao, request.runway);
      if ((seq == claimRequestSeq.end() ? 0 : seq->second) != request.seq) {
        line = prefix + " ignored (superseded by a newer click): " + display;
      } else if (!request.manual && !hasRetry) {
        intents.erase(itemKey);
        airportStates.claimPins.erase(pinKey);
        RefreshAirportOwnership(request.icao);
        line = prefix + " -> intent dropped: " + display + " (" + request.kind + ")";
      } else {
        ReclaimRetry& retry = autoReclaimKeys[claimKey];
        ++retry.tries;
        if (retry.tries >= kMaxRefusals) {
          intents.erase(itemKey);
          autoReclaimKeys.erase(claimKey);
          airportStates.claimPins.erase(pinKey);
          RefreshAirportOwnership(request.icao);
          generalNotice.text += " Stopped retrying - tick again to retry.";
          line = prefix + " -> intent dropped after " + std::to_string(kMaxRefusals) + " tries: " + display +
                 " (" + request.kind + ")";
        } else {
          retry.nextTry = SteadyNanoseconds() + kClaimRetryDelayNs;
          line = prefix + " -> retry " + std::to_string(retry.tries) + "/" + std::to_string(kMaxRefusals) +
                 " in 30s: " + display + " (" + request.kind + ")";
        }
      }
    }
  }
  if (!line.empty()) WriteLogLine(line);
}

// Posts one request and books its answer: an accepted one is recorded in the
// airport state store (for the token it was sent with only), a failed one
// goes to ApplyClaimVerdict. Takes stateMutex itself, never across the post;
// the caller must not hold it.
void SendClaimRequest(const ClaimRequest& request, const PassSnapshot& pass) {
  const nlohmann::json body = BuildClaimRequestBody(request, pass.callsign, pass.facility);
  const AuthTicket ticket = MakeWriteTicket(pass.tokenGeneration);
  std::string response;
  int status = 0;
  const bool ok = PostToService(ClaimRequestPath(request), body, response, pass.token, &status);
  NoteAuthorizedResult(ticket, status, response);
  const std::string line = request.op + " " + request.runway + " @ " + request.icao + " -> ";
  if (!ok) {
    WriteLogLine(line + "err " + std::to_string(status) + " (" + CleanServiceText(response) + ")");
    ApplyClaimVerdict(request, status, ReplyErrorText(response));
    return;
  }
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    // A verdict for the previous token says nothing about this one's claims.
    if (ticket.generation == tokenAuth.tokenGeneration) {
      SetClaimState(request.icao, request.runway, request.kind, request.op == "claim", pass.ownCallsign);
    }
    if (request.op == "claim") {
      autoReclaimKeys.erase(MakeCompositeKey(MakeCompositeKey(request.icao, request.runway), request.kind));
    }
  }
  // Logged once booked, so whoever reads the line finds the claim in place.
  WriteLogLine(line + "ok");
}

// The controller gave up every claim (".vrn releaseall", the lost
// connection, a revoked token) after the pass took its requests. Takes
// stateMutex itself.
bool ClaimsForgottenSince(const PassSnapshot& pass) {
  std::lock_guard<std::mutex> lock(stateMutex);
  return ownClaimsForgotten != pass.ownClaimsForgotten;
}

}  // namespace

void ReleaseAllClaimsStep(PassSnapshot& pass, std::int64_t& ownClaimsAt) {
  const std::int32_t request = releaseAllRequest.exchange(0);
  if (request == 0) return;
  nlohmann::json body = nlohmann::json::object();
  // Losing eligibility releases only this scope's claims; ".vrn releaseall"
  // releases the account's.
  if (request == 1) {
    body["scope"] = scopeId;
    pass.scopedReleaseSent = true;
  }
  std::string response;
  if (!PostToService("/api/claims/releaseAll", body, response, pass.token)) return;
  // The airport records and the pins stay: the next ownership documents
  // replace the records, and a pin shows a click made since.
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    ClearClaimIndex();
  }
  // The claim list is read again in this pass.
  ownClaimsAt = SteadyNanoseconds() - 60 * kNanosecondsPerSecond;
}

void SendClaimRequests(PassSnapshot& pass) {
  for (const ClaimRequest& request : pass.claimRequests) {
    if (request.op == "claim" && ClaimsForgottenSince(pass)) {
      WriteLogLine("claim " + request.runway + " @ " + request.icao + " not sent: all claims were given up");
      continue;
    }
    SendClaimRequest(request, pass);
  }
  pass.claimRequests.clear();
}
