// Reading the pilot-client roster the service publishes
// (GET "/api/varnoke-active"). Pure.
#pragma once

#include <string>
#include <unordered_set>

// Reads "callsigns" and "ftgCapable" of the reply text, each into its own
// set: a list that is absent or not an array (or a reply that is not an
// object) gives an empty set. False, with both sets untouched, when the text
// is not one JSON document or an element of either list is not a text.
bool ReadPilotRoster(const std::string& body, std::unordered_set<std::string>& callsigns,
                     std::unordered_set<std::string>& ftgCapable);
