// A per-airport service document that changes rarely (the airport map, the
// runway data): held with its entity tag, revalidated with If-None-Match,
// spaced by a refresh period and, after a failure, by a growing retry delay.
// A failed read never loses the last good document. Service worker thread
// only; the caches need no lock.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

struct AvailabilityStore;

struct CachedDocument {
  nlohmann::json document;    // the last document the validator accepted (null while none)
  std::string etag;           // the entity tag that came with it ("" when none)
  std::string mapRevision;    // the airport map's revision ("" for runway data)
  bool hasDocument = false;
  double nextRefresh = 0.0;   // NowSeconds; before it a held document is used without asking
  double nextRetry = 0.0;     // NowSeconds; after a failure no request before it
  int failures = 0;           // failed reads in a row, 0..7
  int lastStatus = 0;         // HTTP status of the last request (0: no answer)
  std::uint64_t fingerprint = 0;  // JsonFingerprint of the document
  std::uint64_t changeCount = 0;  // documents accepted so far
  // SteadyNanoseconds at which the request began that brought the document
  // or last confirmed it (304): the service's word as of then.
  std::int64_t readBeganNs = 0;
};

// Airport -> its cached document.
using DocumentCache = std::map<std::string, CachedDocument>;

// What one request of a cached read brought back.
struct DocumentAnswer {
  bool ok = false;   // status 200-299 with the body read completely
  int status = 0;    // 0: no answer
  std::string body;
  std::string etag;
  std::string mapRevision;  // the reply's X-VRN-Map-Revision
  int retryAfter = 0;       // the reply's Retry-After in seconds (0: none)
};

// Makes the request, with `ifNoneMatch` as If-None-Match when not empty.
using DocumentRequest = std::function<DocumentAnswer(const std::string& ifNoneMatch)>;
// Accepts or refuses a parsed document; may throw (counts as a refusal).
using DocumentValidator = std::function<bool(const nlohmann::json&)>;

// How one cached read is made.
struct CachedRead {
  double now = 0.0;            // when the caller's step began (NowSeconds)
  double refreshPeriod = 60.0;  // seconds a held document is used without asking
  bool force = false;          // ask even before nextRefresh (never before nextRetry)
  DocumentRequest request;
  DocumentValidator validator;
  // The revision a 304 keeps when the reply's own is not taken.
  std::string fallbackRevision;
  // Take the reply's X-VRN-Map-Revision (on 200 and on 304).
  bool revisionFromReply = false;
};

// 64-bit FNV-1a of the bytes; never 0, so 0 can mean "no fingerprint".
std::uint64_t TextFingerprint(std::string_view text);

// TextFingerprint of the value's compact serialisation. Throws the JSON
// library's error for invalid UTF-8.
std::uint64_t JsonFingerprint(const nlohmann::json& value);

// One read through the entry: revalidates or refreshes the held document
// when it is due, counts a failure (with its retry delay of 2, 4, 8 .. 60 s
// after the request ended) for anything but an accepted document or a 304
// for the held one. `fresh`, when given, tells whether the service answered
// with a current document. Returns whether a document is held afterwards.
// Never throws.
bool RefreshCachedDocument(CachedDocument& entry, const CachedRead& read, bool* fresh = nullptr);

// When the entry is next asked for unforced (NowSeconds): after its retry
// time, and with a document held not before its refresh; 0 for an entry
// never read.
double NextReadAt(const CachedDocument& entry);

// A new token: every held document is asked for again at once, and the
// back-off of an entry whose last read the service refused for the old token
// (401) ends; other back-offs run on.
void ReadAgainForNewToken(DocumentCache& cache);

// The token is good again: the back-off of an entry whose last read the
// service refused (401) ends; other back-offs and refreshes run on.
void EndRefusalBackOffs(DocumentCache& cache);

// Posts or withdraws the airport's notice in `store` from its cache entry
// (null: no entry): no failure withdraws it; a 404 is "not in the Varnoke
// database"; a held document is "using last good data, retrying" (repeated,
// after 5 s); else "unavailable, retrying". Caller holds stateMutex.
void NoteFetchAvailability(AvailabilityStore& store, const std::string& airport, const CachedDocument* entry,
                           double now);
