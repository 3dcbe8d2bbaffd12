// Posting the lead-off tick's row switches to "/api/lead/<ICAO>/inhibit"; a
// failed switch makes the tick switch the same rows again. Service worker
// thread only.
#pragma once

#include <string>
#include <vector>

#include "state/records.h"

// The row ids of a lead-off body ({"on", "ids"}): the strings of "ids", in
// order; none when the body does not parse. Pure.
std::vector<std::string> ReadLeadOffRowIds(const std::string& body);

// Posts the body unchanged with `token`; on failure forgets the rows and logs
// "lead-off <ICAO>: <n> row(s) NOT switched (HTTP <status>|no answer) -
// retrying". Takes stateMutex briefly; the caller must not hold it.
void PostLeadOffInhibit(const std::string& token, const LeadOffInhibitPost& post, std::string& response);
