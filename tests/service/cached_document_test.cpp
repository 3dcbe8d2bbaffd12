// The cached read of a rarely changing document: entity-tag revalidation,
// the refresh period, the retry delays after failures, and what it tells the
// controller. The request is a test double; the clock is moved by the test.
#include "service/cached_document.h"

#include <gtest/gtest.h>

#include <deque>

#include "platform/sys/clock.h"
#include "service/cached_reads.h"
#include "state/availability.h"
#include "util/log.h"

namespace {

using nlohmann::json;

constexpr std::int64_t kSecondNs = 1'000'000'000;

// Answers requests from a script and records what was sent; each request may
// take time on the one clock.
struct ScriptedRequests {
  std::deque<DocumentAnswer> answers;
  std::vector<std::string> sentTags;
  double takes = 0.0;  // seconds each request lasts

  DocumentRequest Function() {
    return [this](const std::string& ifNoneMatch) {
      sentTags.push_back(ifNoneMatch);
      if (takes > 0.0) AdvanceClockForTest(static_cast<std::int64_t>(takes * kSecondNs));
      DocumentAnswer answer;
      if (!answers.empty()) {
        answer = answers.front();
        answers.pop_front();
      }
      return answer;
    };
  }
};

DocumentAnswer Ok(const std::string& body, const std::string& etag = "\"e1\"", const std::string& revision = "") {
  return {true, 200, body, etag, revision};
}
DocumentAnswer Status(int status) { return {false, status, "", "", ""}; }
DocumentAnswer NotModified(const std::string& revision = "") { return {false, 304, "", "\"e1\"", revision}; }

bool HasHolds(const json& document) { return document.is_object() && document.contains("holds"); }

class CachedReadTest : public ::testing::Test {
 protected:
  // One read at the current time of the clock.
  bool Read(bool force = false, bool* fresh = nullptr) {
    CachedRead read;
    read.now = NowSeconds();
    read.refreshPeriod = 60.0;
    read.force = force;
    read.request = requests.Function();
    read.validator = HasHolds;
    read.revisionFromReply = revisionFromReply;
    read.fallbackRevision = "announced";
    return RefreshCachedDocument(entry, read, fresh);
  }

  static void Advance(double seconds) { AdvanceClockForTest(static_cast<std::int64_t>(seconds * kSecondNs)); }

  CachedDocument entry;
  ScriptedRequests requests;
  bool revisionFromReply = true;
};

// `at` lies `delay` seconds after the read that began at `readAt`; the read's
// own look at the clock comes a moment later, however busy the machine.
void ExpectDelayFrom(double at, double readAt, double delay) {
  EXPECT_GE(at, readAt + delay);
  EXPECT_LE(at, NowSeconds() + delay);
}

TEST_F(CachedReadTest, AFirstReadThatFailsHoldsNothingAndWaitsTwoSecondsFromItsEnd) {
  requests.answers = {Status(503)};
  requests.takes = 1.5;
  // The clock also runs in real time, so the read's end lies between these.
  const double start = NowSeconds();
  EXPECT_FALSE(Read());
  const double end = NowSeconds();
  EXPECT_FALSE(entry.hasDocument);
  EXPECT_EQ(entry.failures, 1);
  EXPECT_EQ(entry.lastStatus, 503);
  EXPECT_GE(entry.nextRetry, start + 1.5 + 2.0);
  EXPECT_LE(entry.nextRetry, end + 2.0);
  EXPECT_EQ(requests.sentTags, (std::vector<std::string>{""}));

  // Before the retry time nothing is asked (checked only while real time has
  // not brought the retry already).
  Advance(1.0);
  const double retry = entry.nextRetry;
  Read();
  if (NowSeconds() < retry) {
    EXPECT_EQ(requests.sentTags.size(), 1u);
  }
}

TEST_F(CachedReadTest, FailuresKeepTheLastGoodDocumentAndBackOffUpToAMinute) {
  requests.answers = {Ok(R"({"holds":[]})")};
  ASSERT_TRUE(Read());
  const std::uint64_t fingerprint = entry.fingerprint;
  Advance(61);
  const DocumentAnswer failures[] = {Status(0),   Status(500), Ok("not json"), Ok(R"({"no":1})"),
                                     Status(404), Status(429), Status(502),    Status(500)};
  const double delays[] = {2, 4, 8, 16, 32, 60, 60, 60};
  for (std::size_t i = 0; i < std::size(failures); ++i) {
    SCOPED_TRACE(i);
    requests.answers = {failures[i]};
    const double now = NowSeconds();
    EXPECT_TRUE(Read());
    ExpectDelayFrom(entry.nextRetry, now, delays[i]);
    EXPECT_EQ(entry.failures, std::min<int>(static_cast<int>(i) + 1, 7));
    EXPECT_EQ(entry.fingerprint, fingerprint);
    EXPECT_EQ(entry.document, json::parse(R"({"holds":[]})"));
    Advance(delays[i]);
  }
  // Every retry revalidated the document it holds.
  for (std::size_t i = 1; i < requests.sentTags.size(); ++i) EXPECT_EQ(requests.sentTags[i], "\"e1\"");
}

// A refusal that asks for a longer wait than the back-off (Retry-After on a
// 429 or 503) delays the next read of that document by it; a shorter one
// leaves the back-off as it is.
TEST_F(CachedReadTest, RetryAfterDelaysTheNextReadWhenLongerThanTheBackOff) {
  struct Case {
    int retryAfter;
    double delay;
  } cases[] = {{120, 120}, {1, 4}, {0, 8}};
  requests.answers = {Ok(R"({"holds":[]})")};
  ASSERT_TRUE(Read());
  Advance(61);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.retryAfter);
    DocumentAnswer refused = Status(429);
    refused.retryAfter = c.retryAfter;
    requests.answers = {refused};
    const double now = NowSeconds();
    EXPECT_TRUE(Read());
    ExpectDelayFrom(entry.nextRetry, now, c.delay);
    Advance(c.delay - 0.5);
    const std::size_t asked = requests.sentTags.size();
    EXPECT_TRUE(Read());
    EXPECT_EQ(requests.sentTags.size(), asked) << "asked before the wait was over";
    Advance(0.5);
  }
}

// A body nested deeper than any real document is refused before anything
// walks it (its fingerprint would recurse once per level).
TEST_F(CachedReadTest, ADeeplyNestedBodyIsRefused) {
  requests.answers = {Ok(R"({"holds": )" + std::string(60000, '[') + std::string(60000, ']') + "}")};
  EXPECT_FALSE(Read());
  EXPECT_FALSE(entry.hasDocument);
  EXPECT_EQ(entry.failures, 1);
}

TEST_F(CachedReadTest, A304RenewsTheHeldDocumentWithoutChangingIt) {
  requests.answers = {Ok(R"({"holds":[]})", "\"e1\"", "r1"), Status(500), NotModified("r2")};
  ASSERT_TRUE(Read());
  EXPECT_EQ(entry.mapRevision, "r1");
  Advance(61);
  ASSERT_TRUE(Read());
  ASSERT_EQ(entry.failures, 1);
  Advance(2.5);
  bool fresh = false;
  const double now = NowSeconds();
  EXPECT_TRUE(Read(false, &fresh));
  EXPECT_TRUE(fresh);
  EXPECT_EQ(entry.failures, 0);
  EXPECT_EQ(entry.nextRetry, 0.0);
  ExpectDelayFrom(entry.nextRefresh, now, 60.0);
  EXPECT_EQ(entry.changeCount, 1u);
  EXPECT_EQ(entry.mapRevision, "r2");
  EXPECT_EQ(requests.sentTags.back(), "\"e1\"");
}

// What the document says is the service's word as of the start of the read
// that brought it or confirmed it; a failed read leaves that time alone.
TEST_F(CachedReadTest, TheDocumentIsDatedFromTheStartOfTheReadThatBroughtOrConfirmedIt) {
  requests.takes = 1.0;
  requests.answers = {Ok(R"({"holds":[]})"), Status(500), NotModified()};
  // Before the request's second on the clock, whatever the real clock adds.
  const auto expectBegan = [this](std::int64_t before) {
    EXPECT_GE(entry.readBeganNs, before);
    EXPECT_LT(entry.readBeganNs, before + kSecondNs);
  };
  std::int64_t began = SteadyNanoseconds();
  ASSERT_TRUE(Read());
  expectBegan(began);
  const std::int64_t first = entry.readBeganNs;
  Advance(61);
  ASSERT_TRUE(Read());
  EXPECT_EQ(entry.readBeganNs, first) << "a failed read";
  Advance(2.5);
  began = SteadyNanoseconds();
  ASSERT_TRUE(Read());
  EXPECT_EQ(entry.lastStatus, 304);
  expectBegan(began);
}

TEST_F(CachedReadTest, WithoutTheReplysRevisionA304TakesTheFallbackAndANewDocumentNone) {
  revisionFromReply = false;
  requests.answers = {Ok(R"({"holds":[]})", "\"e1\"", "r1"), NotModified("r2")};
  ASSERT_TRUE(Read());
  EXPECT_EQ(entry.mapRevision, "");
  ASSERT_TRUE(Read(true));
  EXPECT_EQ(entry.mapRevision, "announced");
}

TEST_F(CachedReadTest, A304WithoutAHeldDocumentIsAFailure) {
  requests.answers = {NotModified()};
  bool fresh = true;
  EXPECT_FALSE(Read(false, &fresh));
  EXPECT_FALSE(fresh);
  EXPECT_EQ(entry.failures, 1);
}

TEST_F(CachedReadTest, TheSameContentTwiceHasOneFingerprintAndCountsTwice) {
  requests.answers = {Ok(R"({"holds": [], "lvp": false})"), Ok(R"({"lvp":false,"holds":[]})", "\"e2\"")};
  ASSERT_TRUE(Read());
  const std::uint64_t first = entry.fingerprint;
  ASSERT_TRUE(Read(true));
  EXPECT_EQ(entry.fingerprint, first);
  EXPECT_EQ(entry.changeCount, 2u);
  EXPECT_EQ(entry.etag, "\"e2\"");
}

TEST_F(CachedReadTest, AHeldDocumentIsUsedWithoutAskingUntilItsRefreshUnlessForced) {
  requests.answers = {Ok(R"({"holds":[]})"), NotModified(), NotModified()};
  ASSERT_TRUE(Read());
  Advance(59);
  bool fresh = true;
  EXPECT_TRUE(Read(false, &fresh));
  EXPECT_FALSE(fresh);
  EXPECT_EQ(requests.sentTags.size(), 1u);
  EXPECT_TRUE(Read(true, &fresh));
  EXPECT_TRUE(fresh);
  Advance(61);
  EXPECT_TRUE(Read());
  EXPECT_EQ(requests.sentTags.size(), 3u);
}

TEST_F(CachedReadTest, AForcedReadStillWaitsForTheRetryTime) {
  requests.answers = {Ok(R"({"holds":[]})"), Status(500), NotModified()};
  ASSERT_TRUE(Read());
  ASSERT_TRUE(Read(true));
  ASSERT_EQ(entry.failures, 1);
  EXPECT_TRUE(Read(true));
  EXPECT_EQ(requests.sentTags.size(), 2u);
}

TEST_F(CachedReadTest, AValidatorThatThrowsRefusesTheDocument) {
  CachedRead read;
  read.now = NowSeconds();
  read.request = requests.Function();
  read.validator = [](const json& document) { return document.at("holds").is_array(); };
  requests.answers = {Ok(R"({"other":1})")};
  EXPECT_FALSE(RefreshCachedDocument(entry, read));
  EXPECT_EQ(entry.failures, 1);
}

TEST(JsonFingerprint, IsFnv1aOfTheCompactTextAndNeverZero) {
  // FNV-1a 64 of "{}" and of "[1,2]".
  EXPECT_EQ(JsonFingerprint(json::object()), 0x08f44b07b5901a25ull);
  EXPECT_EQ(JsonFingerprint(json::parse("[1, 2]")), JsonFingerprint(json::parse("[1,2]")));
  EXPECT_NE(JsonFingerprint(json::parse(R"({"a":1})")), JsonFingerprint(json::parse(R"({"a":2})")));
  EXPECT_NE(JsonFingerprint(json()), 0u);
}

TEST(NoteFetchAvailability, TellsWhatTheCacheKnows) {
  struct Case {
    const char* name;
    int failures;
    int lastStatus;
    bool hasDocument;
    const char* text;  // "" withdrawn
    bool repeats;
    double showAt;
  } cases[] = {
      {"no failure", 0, 200, true, "", false, 0},
      {"not in the database", 2, 404, false, "not in the Varnoke database", false, 100},
      {"404 with a held map", 1, 404, true, "not in the Varnoke database", false, 100},
      {"last good document", 1, 500, true, "using last good data, retrying", true, 105},
      {"nothing held", 3, 0, false, "unavailable, retrying", false, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AvailabilityStore store("airport map");
    CachedDocument entry;
    entry.failures = c.failures;
    entry.lastStatus = c.lastStatus;
    entry.hasDocument = c.hasDocument;
    NoteFetchAvailability(store, "EDDF", &entry, 100.0);
    if (*c.text == 0) {
      EXPECT_TRUE(store.notices.empty());
      continue;
    }
    ASSERT_EQ(store.notices.count("EDDF"), 1u);
    const AvailabilityNotice& notice = store.notices.at("EDDF");
    EXPECT_EQ(notice.text, c.text);
    EXPECT_EQ(notice.repeats, c.repeats);
    EXPECT_DOUBLE_EQ(notice.showAt, c.showAt);
  }
  // No entry at all: nothing to tell; a shown notice recovers.
  AvailabilityStore store("runway data");
  PostAirportNotice(store, "EDDF", "unavailable, retrying", false, 0.0, 0.0);
  EXPECT_EQ(TakeDueReport(store, 1.0), "runway data EDDF: unavailable, retrying");
  NoteFetchAvailability(store, "EDDF", nullptr, 2.0);
  EXPECT_EQ(TakeDueReport(store, 3.0), "runway data EDDF: recovered");
}

// A new token asks for every held map at once; a back-off the old token's
// refusal caused ends, one the service asked for otherwise runs on.
TEST(ReadAgainForNewToken, EndsTheRefusalsBackOffAndRefreshesEveryMap) {
  struct Case {
    const char* name;
    int lastStatus;
    double nextRetry;  // after the call
  } cases[] = {
      {"refused for the token", 401, 0.0},
      {"service unavailable", 503, 160.0},
      {"no answer", 0, 160.0},
      {"read well", 200, 0.0},
  };
  DocumentCache cache;
  for (const Case& c : cases) {
    CachedDocument& entry = cache[c.name];
    entry.hasDocument = true;
    entry.lastStatus = c.lastStatus;
    entry.failures = c.lastStatus == 200 ? 0 : 5;
    entry.nextRetry = c.lastStatus == 200 ? 0.0 : 160.0;
    entry.nextRefresh = 150.0;
  }
  ReadAgainForNewToken(cache);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CachedDocument& entry = cache.at(c.name);
    EXPECT_DOUBLE_EQ(entry.nextRetry, c.nextRetry);
    EXPECT_DOUBLE_EQ(entry.nextRefresh, 0.0);
    EXPECT_TRUE(entry.hasDocument);
  }
}

TEST(MapRefetchNeeded, OnlyAFailureFreeMapOfTheSameRevisionWaits) {
  DocumentCache cache;
  cache["EDDF"].hasDocument = true;
  cache["EDDF"].mapRevision = "r1";
  EXPECT_FALSE(MapRefetchNeeded(cache, "EDDF", "r1"));
  EXPECT_TRUE(MapRefetchNeeded(cache, "EDDF", ""));
  EXPECT_TRUE(MapRefetchNeeded(cache, "EDDF", "r2"));
  EXPECT_TRUE(MapRefetchNeeded(cache, "EDDM", "r1"));
  cache["EDDF"].failures = 1;
  EXPECT_TRUE(MapRefetchNeeded(cache, "EDDF", "r1"));
  cache["EDDF"].failures = 0;
  cache["EDDF"].hasDocument = false;
  EXPECT_TRUE(MapRefetchNeeded(cache, "EDDF", "r1"));
}

}  // namespace
