/*
 * Reads three kinds of airport documents through caches owned by the caller, so an unchanged
 * document can be confirmed by its entity tag instead of being sent again. The map and runway
 * reads only describe the request in a CachedRead and leave timing, revalidation and storage to
 * RefreshCachedDocument. The follow-the-greens read has no refresh period: each call sends a
 * request, and the cache changes only after the answer has been parsed and accepted.
 * LoadRunwayData builds on the runway read and merges several airports into one set.
 */
#include "service/cached_reads.h"

#include <exception>

#include "platform/http/https_client.h"
#include "service/holds_validation.h"
#include "service/table_operations.h"
#include "state/keys.h"
#include "state/map_status.h"
#include "state/shared_state.h"
#include "util/outside_json.h"

namespace {

// The blocking GET with entity tag behind the cached reads.
DocumentRequest GetWithEntityTag(const std::string& path, const std::string& token) {
  // Path and token are captured by value because the closure is called after this function has
  // returned.
  return [path, token](const std::string& ifNoneMatch) {
    DocumentAnswer answer;
    answer.ok = HttpGetWithHeaders(apiHost, 443, path, answer.body, token, ifNoneMatch, &answer.status,
                                   &answer.etag, &answer.mapRevision, &answer.retryAfter);
    return answer;
  };
}

}  // namespace

// ---------------------------------------------------------------- airport map

bool FetchHoldsMap(DocumentCache& cache, const std::string& airport, double now, double refreshPeriod, bool force,
                   const std::string& token, bool* fresh) {
  CachedRead read;
  read.now = now;
  read.refreshPeriod = refreshPeriod;
  read.force = force;
  read.request = GetWithEntityTag("/api/holds/" + airport, token);
  read.validator = ValidateHoldsMap;
  read.revisionFromReply = true;
  // Indexing creates the entry on the first call, even if the read then fails; MapRefetchNeeded
  // therefore tests hasDocument as well as find().
  return RefreshCachedDocument(cache[airport], read, fresh);
}

bool MapRefetchNeeded(const DocumentCache& cache, const std::string& airport, const std::string& mapRevision) {
  if (mapRevision.empty()) return true;
  const auto it = cache.find(airport);
  if (it == cache.end()) return true;
  const CachedDocument& entry = it->second;
  // An entry at revision "12" without failures gives false for "12" and true for "13"; after a
  // failed refresh it gives true for "12" too.
  return !entry.hasDocument || entry.failures != 0 || entry.mapRevision != mapRevision;
}

// ---------------------------------------------------------------- runway data

bool FetchRunwayData(DocumentCache& cache, const std::string& key, double now, double refreshPeriod, bool force,
                     const std::string& airport, bool* fresh) {
  CachedRead read;
  read.now = now;
  read.refreshPeriod = refreshPeriod;
  read.force = force;
  read.request = GetWithEntityTag("/api/runways/" + airport, "");
  read.validator = ParseRunwayData;
  return RefreshCachedDocument(cache[key], read, fresh);
}

bool AdoptReaderToken(RunwayDataReader& reader, const std::string& token) {
  if (reader.token == token) return false;
  // The runway requests carry no token, yet a token change still drops every entry, so the next
  // load starts without held documents or entity tags.
  reader.runwayCache.clear();
  reader.token = token;
  return true;
}

RunwayDataSet LoadRunwayData(RunwayDataReader& reader, double now, const std::vector<std::string>& airports) {
  std::vector<std::string> keys;
  keys.reserve(airports.size());
  for (const std::string& airport : airports) keys.push_back(NormalizeIcao(airport));
  // keys[i] belongs to airports[i]; the loop below relies on that pairing.
  RetainListedKeys(reader.runwayCache, keys);

  RunwayDataSet set;
  for (std::size_t i = 0; i < airports.size(); ++i) {
    const std::string& airport = airports[i];
    const std::string& key = keys[i];
    // The result is ignored because hasDocument decides: after a failed refresh the last good
    // document still counts. Two codes that normalise alike share one entry and fingerprint, but
    // each adds its own runways to the set.
    FetchRunwayData(reader.runwayCache, key, now, 300.0, false, airport);
    const CachedDocument& entry = reader.runwayCache[key];
    if (!entry.hasDocument) continue;
    set.fingerprints[key] = entry.fingerprint;
    // The validator admitted the document: "runways" is an array of objects
    // and "elevFt", when present, a number.
    const nlohmann::json& document = entry.document;
    if (const auto elevation = document.find("elevFt"); elevation != document.end() && elevation->is_number()) {
      set.elevations[airport] = elevation->get<double>();
    }
    for (const nlohmann::json& runway : document.at("runways")) {
      // Copied so that adding "icao" leaves the cached document as it was received.
      nlohmann::json copy = runway;
      copy["icao"] = airport;
      set.runways.push_back(std::move(copy));
    }
  }
  return set;
}

// ---------------------------------------------------------------- follow-the-greens state

std::string FtgStatePath(const std::string& airport) { return "/api/ftg/" + airport + "?paths=0"; }

bool RequestFtgState(const std::string& airport, const std::string& ifNoneMatch, std::string& body, int& status,
                     std::string& etag, int& retryAfter) {
  retryAfter = 0;
  return HttpGetWithHeaders(apiHost, 443, FtgStatePath(airport), body, "", ifNoneMatch, &status, &etag, nullptr,
                            &retryAfter);
}

std::optional<nlohmann::json> FetchFtgState(FtgStateCache& cache, const std::string& airport,
                                            const FtgStateRequest& request,
                                            const std::function<bool(const nlohmann::json&)>& validator) {
  const auto held = cache.find(airport);
  // The iterator is used again after the request, so the request must not erase this entry.
  const std::string sentTag = held != cache.end() ? held->second.etag : std::string();
  std::string body;
  std::string etag;
  int status = 0;
  bool ok = request(sentTag, body, status, etag);
  // Tested before ok, since a 304 lies outside 200-299 and makes the request return false.
  if (status == 304) {
    if (!sentTag.empty()) return held->second.document;
    // A 304 to a request without an entity tag answers nothing: ask once more.
    body.clear();
    etag.clear();
    status = 0;
    // A second 304 counts as failure, which limits the call to two requests.
    ok = request("", body, status, etag) && status != 304;
  }
  if (!ok) return std::nullopt;
  nlohmann::json document;
  // Also covers a validator that throws on an unexpected shape.
  try {
    document = ParseOutsideJson(body);
    if (document.is_discarded()) return std::nullopt;
    if (validator && !validator(document)) return std::nullopt;
  } catch (const std::exception&) {
    return std::nullopt;
  }
  // Tag and document are replaced together, so a later 304 refers to the document held here. An
  // empty tag makes the next request unconditional.
  FtgStateEntry& entry = cache[airport];
  entry.etag = etag;
  entry.document = std::move(document);
  return entry.document;
}
