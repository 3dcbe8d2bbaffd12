// A token the service rejects, end to end: the reads that need it stop until
// a new token is set, the reads without one go on, the chat does not call
// the answering service lost, and a new token reads the airport maps at once.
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

}  // namespace
