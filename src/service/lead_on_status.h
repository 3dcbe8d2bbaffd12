// Posting the automation's light-status documents (REL and lead-on states) to
// "/api/status/<ICAO>". While the airport's light status is not fresh, every
// lead-on ON entry is withheld and handed back to the lead-on evaluation
// through heldLeadOnKeys. The light lane only (light_delivery.h decides what
// is posted when).
#pragma once

#include <cstdint>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "state/records.h"

// What a light-status post is sent with: the bearer token and its
// generation, for the token gate's books.
struct LeadOnStatusContext {
  std::string token;
  std::uint32_t tokenGeneration = 0;
};

// One document split for posting: what goes out and the "LEAD-" names kept
// back.
struct LeadOnStatusPart {
  nlohmann::json body;
  std::set<std::string> withheld;
};

// With fresh status the document unchanged. Otherwise a single lead-on command
// ("id" beginning "LEAD-") that is not "on": false is withheld whole, and a
// state map loses every "LEAD-" member that is not the boolean false. Pure.
LeadOnStatusPart BuildLeadOnStatusPart(const nlohmann::json& document, bool fresh);

// How one light-status post ended.
struct LightStatusAnswer {
  nlohmann::json posted;  // what went out after the split; empty when nothing did
  bool sent = false;      // a request was made
  bool taken = false;     // a 2xx whose body is a JSON object, as the service echoes its lights
  int status = 0;         // 0: no answer
  int retryAfter = 0;     // the answer's Retry-After in seconds; 0 none
  std::string error;      // the answer's "error" text, cleaned; may be empty
  nlohmann::json served;  // taken: the light status the service echoed
  double began = 0.0;     // NowSeconds when the request began
};

// Splits `document` under stateMutex (freshness, heldLeadOnKeys), then posts
// what is left to the airport. Nothing is sent when nothing is left. The
// caller must not hold stateMutex.
LightStatusAnswer PostLeadOnStatus(const LeadOnStatusContext& context, const std::string& airport,
                                   const nlohmann::json& document, std::string& response);
