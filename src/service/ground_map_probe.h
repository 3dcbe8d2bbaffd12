// The service's answer to a ground-map probe.
#pragma once

#include <string>

// True when the reply says the service's copy is unchanged: a JSON object
// whose "need" is false or absent and whose "unchanged" is true. Anything
// else, also a reply that is not JSON or has members of other types, asks
// for the upload. Pure.
bool ProbeSaysUnchanged(const std::string& reply);
