// The service worker's panel steps against the real local service: the
// pairing with every answer it can get, and the ground-map upload pass with
// every verdict of its probe. The steps run here on the test's thread as the
// worker runs them; the service's request log shows what went out.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "../state/state_fixture.h"
#include "groundmap/document.h"
#include "platform/sys/system.h"
#include "service/worker_steps.h"
#include "state/ground_map_queue.h"
#include "support/local_service.h"

namespace {

using nlohmann::json;

// Stands in for the platform's browser while a test runs and keeps each address it is handed. The
// mutex guards the list, so recording and taking may happen on different threads.
class BrowserRecorder : public PlatformRecorder {
 public:
  void SoundPlayed(const void*, std::size_t, unsigned) override {}
  void BrowserOpened(const std::string& url) override {
    std::lock_guard<std::mutex> lock(mutex);
    urls.push_back(url);
  }
  // Swaps the list out under the lock, so each call returns just the pages opened since the call
  // before and leaves the recorder empty for the next check.
  std::vector<std::string> Take() {
    std::lock_guard<std::mutex> lock(mutex);
    std::vector<std::string> taken;
    taken.swap(urls);
    return taken;
  }
  std::mutex mutex;
  std::vector<std::string> urls;
};

// Holds one service, log and recorder per test. The constructor resets the shared state before it
// sets the token and a default config. The destructor takes the recorder out first, while browser_
// still exists, then clears the token and config and resets again, so the next test starts clean.
class PanelStepsTest : public ::testing::Test {
 protected:
  PanelStepsTest() : route_(service_) {
    ResetSharedState();
    InstallPlatformRecorder(&browser_);
    // Held to the end of the constructor, and taken only after ResetSharedState has returned.
    std::lock_guard<std::mutex> lock(stateMutex);
    authToken = "T1";
    esConfig = EsConfig{};
  }
  ~PanelStepsTest() override {
    // Must come before the members are destroyed: the platform layer was given a plain pointer to
    // browser_, which would otherwise dangle.
    InstallPlatformRecorder(nullptr);
    {
      // The block releases the lock before ResetSharedState is called.
      std::lock_guard<std::mutex> lock(stateMutex);
      authToken.clear();
      esConfig = EsConfig{};
    }
    ResetSharedState();
  }

  // Takes stateMutex itself, so a caller must not hold it: std::mutex is not recursive.
  static void SetToken(const std::string& token) {
    std::lock_guard<std::mutex> lock(stateMutex);
    authToken = token;
  }

  // Declared before route_, which is built from it and so has to be destroyed before it.
  LocalService service_;
  ScopedServiceRoute route_;
  ProductLogScope log_;
  BrowserRecorder browser_;
};

const std::string kSite = "https://varnoke.example";

// Checks the request flag first, then the exact request. The body is compared as text, so key
// order counts as well as content.
TEST_F(PanelStepsTest, PairingSendsTheAirportsAndOpensThePanel) {
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    activeAirports = {"KROC", "LZIB"};
    // Runways are stored under airport and runway together; the request must split them up again
    // by airport. LZIB has a departure runway only, so its "arr" is expected as an empty list, not
    // left out.
    activeDepartureRunways = {MakeCompositeKey("KROC", "22"), MakeCompositeKey("LZIB", "31")};
    activeArrivalRunways = {MakeCompositeKey("KROC", "28")};
  }
  // Down: nothing at all.
  RunPanelPairingStep();
  // With the flag down the step must neither send, open a page nor log.
  EXPECT_TRUE(service_.RequestsTo("POST", "/api/panel/pair").empty());
  EXPECT_TRUE(browser_.Take().empty());
  EXPECT_TRUE(log_.Lines("lighting panel").empty());

  // Raised twice: one pairing.
  panelPairRequested.store(true);
  // The request is a flag, not a counter: raising it twice before a step leaves one request, and
  // the first step lowers it, so the second finds nothing to do.
  panelPairRequested.store(true);
  RunPanelPairingStep();
  RunPanelPairingStep();
  const std::vector<json> pairs = service_.RequestsTo("POST", "/api/panel/pair");
  ASSERT_EQ(pairs.size(), 1u);
  EXPECT_EQ(pairs[0]["body"],
            R"({"icaos":["KROC","LZIB"],"primary":"KROC","runways":{"KROC":{"arr":["28"],"dep":["22"]},"LZIB":{"arr":[],"dep":["31"]}}})");
  EXPECT_EQ(pairs[0]["headers"]["authorization"], "Bearer T1");
  EXPECT_EQ(browser_.Take(), std::vector<std::string>{kSite + "/lcp/pair/1"});
  EXPECT_EQ(log_.Lines("lighting panel"), std::vector<std::string>{"lighting panel: paired and opened"});
}

// The panel opens in every case. Only a complete 200 answer whose "path" is usable leads to that
// page; the rest fall back to /lcp and log the status. The path ".evil.example/x" shows why the
// form matters: put straight after kSite it would give varnoke.example.evil.example, another host.
TEST_F(PanelStepsTest, EveryOtherAnswerOpensTheGeneralPanelPage) {
  struct Case {
    const char* name;
    json fault;                // on POST /api/panel/pair; null: the normal answer
    std::string token;
    const char* log;
    std::string page;
  } cases[] = {
      {"a page", {{"status", 200}, {"body", R"({"path":"/lcp/p/7"})"}}, "T1", "lighting panel: paired and opened",
       kSite + "/lcp/p/7"},
      {"no token", nullptr, "", "lighting panel: opened without pairing (status 0)", kSite + "/lcp"},
      {"refused", {{"status", 401}, {"body", R"({"path":"/lcp/p/7"})"}}, "T1",
       "lighting panel: opened without pairing (status 401)", kSite + "/lcp"},
      {"no content", {{"status", 204}, {"body", ""}}, "T1", "lighting panel: opened without pairing (status 204)",
       kSite + "/lcp"},
      {"not JSON", {{"status", 200}, {"body", "<html>"}}, "T1", "lighting panel: opened without pairing (status 200)",
       kSite + "/lcp"},
      {"a list", {{"status", 200}, {"body", "[]"}}, "T1", "lighting panel: opened without pairing (status 200)",
       kSite + "/lcp"},
      {"path null", {{"status", 200}, {"body", R"({"path":null})"}}, "T1",
       "lighting panel: opened without pairing (status 200)", kSite + "/lcp"},
      {"path empty", {{"status", 200}, {"body", R"({"path":""})"}}, "T1",
       "lighting panel: opened without pairing (status 200)", kSite + "/lcp"},
      {"path off the site", {{"status", 200}, {"body", R"({"path":".evil.example/x"})"}}, "T1",
       "lighting panel: opened without pairing (status 200)", kSite + "/lcp"},
      {"cut short", {{"status", 200}, {"body", R"({"path":"/lcp/p/7"})"}, {"truncate", true}}, "T1",
       "lighting panel: opened without pairing (status 200)", kSite + "/lcp"},
      {"no answer", {{"drop", true}, {"count", 2}}, "T1", "lighting panel: opened without pairing (status 0)",
       kSite + "/lcp"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetToken(c.token);
    if (!c.fault.is_null()) {
      json rule = {{"method", "POST"}, {"path", "/api/panel/pair"}};
      // Lays the case's keys over the method and path, so one rule carries both the match and the
      // answer.
      rule.update(c.fault);
      service_.addFault(rule);
    }
    // The log grows across the cases, so the count before the step shows that this case added
    // exactly one line.
    const std::size_t before = log_.Lines("lighting panel").size();
    panelPairRequested.store(true);
    RunPanelPairingStep();
    EXPECT_EQ(browser_.Take(), std::vector<std::string>{c.page});
    const std::vector<std::string> lines = log_.Lines("lighting panel");
    ASSERT_EQ(lines.size(), before + 1);
    EXPECT_EQ(lines.back(), c.log);
    // Removes whatever the case left of its rule, so that it cannot answer the next case.
    service_.clearFaults();
  }
}

// Adds helpers that fill the upload queue directly, without an export, and read back the confirmed
// hashes. Queue and LastHash lock stateMutex themselves, so call them without holding it.
class UploadPassTest : public PanelStepsTest {
 protected:
  static void Queue(const std::string& icao, const std::string& hash, const std::string& body) {
    std::lock_guard<std::mutex> lock(stateMutex);
    groundMapUploadQueue.push_back({icao, hash, body});
  }
  // A document the service accepts: its hash is its own.
  static GroundMapUploadJob Document(const std::string& icao, const std::string& extra = "") {
    // The hash is taken over the text without its "hash" member, which is then put in front:
    // {"icao":"KROC",...} becomes {"hash":"...","icao":"KROC",...}. substr(1) drops the opening
    // brace that the new prefix already supplies.
    const std::string text = R"({"icao":")" + icao + R"(","maps":[)" + extra + R"(],"sector":[]})";
    const std::string hash = GroundMapHash(text, icao);
    return {icao, hash, R"({"hash":")" + hash + "\"," + text.substr(1)};
  }
  static void Queue(const GroundMapUploadJob& job) { Queue(job.icao, job.hash, job.body); }
  static std::string LastHash(const std::string& icao) {
    std::lock_guard<std::mutex> lock(stateMutex);
    // Uses find, because operator[] would add an empty entry and spoil later checks that the map
    // is empty. An airport without a confirmed hash gives "".
    const auto it = groundMapLastHash.find(icao);
    return it == groundMapLastHash.end() ? "" : it->second;
  }
  // Probes and uploads go to the same path, so both appear here in the order sent.
  std::vector<std::string> GroundBodies() const {
    std::vector<std::string> bodies;
    for (const json& r : service_.RequestsTo("POST", "/api/panel/ground")) bodies.push_back(r["body"]);
    return bodies;
  }
};

// Three jobs make six requests: each airport's probe is followed by its own upload before the next
// airport's probe.
TEST_F(UploadPassTest, ProbesThenUploadsEachMapInQueueOrder) {
  const GroundMapUploadJob kroc = Document("KROC"), lzib = Document("LZIB"), eddf = Document("EDDF");
  for (const GroundMapUploadJob& job : {kroc, lzib, eddf}) Queue(job);
  RunGroundMapUploadStep();
  EXPECT_EQ(GroundBodies(), (std::vector<std::string>{R"({"hash":")" + kroc.hash + R"(","icao":"KROC"})", kroc.body,
                                                      R"({"hash":")" + lzib.hash + R"(","icao":"LZIB"})", lzib.body,
                                                      R"({"hash":")" + eddf.hash + R"(","icao":"EDDF"})", eddf.body}));
  for (const GroundMapUploadJob& job : {kroc, lzib, eddf}) EXPECT_EQ(LastHash(job.icao), job.hash);
  EXPECT_EQ(log_.Lines("panel ground:"), (std::vector<std::string>{"panel ground: KROC -> stored (status 200, 0 KB)",
                                                                    "panel ground: LZIB -> stored (status 200, 0 KB)",
                                                                    "panel ground: EDDF -> stored (status 200, 0 KB)"}));
  for (const json& r : service_.RequestsTo("POST", "/api/panel/ground"))
    EXPECT_EQ(r["headers"]["authorization"], "Bearer T1");

  // The same map again (say, after a new load): the probe alone.
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    // Forgets the confirmed hashes on this side only; the service still holds the map, so its
    // probe answer is "unchanged".
    groundMapLastHash.clear();
  }
  const std::uint64_t seq = service_.lastSeq();
  Queue(kroc);
  RunGroundMapUploadStep();
  ASSERT_EQ(service_.RequestsTo("POST", "/api/panel/ground", seq).size(), 1u);
  // The unchanged answer alone must record the hash again, though nothing was uploaded.
  EXPECT_EQ(LastHash("KROC"), kroc.hash);
  EXPECT_EQ(log_.Lines("panel ground:").back(), "panel ground: KROC unchanged");
}

TEST_F(UploadPassTest, WithoutATokenOrWithTheUploadOffTheJobsAreDropped) {
  for (const bool noToken : {true, false}) {
    SCOPED_TRACE(noToken ? "no token" : "upload off");
    {
      std::lock_guard<std::mutex> lock(stateMutex);
      authToken = noToken ? "" : "T1";
      // Each round lacks one condition only: the first has the upload on but no token, the second
      // a token but the upload off.
      esConfig.groundUpload = noToken;
    }
    Queue(Document("KROC"));
    Queue(Document("LZIB"));
    RunGroundMapUploadStep();
    EXPECT_TRUE(service_.RequestsTo("POST", "/api/panel/ground").empty());
    std::lock_guard<std::mutex> lock(stateMutex);
    // Dropped jobs leave the queue but record no hash, so they do not count as confirmed.
    EXPECT_TRUE(groundMapUploadQueue.empty());
    EXPECT_TRUE(groundMapLastHash.empty());
  }
  EXPECT_TRUE(log_.Lines("panel ground:").empty());
  RunGroundMapUploadStep();  // an empty queue: nothing either
  EXPECT_TRUE(service_.RequestsTo("POST", "/api/panel/ground").empty());
}

// The upload is skipped only for a JSON object with "need" false and "unchanged" true, both real
// booleans. Anything missing, of another type or unreadable leads to an upload.
TEST_F(UploadPassTest, AnyProbeAnswerButUnchangedLeadsToTheUpload) {
  struct Case {
    const char* probe;  // the probe's 2xx answer
    bool uploaded;
  } cases[] = {
      {R"({"need":false,"unchanged":true})", false},
      {R"({"need":true,"unchanged":true})", true},
      {R"({"need":false,"unchanged":false})", true},
      {R"({})", true},
      {R"({"need":"true"})", true},
      {R"({"need":false,"unchanged":"yes"})", true},
      {R"([])", true},
      {"", true},
      {"not json", true},
      {R"({"unchanged":true} {})", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.probe);
    {
      std::lock_guard<std::mutex> lock(stateMutex);
      // Every round queues the same document, so a hash left from the round before would hide a
      // missing update.
      groundMapLastHash.clear();
    }
    // Answers the probe in the service's place, so what the service stored in earlier rounds has
    // no influence.
    service_.addFault({{"method", "POST"}, {"path", "/api/panel/ground"}, {"status", 200}, {"body", c.probe}});
    const std::uint64_t seq = service_.lastSeq();
    const GroundMapUploadJob job = Document("KROC");
    Queue(job);
    RunGroundMapUploadStep();
    const std::vector<json> sent = service_.RequestsTo("POST", "/api/panel/ground", seq);
    ASSERT_EQ(sent.size(), c.uploaded ? 2u : 1u);
    if (c.uploaded) {
      EXPECT_EQ(sent[1]["body"], job.body);
    }
    EXPECT_EQ(LastHash("KROC"), job.hash);  // stored or confirmed unchanged
    EXPECT_EQ(log_.Lines("panel ground:").back(), c.uploaded ? "panel ground: KROC -> stored (status 200, 0 KB)"
                                                             : "panel ground: KROC unchanged");
  }
}

// A failure at either request ends the job without a hash. A probe cut short fails although its
// status is 200.
TEST_F(UploadPassTest, AFailedProbeOrUploadStoresNothing) {
  struct Case {
    const char* name;
    // An empty object adds nothing to the rule, so the probe gets its normal answer and the next
    // fault meets the upload.
    std::vector<json> faults;  // in order: the probe's, then the upload's
    std::size_t requests;  // a POST that went out is never sent again
    const char* log;
  } cases[] = {
      {"probe refused", {{{"status", 401}}}, 1, "panel ground: probe KROC failed (status 401)"},
      {"probe unanswered", {{{"drop", true}, {"count", 2}}}, 1, "panel ground: probe KROC failed (status 0)"},
      {"probe cut short", {{{"status", 200}, {"body", R"({"need":true})"}, {"truncate", true}}}, 1,
       "panel ground: probe KROC failed (status 200)"},
      {"upload too large", {json::object(), {{"status", 413}}}, 2, "panel ground: KROC -> failed (status 413, 0 KB)"},
      {"upload unanswered", {json::object(), {{"drop", true}, {"count", 2}}}, 2,
       "panel ground: KROC -> failed (status 0, 0 KB)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const json& fault : c.faults) {
      json rule = {{"method", "POST"}, {"path", "/api/panel/ground"}};
      rule.update(fault);
      service_.addFault(rule);
    }
    const std::uint64_t seq = service_.lastSeq();
    Queue(Document("KROC"));
    RunGroundMapUploadStep();
    EXPECT_EQ(service_.RequestsTo("POST", "/api/panel/ground", seq).size(), c.requests);
    // No hash may stay behind: the export leaves out a map whose hash is confirmed, so a failed
    // one would not be queued again.
    EXPECT_EQ(LastHash("KROC"), "");
    EXPECT_EQ(log_.Lines("panel ground:").back(), c.log);
    service_.clearFaults();
  }
}

// The size is rounded down: 1023 bytes give 0 KB, 1024 give 1, and 10239, one short of ten, give
// 9.
TEST_F(UploadPassTest, TheLogGivesTheUploadInWholeKilobytes) {
  for (const std::size_t size : {1023u, 1024u, 10239u}) {
    SCOPED_TRACE(size);
    // Both answers are supplied, first the probe's and then the upload's, because the body of
    // plain x's is no document and its hash is made up.
    service_.addFault({{"method", "POST"}, {"path", "/api/panel/ground"}, {"status", 200}, {"body", R"({"need":true})"}});
    service_.addFault({{"method", "POST"}, {"path", "/api/panel/ground"}, {"status", 200}, {"body", "{}"}});
    Queue("KROC", "0123456789abcdef", std::string(size, 'x'));
    RunGroundMapUploadStep();
    EXPECT_EQ(log_.Lines("panel ground:").back(),
              "panel ground: KROC -> stored (status 200, " + std::to_string(size / 1024) + " KB)");
  }
}

}  // namespace
