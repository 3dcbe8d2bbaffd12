// The browser sign-in end to end: the menu's "token" row starts a device
// link, the plug-in opens the service's page and shows the short code, the
// local service plays the page where the controller approves or refuses, and
// the token comes back by polling. Until the menu lands the tests raise the
// row's request the way the row does (RequestDeviceLink, CancelDeviceLink).
#include <functional>
#include <regex>

#include "service/device_label.h"
#include "service/device_link.h"
#include "service/light_flush.h"
#include "service_steps_fixture.h"

namespace {

using nlohmann::json;

const char* const kLinked = "device linked - the token is in. Remove it any time from your dashboard.";
const char* const kFailed = "device link failed or timed out - try Change token again, or use Paste a token instead";
const char* const kPrompt =
    "no token yet - opening Varnoke in your browser; sign in with VATSIM and approve, and the token comes back on "
    "its own";

class DeviceLinkEndToEnd : public ServiceStepsEndToEnd {
 protected:
  struct StartedLink {
    std::string shortCode;
    std::string url;
    std::uint64_t startSeq = 0;  // the start request's sequence number
  };

  // Clicks the "token" row and waits until the link runs; the page opened
  // is the one the start answered.
  StartedLink StartLink() {
    const std::size_t opened = browser_.Urls().size();
    const std::uint64_t since = service_.lastSeq();
    RequestDeviceLink();
    StartedLink link;
    EXPECT_TRUE(WaitFor([&] { return deviceLinkStartTick.load() != 0 && browser_.Urls().size() > opened; }))
        << "no link started";
    const std::vector<json> starts = service_.RequestsTo("POST", "/api/link/start", since);
    if (starts.size() != 1 || browser_.Urls().size() != opened + 1) {
      ADD_FAILURE() << "expected one start and one page";
      return link;
    }
    link.startSeq = starts[0]["seq"];
    link.url = browser_.Urls().back();
    std::smatch match;
    if (std::regex_search(link.url, match, std::regex("short=([A-Z0-9-]+)$"))) link.shortCode = match[1];
    return link;
  }

  // Moves the clock a poll period on and waits until the running link has
  // ended, one way or another.
  void PollUntilLinkEnds() {
    AdvanceClockForTest(2 * kSecond);
    ASSERT_TRUE(WaitFor(LinkEnded)) << "the link did not end";
  }

  // The link ended and said how: the start tick goes back to 0 first, then
  // the flag for the host timer is raised.
  static bool LinkEnded() {
    return deviceLinkStartTick.load() == 0 && (deviceLinked.load() || deviceLinkFailed.load());
  }

  // Wakes the light lane twice, each time until it has looked at its queues:
  // the second look began after this call.
  static void LetTheLightLaneLookAgain() {
    for (int look = 0; look < 2; ++look) {
      const std::uint64_t flushes = LightFlushesForTest();
      WakeLightSender();
      ASSERT_TRUE(WaitFor([&] { return LightFlushesForTest() > flushes; })) << "the light lane does not look";
    }
  }

  static std::string HeldToken() {
    std::lock_guard<std::mutex> lock(stateMutex);
    return authToken;
  }

  // The secrets the plug-in sent back while polling.
  std::vector<std::string> PolledSecrets() const {
    std::vector<std::string> secrets;
    for (const json& poll : service_.RequestsTo("POST", "/api/link/poll")) {
      secrets.push_back(json::parse(poll["body"].get<std::string>()).at("secret"));
    }
    return secrets;
  }
};

TEST_F(DeviceLinkEndToEnd, FromAnEmptyFolderTheApprovedLinkInstallsAndSavesTheToken) {
  StartAndWaitForFirstPass("");
  host_.chat.clear();
  const StartedLink link = StartLink();

  // The page is the service's, named with the short code to approve.
  EXPECT_EQ(link.url.rfind(siteUrl + "/link?short=", 0), 0u) << link.url;
  ASSERT_FALSE(link.shortCode.empty()) << link.url;
  const json start = service_.RequestsTo("POST", "/api/link/start").at(0);
  EXPECT_EQ(start["body"], (json{{"label", DeviceLabel()}}.dump()));
  EXPECT_EQ(start["headers"].count("authorization"), 0u);
  Tick();
  EXPECT_EQ(Chat(), (std::vector<std::string>{"browser sign-in started - approve the code " + link.shortCode +
                                              " on the page that opened in your browser"}));
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    EXPECT_EQ(deviceLinkShortCode, link.shortCode);
  }

  // Approved on the page: the token is in within two poll periods.
  service_.link({{"shortCode", link.shortCode}, {"verdict", "approve"}, {"token", "T-LINKED"}});
  const std::uint64_t approvedAt = service_.lastSeq();
  for (int period = 0; period < 2 && HeldToken().empty(); ++period) {
    const std::uint64_t since = service_.lastSeq();
    AdvanceClockForTest(2 * kSecond);
    ASSERT_TRUE(WaitForRequests("POST", "/api/link/poll", 1, since));
    WaitFor(LinkEnded);
  }
  EXPECT_EQ(HeldToken(), "T-LINKED");
  EXPECT_LE(Count("POST", "/api/link/poll", approvedAt), 2u);
  for (const json& poll : service_.RequestsTo("POST", "/api/link/poll")) {
    EXPECT_EQ(poll["headers"].count("authorization"), 0u);
  }

  // The next timer call saves it and says so, once.
  Tick(3);
  EXPECT_EQ(CountChat(kLinked), 1);
  EXPECT_EQ(ReadPluginFile("varnoke-token.txt"), "T-LINKED\r\n");
  struct stat info {};
  ASSERT_EQ(::stat(log_.folder().File("varnoke-token.txt").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  // The next passes carry it.
  const std::uint64_t since = service_.lastSeq();
  ASSERT_TRUE(WaitFor([&] {
    for (const json& request : service_.requests(since)) {
      if (request["headers"].value("authorization", "") == "Bearer T-LINKED") return true;
    }
    return false;
  })) << "no request carried the new token";

  // Neither the link's secret nor the token went to the log or the chat.
  const std::string said = LogAndChat();
  EXPECT_EQ(said.find("T-LINKED"), std::string::npos);
  for (const std::string& secret : PolledSecrets()) {
    ASSERT_FALSE(secret.empty());
    EXPECT_EQ(said.find(secret), std::string::npos);
  }
}

TEST_F(DeviceLinkEndToEnd, RefusedAndExpiredLinksSayItOnceAndLeaveNoToken) {
  StartAndWaitForFirstPass("");
  struct Case {
    const char* name;
    const char* verdict;     // the service's answer, or
    std::int64_t lateBySec;  // the link left unanswered this long
  } cases[] = {{"refused", "refuse", 0}, {"expired at the service", "expire", 0}, {"timed out", nullptr, 601}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host_.chat.clear();
    const StartedLink link = StartLink();
    if (c.verdict) {
      service_.link({{"shortCode", link.shortCode}, {"verdict", c.verdict}});
      PollUntilLinkEnds();
    } else {
      AdvanceClockForTest(c.lateBySec * kSecond);
      ASSERT_TRUE(WaitFor(LinkEnded));
    }
    Tick(3);
    EXPECT_EQ(CountChat(kFailed), 1);
    EXPECT_EQ(CountChat(kLinked), 0);
    EXPECT_EQ(HeldToken(), "");
    EXPECT_EQ(ReadPluginFile("varnoke-token.txt"), "");
  }
}

// A switch that waits for a token asks for the sign-in once. When the
// browser sign-in ends without a token (refused, cancelled, or its start
// failed), the switch still waiting asks no more, however often the light
// lane looks at it; the next switch asks once. The switches that waited keep
// their 8 s and are then reverted, saying that no token is set.
TEST_F(DeviceLinkEndToEnd, ASwitchAsksForTheSignInOnceAndOnlyANewSwitchAsksAgain) {
  StartAndWaitForFirstPass("");
  host_.chat.clear();
  int prompts = 0;
  // A switch by the controller, then the timer until the prompt shows and a
  // start of the sign-in is posted.
  auto switchUntilPrompted = [&](const std::string& bar) {
    const std::uint64_t since = service_.lastSeq();
    SwitchBar(bar);
    EXPECT_TRUE(WaitFor([&] {
      Tick();
      return CountChat(kPrompt) == prompts + 1;
    })) << "no prompt for " << bar;
    ++prompts;
    EXPECT_TRUE(WaitForRequests("POST", "/api/link/start", 1, since)) << "the prompt started no link";
    return since;
  };

  struct Case {
    const char* name;
    const char* bar;
    bool startFails;
    std::function<void()> end;  // ends the running link
    bool told;                  // the failure is told in the chat
  } cases[] = {
      {"refused", "B1", false,
       [this] {
         ASSERT_TRUE(WaitFor([] { return Locked([] { return !deviceLinkShortCode.empty(); }); }));
         service_.link({{"shortCode", Locked([] { return deviceLinkShortCode; })}, {"verdict", "refuse"}});
         PollUntilLinkEnds();
       },
       true},
      {"cancelled", "B2", false,
       [] {
         ASSERT_TRUE(WaitFor([] { return deviceLinkStartTick.load() != 0; })) << "no link runs";
         CancelDeviceLink();
       },
       false},
      {"its start failed", "B3", true, [] {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.startFails) {
      service_.addFault({{"method", "POST"}, {"path", "/api/link/start"}, {"count", 1}, {"status", 503}});
    }
    const int failedBefore = CountChat(kFailed);
    const std::uint64_t since = switchUntilPrompted(c.bar);
    c.end();
    if (c.told) {
      ASSERT_TRUE(WaitFor([&] {
        Tick();
        return CountChat(kFailed) > failedBefore;
      })) << "the failure is not told";
    }
    EXPECT_EQ(deviceLinkStartTick.load(), 0u);
    // The lane keeps the switch and looks at it again; the timer after it.
    LetTheLightLaneLookAgain();
    Tick(2);
    EXPECT_EQ(CountChat(kPrompt), prompts) << "the waiting switch asked again";
    EXPECT_EQ(Count("POST", "/api/link/start", since), 1u);
    EXPECT_EQ(CountChat(kFailed), failedBefore + (c.told ? 1 : 0));
    EXPECT_TRUE(HasPending(c.bar)) << "the switch no longer waits";
    EXPECT_EQ(Pending(c.bar).sendFailure, kSendFailureNoToken) << "its revert will not say why";
  }

  // Past their 8 s the switches go back as never sent for want of a token
  // (what the chat then says is the unsent-commands report's); a new one
  // asks again, once.
  AdvanceClockForTest(9 * kSecond);
  Tick();
  for (const char* bar : {"B1", "B2", "B3"}) EXPECT_FALSE(HasPending(bar)) << bar;
  const std::uint64_t since = switchUntilPrompted("B1");
  LetTheLightLaneLookAgain();
  Tick(2);
  EXPECT_EQ(CountChat(kPrompt), prompts);
  EXPECT_EQ(Count("POST", "/api/link/start", since), 1u);
  EXPECT_EQ(HeldToken(), "");
}

// A claim click without a token asks for the sign-in too: the claim is not
// sent, and the prompt comes once.
TEST_F(DeviceLinkEndToEnd, AClaimClickWithoutATokenPromptsOnce) {
  StartAndWaitForFirstPass("");
  host_.chat.clear();
  const std::uint64_t since = service_.lastSeq();
  Locked([] {
    // As the menu's claim toggle queues it.
    const std::string kindKey = MakeCompositeKey(k25C, "bar");
    barClaimIntents[k25C] = true;
    claimOutbox.push_back({"claim", "EDDF", "25C", "bar", true, ++claimRequestSeq[kindKey]});
    return 0;
  });
  ASSERT_TRUE(WaitFor([&] {
    Tick();
    return CountChat(kPrompt) == 1;
  })) << "no prompt";
  ASSERT_TRUE(WaitForRequests("POST", "/api/link/start", 1, since));
  AdvanceAndWaitForWholePass(15);
  Tick(2);
  EXPECT_EQ(CountChat(kPrompt), 1);
  EXPECT_EQ(Count("POST", "/api/claims", since), 0u);
  EXPECT_TRUE(Locked([] { return claimOutbox.empty(); }));
}

TEST_F(DeviceLinkEndToEnd, ACancelledLinkIsPolledNoMore) {
  StartAndWaitForFirstPass("");
  StartLink();
  AdvanceClockForTest(2 * kSecond);
  ASSERT_TRUE(WaitForRequests("POST", "/api/link/poll", 1, 0));
  CancelDeviceLink();
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    EXPECT_TRUE(deviceLinkCode.empty() && deviceLinkSecret.empty() && deviceLinkShortCode.empty());
  }
  // Two whole passes later, with the poll period long past, no poll since
  // the first of them.
  AdvanceAndWaitForWholePass(15);
  const std::uint64_t afterCancel = service_.RequestsTo("GET", "/api/varnoke-active").back()["seq"];
  AdvanceAndWaitForWholePass(15);
  EXPECT_EQ(Count("POST", "/api/link/poll", afterCancel), 0u);
  Tick(2);
  EXPECT_EQ(CountChat(kFailed), 0);
  EXPECT_EQ(HeldToken(), "");
}

TEST_F(DeviceLinkEndToEnd, AnApprovalThatArrivesAfterACancelInstallsNothing) {
  StartAndWaitForFirstPass("");
  // The first poll's answer is held back while the controller approves and
  // then cancels; it arrives with the token after the cancel.
  service_.addFault({{"method", "POST"}, {"path", "/api/link/poll"}, {"count", 1}, {"delayMs", 120000}});
  const StartedLink link = StartLink();
  ASSERT_TRUE(WaitForRequests("POST", "/api/link/poll", 1, 0));
  service_.link({{"shortCode", link.shortCode}, {"verdict", "approve"}, {"token", "T-LATE"}});
  CancelDeviceLink();
  service_.releaseDelays();
  // The held answer handed the token over ...
  ASSERT_TRUE(WaitFor([&] { return service_.state().at("links").at(0).at("verdict") == "delivered"; }));
  // ... and a whole pass later it is still not installed.
  AdvanceAndWaitForWholePass(15);
  Tick(2);
  EXPECT_EQ(HeldToken(), "");
  EXPECT_EQ(CountChat(kLinked), 0);
  EXPECT_EQ(CountChat(kFailed), 0);
  EXPECT_EQ(ReadPluginFile("varnoke-token.txt"), "");
}

TEST_F(DeviceLinkEndToEnd, ALinkedTokenIsCheckedLikeAPastedOne) {
  StartAndWaitForFirstPass("T1");
  struct Case {
    const char* sent;
    const char* held;  // the token in force afterwards
    bool linked;
  } cases[] = {
      {"   ", "T1", false},
      {"two words", "T1", false},
      {"t\xC3\xB6ken", "T1", false},
      {"T\x01X", "T1", false},
      {"  T2\t", "T2", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sent);
    host_.chat.clear();
    const StartedLink link = StartLink();
    // With a token set ("Change token") the link still goes without one.
    EXPECT_EQ(service_.RequestsTo("POST", "/api/link/start").back()["headers"].count("authorization"), 0u);
    service_.link({{"shortCode", link.shortCode}, {"verdict", "approve"}, {"token", c.sent}});
    PollUntilLinkEnds();
    Tick(3);
    EXPECT_EQ(HeldToken(), c.held);
    EXPECT_EQ(CountChat(kLinked), c.linked ? 1 : 0);
    EXPECT_EQ(CountChat(kFailed), c.linked ? 0 : 1);
    EXPECT_EQ(ReadPluginFile("varnoke-token.txt"), std::string(c.held) + "\r\n");
  }
  EXPECT_EQ(LogLines("device link: the service sent a token that cannot be used").size(), 4u);
}

}  // namespace
