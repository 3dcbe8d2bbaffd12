/*
 * Keeps one service document per cache entry usable while the service is slow, failing or
 * unchanged. A read first passes two time gates, then sends one request whose outcome is a
 * confirmation (304), a newly accepted document or a failure. Each outcome sets the entry's
 * deadlines, and a failure leaves the held document in place. The status and failure count left
 * behind later decide which back-offs end early and which notice an airport gets.
 */
#include "service/cached_document.h"

#include <algorithm>
#include <exception>

#include "platform/sys/clock.h"
#include "state/availability.h"
#include "util/log.h"
#include "util/outside_json.h"

namespace {

constexpr std::uint64_t kFnvOffsetBasis = 14695981039346656037ull;
constexpr std::uint64_t kFnvPrime = 1099511628211ull;
// The delay already reaches its 60 s ceiling at the sixth failure, so stopping the count at 7
// shortens no wait.
constexpr int kMaxBackoffFailures = 7;
constexpr double kMaxRetryDelay = 60.0;

// 2, 4, 8 .. 60 s after the first, second, third .. failure in a row.
double RetryDelay(int failures) {
  // Five failures give 32 s; six give 64, cut to 60. The inner limit of 62 keeps the shift within
  // 64 bits.
  return std::min(static_cast<double>(1ull << std::min(failures, 62)), kMaxRetryDelay);
}

// The parsed body when it passes the validator; a parse error or a throwing
// validator counts as a refusal.
bool AcceptBody(const std::string& body, const DocumentValidator& validator, nlohmann::json& document,
                std::uint64_t& fingerprint) {
  try {
    document = ParseOutsideJson(body);
    if (document.is_discarded()) return false;
    if (validator && !validator(document)) return false;
    // Strict serialisation throws on invalid UTF-8, so it stays inside the try and such a body is
    // refused.
    fingerprint = JsonFingerprint(document);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace

std::uint64_t TextFingerprint(std::string_view text) {
  std::uint64_t hash = kFnvOffsetBasis;
  for (const char c : text) {
    // Without the cast a signed char of 0xE9 would extend to 64 bits and change the upper bits of
    // the hash too.
    hash ^= static_cast<unsigned char>(c);
    hash *= kFnvPrime;
  }
  return hash == 0 ? 1 : hash;
}

std::uint64_t JsonFingerprint(const nlohmann::json& value) {
  return TextFingerprint(value.dump(-1, ' ', false, nlohmann::json::error_handler_t::strict));
}

bool RefreshCachedDocument(CachedDocument& entry, const CachedRead& read, bool* fresh) {
  if (fresh) *fresh = false;
  // Tested before force, so even a forced read sends nothing during a back-off.
  if (entry.nextRetry > read.now) return entry.hasDocument;
  if (entry.hasDocument && !read.force && entry.nextRefresh > read.now) return true;

  const std::int64_t began = SteadyNanoseconds();
  const double t0 = static_cast<double>(began) / 1e9;
  const std::string sentTag = entry.hasDocument ? entry.etag : std::string();
  DocumentAnswer answer;
  try {
    answer = read.request(sentTag);
  } catch (const std::exception&) {
    answer = DocumentAnswer{};
  }
  // Every new deadline counts from the end of the request.
  const double end = read.now + (NowSeconds() - t0);
  entry.lastStatus = answer.status;

  // A 304 has no body, so it counts only for a held document whose tag was sent; otherwise it
  // falls through to the failure path.
  if (answer.status == 304 && entry.hasDocument && !sentTag.empty()) {
    if (fresh) *fresh = true;
    entry.mapRevision = read.revisionFromReply ? answer.mapRevision : read.fallbackRevision;
    entry.readBeganNs = began;
    entry.nextRefresh = end + read.refreshPeriod;
    entry.failures = 0;
    entry.nextRetry = 0.0;
    return true;
  }

  nlohmann::json document;
  std::uint64_t fingerprint = 0;
  if (answer.ok && AcceptBody(answer.body, read.validator, document, fingerprint)) {
    if (fresh) *fresh = true;
    entry.document = std::move(document);
    entry.fingerprint = fingerprint;
    entry.etag = answer.etag;
    entry.hasDocument = true;
    entry.mapRevision = read.revisionFromReply ? answer.mapRevision : std::string();
    ++entry.changeCount;
    entry.readBeganNs = began;
    entry.nextRefresh = end + read.refreshPeriod;
    entry.failures = 0;
    entry.nextRetry = 0.0;
    return true;
  }

  // Raised before the delay is computed: a second failure with Retry-After 30 waits max(4, 30) =
  // 30 s.
  entry.failures = std::min(entry.failures + 1, kMaxBackoffFailures);
  // A service that asks for a longer wait (429, 503 with Retry-After) gets it.
  entry.nextRetry = end + std::max(RetryDelay(entry.failures), static_cast<double>(std::max(answer.retryAfter, 0)));
  return entry.hasDocument;
}

double NextReadAt(const CachedDocument& entry) {
  return entry.hasDocument ? std::max(entry.nextRetry, entry.nextRefresh) : entry.nextRetry;
}

void ReadAgainForNewToken(DocumentCache& cache) {
  for (auto& [key, entry] : cache) entry.nextRefresh = 0.0;
  EndRefusalBackOffs(cache);
}

void EndRefusalBackOffs(DocumentCache& cache) {
  for (auto& [key, entry] : cache) {
    // The failure count stays, so after three failures another one waits 16 s, not 2.
    if (entry.lastStatus == 401) entry.nextRetry = 0.0;
  }
}

void NoteFetchAvailability(AvailabilityStore& store, const std::string& airport, const CachedDocument* entry,
                           double now) {
  if (!entry || entry->failures == 0) {
    PostAirportNotice(store, airport, "", false, now, 0.0);
  } else if (entry->lastStatus == 404) {
    PostAirportNotice(store, airport, "not in the Varnoke database", false, now, 0.0);
  } else if (entry->hasDocument) {
    PostAirportNotice(store, airport, "using last good data, retrying", true, now, 5.0);
  } else {
    PostAirportNotice(store, airport, "unavailable, retrying", false, now, 0.0);
  }
}
