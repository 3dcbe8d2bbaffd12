// Reading the lead-on sensor tuning the service publishes
// (GET "/api/es/leadparams"). Pure.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "state/records.h"

// The nine parameters of "params": each taken when it is a number within its
// own range (bounds included), else its default stays. Anything but an
// object gives all nine defaults.
LeadOnTuning ReadLeadOnTuning(const nlohmann::json& params);

// The log line of a tuning: "lead-on tuning rev r3: reach 400  side 100 ...",
// "(defaults)" for an empty revision, the revision cleaned and capped
// (CleanServiceText), the line at most 239 bytes.
std::string DescribeLeadOnTuning(const std::string& revision, const LeadOnTuning& tuning);

// The reply's text: false, both outputs untouched, when it is not a JSON
// object or its "rev" is present but not a text (such a reply changes
// nothing). Otherwise the revision ("" without one) and the tuning of its
// "params".
bool ReadLeadOnTuningReply(const std::string& body, std::string& revision, LeadOnTuning& tuning);
