// The settings the service pins for this controller's region, fetched at the
// pace of the state push.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

// After a state push sent with `token`: a push answered with a JSON object
// (`replyIsObject`, `reply`) announces the pinned revision ("vaccRev") or
// that nothing is pinned; then, when a fetch is due, GET "/api/es/vacc"
// (If-None-Match when the cached document has the revision) and store the
// answer, and log the "vACC settings: GET rev ..." line. Members of a
// document that name a path no region may pin are dropped and logged once,
// with the document. Nothing happens when the token changed meanwhile.
// Service worker; takes stateMutex itself, never across the request.
void FetchVaccSettings(const std::string& token, bool replyIsObject, const nlohmann::json& reply);
