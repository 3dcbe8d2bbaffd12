/*
 * Builds the path and JSON bodies of the posts without sending anything. Besides their arguments,
 * the bodies take pluginVersion and scopeId from outside, read on each call.
 */
#include "service/claim_requests.h"

#include "state/shared_state.h"
#include "util/product.h"

std::string ClaimRequestPath(const ClaimRequest& request) {
  return request.op == "claim" ? "/api/claims" : "/api/claims/release";
}

nlohmann::json BuildClaimRequestBody(const ClaimRequest& request, const std::string& callsign,
                                     std::int32_t facility) {
  nlohmann::json body = {{"icao", request.icao}, {"runway", request.runway}};
  // A "bar" request therefore goes out without "kind".
  if (request.kind == "thl" || request.kind == "rel") body["kind"] = request.kind;
  if (request.op != "claim") return body;
  // Sent even when empty, unlike in the two bodies below.
  body["callsign"] = callsign;
  body["facility"] = facility;
  body["v"] = pluginVersion;
  body["scope"] = scopeId;
  // A manual claim omits the member instead of sending false.
  if (!request.manual) body["auto"] = true;
  return body;
}

nlohmann::json BuildLvpDeclarationBody(const std::string& airport, bool on, const std::string& callsign) {
  nlohmann::json body = {{"icao", airport}, {"lvp", on}};
  if (!callsign.empty()) body["callsign"] = callsign;
  return body;
}

nlohmann::json BuildHeartbeatBody(const std::string& callsign, bool withScope) {
  nlohmann::json body = {{"v", pluginVersion}};
  if (!callsign.empty()) body["callsign"] = callsign;
  if (withScope) body["scope"] = scopeId;
  return body;
}
