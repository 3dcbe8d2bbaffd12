// The cached per-airport reads of the service worker: the airport map
// ("/api/holds/<ICAO>", with the token), the runway data
// ("/api/runways/<ICAO>") and the follow-the-greens state
// ("/api/ftg/<ICAO>?paths=0"). Service worker thread only; none takes
// stateMutex and none throws.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "service/cached_document.h"

// ---------------------------------------------------------------- airport map

// The airport map of `airport` through its entry in `cache`: refreshed every
// `refreshPeriod` seconds (at once when `force`), revalidated by entity tag,
// checked with ValidateHoldsMap. The entry's map revision follows the reply's
// X-VRN-Map-Revision. True when a document (new or last good) is held.
bool FetchHoldsMap(DocumentCache& cache, const std::string& airport, double now, double refreshPeriod, bool force,
                   const std::string& token, bool* fresh = nullptr);

// Whether the held map must be asked for at once: false only when
// `mapRevision` is not empty and the airport's entry holds a document without
// failures under that same revision.
bool MapRefetchNeeded(const DocumentCache& cache, const std::string& airport, const std::string& mapRevision);

// ---------------------------------------------------------------- runway data

// The runway data of `airport` through the entry `key` of `cache` (no token),
// checked with ParseRunwayData. True when a document is held.
bool FetchRunwayData(DocumentCache& cache, const std::string& key, double now, double refreshPeriod,
                     bool force, const std::string& airport, bool* fresh = nullptr);

// The runway data of one set of airports.
struct RunwayDataSet {
  nlohmann::json runways = nlohmann::json::array();  // every runway, each with "icao" = the code as given
  std::map<std::string, double> elevations;          // code as given -> "elevFt"
  std::map<std::string, std::uint64_t> fingerprints;  // normalised code -> document fingerprint
  friend bool operator==(const RunwayDataSet&, const RunwayDataSet&) = default;
};

// The worker's runway-data reader: the token it serves and its cache keyed by
// normalised ICAO code.
struct RunwayDataReader {
  std::string token;
  DocumentCache runwayCache;
};

// A token other than the reader's empties the reader, takes the token and
// returns true; the same token returns false.
bool AdoptReaderToken(RunwayDataReader& reader, const std::string& token);

// Reads (through the cache, every 300 s) the runway data of `airports`, in
// their order; the cache keeps only those airports.
RunwayDataSet LoadRunwayData(RunwayDataReader& reader, double now, const std::vector<std::string>& airports);

// ---------------------------------------------------------------- follow-the-greens state

struct FtgStateEntry {
  std::string etag;
  nlohmann::json document;
};
using FtgStateCache = std::map<std::string, FtgStateEntry>;

// One FTG state request: sends `ifNoneMatch` when not empty; fills the body,
// the status (0: no answer) and the reply's entity tag. True for 200-299 with
// the body read completely.
using FtgStateRequest =
    std::function<bool(const std::string& ifNoneMatch, std::string& body, int& status, std::string& etag)>;

// The path of an airport's FTG state.
std::string FtgStatePath(const std::string& airport);

// GET FtgStatePath(airport) without a token; `retryAfter` gets the answer's
// Retry-After in seconds (0 without one).
bool RequestFtgState(const std::string& airport, const std::string& ifNoneMatch, std::string& body, int& status,
                     std::string& etag, int& retryAfter);

// The airport's FTG state: a 304 gives the held document; a new document that
// parses and passes `validator` replaces it. A 304 to a request sent without
// an entity tag is asked once more without one. None when nothing usable came;
// the cache is then left as it was.
std::optional<nlohmann::json> FetchFtgState(FtgStateCache& cache, const std::string& airport,
                                            const FtgStateRequest& request,
                                            const std::function<bool(const nlohmann::json&)>& validator);
