// A token the service rejects, end to end: the reads that need it stop until
// a new token is set, the reads without one go on, the chat does not call
// the answering service lost, and a new token reads the airport maps at once.
// The same token accepted again reads the maps a refusal held back at once.
// Without a token the status line says so, however the service answers.
#include <algorithm>
#include <string>
#include <vector>

#include "claims_fixture.h"

namespace {

using nlohmann::json;

const char* const kLost = "Connection to the server lost - your stop bars are no longer syncing. Retrying...";

class RejectedTokenEndToEnd : public ClaimsEndToEnd {
 protected:
  // Moves the clock on by `seconds` `times` times, each time until a pass
  // ended after the move.
  static void RunPasses(int times, std::int64_t seconds) {
    for (int i = 0; i < times; ++i) {
      const std::uint64_t sleeps = ServiceSleepsBegunForTest();
      AdvanceClockForTest(seconds * kSecond);
      ASSERT_TRUE(WaitFor([&] { return ServiceSleepsBegunForTest() > sleeps; })) << "no pass after the move";
    }
  }

  std::size_t RequestsWith(const std::string& method, const std::string& path, const std::string& token,
                           std::uint64_t since) const {
    const std::vector<json> requests = service_.RequestsTo(method, path, since);
    return static_cast<std::size_t>(std::count_if(requests.begin(), requests.end(), [&](const json& r) {
      return r["headers"].value("authorization", "") == "Bearer " + token;
    }));
  }
};

TEST_F(RejectedTokenEndToEnd, ReadsStopUntilANewTokenWhichReadsTheMapsAtOnce) {
  Start();
  WaitTokenAccepted();
  service_.tokens({{"token", "T1"}, {"state", "revoked"}});
  ASSERT_TRUE(WaitFor([] { return Locked([] { return tokenAuth.authState == 2; }); })) << "not rejected";
  WaitForWholePass();
  const std::uint64_t rejectedSeq = service_.lastSeq();

  // Half a minute of passes: no light status or airport map is read with
  // the rejected token; the roster, which needs none, still is.
  RunPasses(6, 5);
  EXPECT_EQ(RequestsWith("GET", "/api/status/EDDF", "T1", rejectedSeq), 0u);
  EXPECT_EQ(RequestsWith("GET", "/api/holds/EDDF", "T1", rejectedSeq), 0u);
  EXPECT_GE(service_.RequestsTo("GET", "/api/varnoke-active", rejectedSeq).size(), 1u);
  Tick(2);
  EXPECT_EQ(ChatCount(kLost), 0u) << "the service answered all along";

  // A new token: the first pass that reads the light status with it reads
  // the map too, though the refused reads had put the map into a back-off,
  // and no notice of the map is left.
  const std::uint64_t newTokenSeq = service_.lastSeq();
  Locked([] { return SetToken("T2"); });
  Tick();
  std::vector<json> statusReads;
  ASSERT_TRUE(WaitFor([&] {
    statusReads = service_.RequestsTo("GET", "/api/status/EDDF", newTokenSeq);
    return statusReads.size() >= 2;
  })) << "no two passes with the new token";
  const std::uint64_t secondPass = statusReads[1]["seq"];
  EXPECT_EQ(RequestsWith("GET", "/api/holds/EDDF", "T2", newTokenSeq) -
                RequestsWith("GET", "/api/holds/EDDF", "T2", secondPass),
            1u)
      << "the map was not read in the first pass with the new token";
  WaitForWholePass();
  Tick(2);
  EXPECT_TRUE(Locked([] { return airportMapCache.notices.empty(); }));
  for (const std::string& line : Chat()) EXPECT_EQ(line.find("airport map EDDF"), std::string::npos) << line;
}

// The service answers the reads that need no token (the version here):
// still nothing of this scope is synced, and the status line says "no
// token", never "connected".
TEST_F(RejectedTokenEndToEnd, WithoutATokenTheStatusLineSaysSoThoughTheServiceAnswers) {
  Start({.token = ""});
  WaitForWholePass();
  host_.chat.clear();
  EXPECT_TRUE(plugin_->OnChatCommand(".vrn"));
  const std::vector<std::string> chat = Chat();
  ASSERT_FALSE(chat.empty());
  EXPECT_EQ(chat.front(), "airports: EDDF | no token | EDDF_TWR | claimed runways: 0 | THL: claimed airports");
}

// The airport map was refused (401) five times in a row and waits 32 s; the
// service then refuses the token for a moment and accepts it again: the
// next pass reads the map, as a new token would, instead of waiting out the
// refusals' back-off.
TEST_F(RejectedTokenEndToEnd, TheSameTokenAcceptedAgainReadsTheMapsARefusalHeldBack) {
  Start();
  WaitTokenAccepted();
  const std::uint64_t refusedSeq = service_.lastSeq();
  service_.addFault({{"method", "GET"}, {"path", "/api/holds/EDDF"}, {"count", 5}, {"status", 401}});
  const auto mapReads = [&](std::uint64_t since) {
    std::vector<json> reads = service_.RequestsTo("GET", "/api/holds/EDDF", since);
    std::erase_if(reads, [](const json& r) { return r["status"] == 0; });
    return reads;
  };
  // Past the map's refresh, then past each back-off of 2, 4, 8 and 16 s.
  for (const std::int64_t move : {61, 3, 5, 9, 17}) {
    const std::size_t before = mapReads(refusedSeq).size();
    AdvanceClockForTest(move * kSecond);
    ASSERT_TRUE(WaitFor([&] { return mapReads(refusedSeq).size() > before; })) << service_.RequestTrail();
  }
  ASSERT_EQ(mapReads(refusedSeq).size(), 5u) << service_.RequestTrail();
  EXPECT_EQ(mapReads(refusedSeq).back()["status"], 401);

  // A passing refusal of the token, seen by the gate, then its probe
  // accepted.
  service_.tokens({{"token", "T1"}, {"state", "refused"}});
  ASSERT_TRUE(WaitFor([] { return Locked([] { return tokenAuth.authState == 2; }); })) << "not rejected";
  service_.tokens({{"token", "T1"}, {"state", "valid"}});
  RunPasses(1, 5);
  ASSERT_TRUE(WaitFor([] { return Locked([] { return tokenAuth.authState == 1; }); })) << "not accepted again";
  const std::uint64_t acceptedSeq = service_.lastSeq();
  WaitForPasses(2);
  const std::vector<json> reads = mapReads(acceptedSeq);
  ASSERT_FALSE(reads.empty()) << "the map waits out the refusals' back-off";
  EXPECT_EQ(reads.front()["status"], 304) << "the held map is current";
  EXPECT_EQ(reads.front()["headers"]["authorization"], "Bearer T1");
}

}  // namespace
