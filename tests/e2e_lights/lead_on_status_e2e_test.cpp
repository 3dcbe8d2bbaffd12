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
// again light by light, a single light refused is dropped.
TEST_F(LeadOnStatusEndToEnd, StaleStatusHoldsBackWhatWouldGoOn) {
  Start();
  ASSERT_TRUE(Fresh());
  std::vector<json> posted = Post(kDocuments, 6);
  EXPECT_EQ(posted, (std::vector<json>{json::parse(kDocuments[0]),
                                       {{"LEAD-L1", true}},
                                       {{"LEAD-L2", false}},
                                       {{"REL-R1", true}},
                                       json::parse(kDocuments[1]),
                                       json::parse(kDocuments[2])}));
  EXPECT_TRUE(Locked([] { return heldLeadOnKeys.empty(); }));

  // The worker's next read of the status fails: nothing fresh any more.
  service_.addFault({{"method", "GET"}, {"path", "/api/status/EDDF"}, {"count", 1000000}, {"status", 503}});
  ASSERT_TRUE(WaitFor([] { return !Fresh(); }));
  // A minute on, the states refused on their own go again.
  AdvanceClockForTest(61 * kSecond);
  posted = Post(kDocuments, 4);
  // The command that switches on is not posted at all; the last post is the
  // one that switches off, so the held one was dealt with before it.
  EXPECT_EQ(posted, (std::vector<json>{{{"LEAD-L2", false}, {"REL-R1", true}},
                                       {{"LEAD-L2", false}},
                                       {{"REL-R1", true}},
                                       json::parse(kDocuments[2])}));
  EXPECT_EQ(Locked([] { return heldLeadOnKeys; }), (std::set<std::string>{MakeCompositeKey("EDDF", "LEAD-L1")}));
}

}  // namespace
