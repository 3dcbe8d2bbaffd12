// The worker's posts of the automation's light-status documents against the
// real service: while the airport's light status is stale, lead-on lines
// that would go on are held back and named for the lead-on evaluation;
// lines that go off and every other light are posted; with fresh status
// everything goes as it is.
#include "lights_fixture.h"
#include "state/map_status.h"

namespace {

using nlohmann::json;

class LeadOnStatusEndToEnd : public LightsEndToEnd {
 protected:
  static bool Fresh() {
    std::lock_guard<std::mutex> lock(stateMutex);
    return HasFreshLightStatus(lightStatusStamps, "EDDF", NowSeconds());
  }

  // Queues the documents as the REL tick does and waits until the service
  // received `posts` light-status posts after `since`.
  std::vector<json> Post(const std::vector<std::string>& bodies, std::size_t posts) {
    const std::uint64_t since = service_.lastSeq();
    Locked([&] {
      for (const std::string& body : bodies) QueueLightStatusPost("EDDF", body);
      return 0;
    });
    EXPECT_TRUE(WaitFor([&] { return service_.RequestsTo("POST", "/api/status/EDDF", since).size() >= posts; }));
    EXPECT_TRUE(WaitFor([] { return Locked([] { return lightStatusOutbox.empty(); }); }));
    return Posted(since);
  }

  // The bodies of the light-status posts after `since`.
  std::vector<json> Posted(std::uint64_t since) const {
    std::vector<json> bodiesPosted;
    for (const json& request : service_.RequestsTo("POST", "/api/status/EDDF", since))
      bodiesPosted.push_back(json::parse(request["body"].get<std::string>()));
    return bodiesPosted;
  }
};

const std::vector<std::string> kDocuments = {R"({"LEAD-L1":true,"LEAD-L2":false,"REL-R1":true})",
                                             R"({"cut":2,"id":"LEAD-L1","on":true})",
                                             R"({"id":"LEAD-L2","on":false})"};

// The service knows none of these lights (404): a document of several goes
// again light by light, a single light refused is left out while it is
// decided as refused, and offered again a minute on.
TEST_F(LeadOnStatusEndToEnd, StaleStatusHoldsBackWhatWouldGoOn) {
  Start();
  ASSERT_TRUE(Fresh());
  Post(kDocuments, 4);
  WaitForPasses(2);
  std::vector<json> posted = Posted(0);
  // The commands show their lines as the refused states did: left out.
  EXPECT_EQ(posted, (std::vector<json>{json::parse(kDocuments[0]),
                                       {{"LEAD-L1", true}},
                                       {{"LEAD-L2", false}},
                                       {{"REL-R1", true}}}));
  EXPECT_EQ(LogLines("light status EDDF: LEAD-L1 left out - refused ").size(), 1u);
  EXPECT_EQ(LogLines("light status EDDF: LEAD-L2 left out - refused ").size(), 1u);
  EXPECT_TRUE(Locked([] { return heldLeadOnKeys.empty(); }));

  // The worker's next read of the status fails: nothing fresh any more.
  service_.addFault({{"method", "GET"}, {"path", "/api/status/EDDF"}, {"count", 1000000}, {"status", 503}});
  ASSERT_TRUE(WaitFor([] { return !Fresh(); }));
  // A minute on, the states refused on their own go again, but for the line
  // decided off, which the last read showed off: the command that switches
  // on is not posted at all, the entrance is.
  const std::uint64_t since = service_.lastSeq();
  AdvanceClockForTest(61 * kSecond);
  ASSERT_TRUE(WaitFor([] { return Locked([] { return !heldLeadOnKeys.empty(); }); }));
  ASSERT_TRUE(WaitFor([&] {
    const std::vector<json> posts = service_.RequestsTo("POST", "/api/status/EDDF", since);
    return !posts.empty() && posts.back()["status"] != 0;
  })) << service_.RequestTrail();
  WaitForWholePass();
  EXPECT_EQ(Posted(since), (std::vector<json>{{{"REL-R1", true}}}));
  EXPECT_EQ(Locked([] { return heldLeadOnKeys; }), (std::set<std::string>{MakeCompositeKey("EDDF", "LEAD-L1")}));

  // A state map of other lines: the one that would go on is taken out of it.
  posted = Post({R"({"LEAD-L3":true,"LEAD-L4":false,"REL-R2":true})"}, 3);
  EXPECT_EQ(posted,
            (std::vector<json>{{{"LEAD-L4", false}, {"REL-R2", true}}, {{"LEAD-L4", false}}, {{"REL-R2", true}}}));
  EXPECT_EQ(Locked([] { return heldLeadOnKeys; }),
            (std::set<std::string>{MakeCompositeKey("EDDF", "LEAD-L1"), MakeCompositeKey("EDDF", "LEAD-L3")}));
}

}  // namespace
