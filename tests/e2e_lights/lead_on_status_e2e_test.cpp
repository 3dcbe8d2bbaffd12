// The worker's posts of the automation's light-status documents against the
// real service: while the airport's light status is stale, lead-on lines
// that would go on are held back and named for the lead-on evaluation;
// lines that go off and every other light are posted; with fresh status
// everything goes as it is.
#include "lights_fixture.h"
#include "state/map_status.h"

namespace {

using nlohmann::json;

// On KROC, whose map has the lead-on lines and entrances named below.
class LeadOnStatusEndToEnd : public LightsEndToEnd {
 protected:
  LeadOnStatusEndToEnd() : LightsEndToEnd(std::string(VARNOKE_SOURCE_DIR) + "/data/airports") {}

  void StartOnKroc() {
    StartOptions options;
    options.airport = FakeAirport{"KROC", 43.1162225, -77.6706885, true, true, false};
    Start(options);
  }

  // The service refuses each of these lights, in any post that names it.
  void RefuseLights(const std::vector<std::string>& names) const {
    for (const std::string& name : names) {
      service_.addFault({{"method", "POST"}, {"path", "/api/status/KROC"}, {"count", 1000000},
                         {"bodyContains", "\"" + name + "\""}, {"status", 409},
                         {"body", {{"error", "out of service"}}}});
    }
  }

  static bool Fresh() {
    std::lock_guard<std::mutex> lock(stateMutex);
    return HasFreshLightStatus(lightStatusStamps, "KROC", NowSeconds());
  }

  // Queues the documents as the REL tick does and waits until the service
  // received `posts` light-status posts after `since`.
  std::vector<json> Post(const std::vector<std::string>& bodies, std::size_t posts) {
    const std::uint64_t since = service_.lastSeq();
    Locked([&] {
      for (const std::string& body : bodies) QueueLightStatusPost("KROC", body);
      return 0;
    });
    EXPECT_TRUE(WaitFor([&] { return service_.RequestsTo("POST", "/api/status/KROC", since).size() >= posts; }));
    EXPECT_TRUE(WaitFor([] { return Locked([] { return lightStatusOutbox.empty(); }); }));
    return Posted(since);
  }

  // The bodies of the light-status posts after `since`.
  std::vector<json> Posted(std::uint64_t since) const {
    std::vector<json> bodiesPosted;
    for (const json& request : service_.RequestsTo("POST", "/api/status/KROC", since))
      bodiesPosted.push_back(json::parse(request["body"].get<std::string>()));
    return bodiesPosted;
  }
};

const std::vector<std::string> kDocuments = {R"({"LEAD-A-04-04":true,"LEAD-A-22-22":false,"REL-N":true})",
                                             R"({"cut":2,"id":"LEAD-A-04-04","on":true})",
                                             R"({"id":"LEAD-A-22-22","on":false})"};

// The service refuses each of these lights (409): a document of several goes
// again light by light, a single light refused is left out while it is
// decided as refused, and offered again a minute on.
TEST_F(LeadOnStatusEndToEnd, StaleStatusHoldsBackWhatWouldGoOn) {
  StartOnKroc();
  ASSERT_TRUE(Fresh());
  RefuseLights({"LEAD-A-04-04", "LEAD-A-22-22", "REL-N", "LEAD-A1-04", "LEAD-A3-04", "REL-A1"});
  Post(kDocuments, 4);
  WaitForPasses(2, "KROC");
  std::vector<json> posted = Posted(0);
  // The commands show their lines as the refused states did: left out.
  EXPECT_EQ(posted, (std::vector<json>{json::parse(kDocuments[0]),
                                       {{"LEAD-A-04-04", true}},
                                       {{"LEAD-A-22-22", false}},
                                       {{"REL-N", true}}}));
  EXPECT_EQ(LogLines("light status KROC: LEAD-A-04-04 left out - refused ").size(), 1u);
  EXPECT_EQ(LogLines("light status KROC: LEAD-A-22-22 left out - refused ").size(), 1u);
  EXPECT_TRUE(Locked([] { return heldLeadOnKeys.empty(); }));

  // The worker's next read of the status fails: nothing fresh any more.
  service_.addFault({{"method", "GET"}, {"path", "/api/status/KROC"}, {"count", 1000000}, {"status", 503}});
  ASSERT_TRUE(WaitFor([] { return !Fresh(); }));
  // A minute on, the states refused on their own go again, but for the line
  // decided off, which the last read showed off: the command that switches
  // on is not posted at all, the entrance is.
  const std::uint64_t since = service_.lastSeq();
  AdvanceClockForTest(61 * kSecond);
  ASSERT_TRUE(WaitFor([] { return Locked([] { return !heldLeadOnKeys.empty(); }); }));
  ASSERT_TRUE(WaitFor([&] {
    const std::vector<json> posts = service_.RequestsTo("POST", "/api/status/KROC", since);
    return !posts.empty() && posts.back()["status"] != 0;
  })) << service_.RequestTrail();
  WaitForWholePass();
  EXPECT_EQ(Posted(since), (std::vector<json>{{{"REL-N", true}}}));
  EXPECT_EQ(Locked([] { return heldLeadOnKeys; }),
            (std::set<std::string>{MakeCompositeKey("KROC", "LEAD-A-04-04")}));

  // A state map of other lines: the one that would go on is taken out of it.
  posted = Post({R"({"LEAD-A1-04":true,"LEAD-A3-04":false,"REL-A1":true})"}, 3);
  EXPECT_EQ(posted, (std::vector<json>{{{"LEAD-A3-04", false}, {"REL-A1", true}},
                                       {{"LEAD-A3-04", false}},
                                       {{"REL-A1", true}}}));
  EXPECT_EQ(Locked([] { return heldLeadOnKeys; }),
            (std::set<std::string>{MakeCompositeKey("KROC", "LEAD-A-04-04"), MakeCompositeKey("KROC", "LEAD-A1-04")}));
}

}  // namespace
