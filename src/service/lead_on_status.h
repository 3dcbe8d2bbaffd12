// Posting the automation's light-status documents (REL and lead-on states) to
// "/api/status/<ICAO>". While the airport's light status is not fresh, every
// lead-on ON entry is withheld and handed back to the lead-on evaluation
// through heldLeadOnKeys. Service worker thread only.
#pragma once

#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "state/records.h"

// What a light-status post is sent with.
struct LeadOnStatusContext {
  std::string token;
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

// Splits the post under stateMutex (freshness, heldLeadOnKeys), then posts
// what is left; the answer is not looked at. A body that is not JSON is
// dropped with a log line. The caller must not hold stateMutex.
void PostLeadOnStatus(const LeadOnStatusContext& context, const LightStatusPost& post, std::string& response);
