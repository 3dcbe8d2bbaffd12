// The light-status document of an airport as the service sends it: its shape
// check, its list of out-of-service (INOP) names, the per-pass cache of
// fetched documents with their map revision, and the freshness test of an
// airport's light status; the runway-data document's shape check and the
// revisions under which runway data was installed. Pure except where noted.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <unordered_set>

#include <nlohmann/json.hpp>

// The light-status document cache: one document per airport and what a pass
// did with it. The service worker keeps one per pass; it is never shared.
struct LightKeySets {
  std::map<std::string, nlohmann::json> documents;  // airport -> last document read
  std::map<std::string, std::int64_t> readBegan;    // airport -> when its read began, steady ns
  std::set<std::string> applied;                    // applied in this pass
  std::set<std::string> waiting;                    // seen while its map could not take it
};

// Adds the document's INOP names to `names` (not emptied first): every text of
// an "inop" array; every member of an "inop" object whose value is true or
// not a boolean.
void ReadInopNames(const nlohmann::json& document, std::set<std::string>& names);

// The shape check: an object whose "mapRev" (when present) is a text, whose
// "inop" (when present) is an array of texts or an object of booleans, and
// whose members named in `knownNames` are booleans. Other members are not
// examined.
bool ParseMapStatus(const nlohmann::json& document, const std::unordered_set<std::string>& knownNames);

// Replaces the airport's cached document with `body` when it was received,
// parses and passes ParseMapStatus; otherwise the airport is left without one.
bool StoreMapStatus(LightKeySets& cache, const std::string& airport, bool received, const std::string& body);

// The cached document's "mapRev", "" when absent or not a text.
std::string GetMapRevision(const LightKeySets& cache, const std::string& airport);

// True when the airport's (alias-normalised) stamp in `stamps` (NowSeconds of
// the last applied status) is at most 30 s old and not in the future. The
// caller holds stateMutex when it passes lightStatusStamps.
bool HasFreshLightStatus(const std::map<std::string, double>& stamps, const std::string& airport, double now);

// The runway-data document's shape: an object with a "runways" array whose
// elements are objects with "a" and "b" arrays starting with two numbers,
// "name" (when present) a text and "width", "dispA", "dispB" (when present)
// numbers; "elevFt", when present, a number. Other members are not examined.
bool ParseRunwayData(const nlohmann::json& document);

// The revision of the runway data installed for the (normalised) airport in
// `revisions` (runwayDataRevisions); 0 when none.
std::uint64_t GetRunwayDataRevision(const std::map<std::string, std::uint64_t>& revisions,
                                    const std::string& airport);

// True when runway data is installed for the airport (its revision is not 0)
// and `revision` is 0 or that revision.
bool RunwayDataMatches(const std::map<std::string, std::uint64_t>& revisions, const std::string& airport,
                       std::uint64_t revision);

// The revision of one runway's data (runwayRevisions, keyed airport "|"
// runway as passed), else the airport's runway-data revision. Caller holds
// stateMutex.
std::uint64_t GetRunwayRevision(const std::string& airport, const std::string& runway);
