// Posting the lead-off tick's row switches to "/api/lead/<ICAO>/inhibit". What
// a failed switch leads to is the light lane's (light_delivery.h).
#pragma once

#include <string>
#include <vector>

#include "state/records.h"

// The row ids of a lead-off body ({"on", "ids"}): the strings of "ids", in
// order; none when the body does not parse. Pure.
std::vector<std::string> ReadLeadOffRowIds(const std::string& body);

struct LeadOffAnswer {
  bool ok = false;     // a 2xx read whole
  int status = 0;      // 0: no answer
  int retryAfter = 0;  // the answer's Retry-After in seconds; 0 none
};

// Posts the body unchanged with `token`. Holds no lock.
LeadOffAnswer PostLeadOffInhibit(const std::string& token, const LeadOffInhibitPost& post, std::string& response);
