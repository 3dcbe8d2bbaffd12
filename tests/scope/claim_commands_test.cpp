// The claims list's boxes, the LVP rows, the sign-in and panel rows and the
// service's own rows as the controller clicks them: claims and releases
// queued for the service with the refusals' texts, claims at inactive
// airports released, LVP switched for one airport or offered per airport in
// the LVP panel, the flags the sign-in and the lighting panel act on, and
// only the service's own pages opened.
#include <mutex>
#include <string>

#include "menu_fixture.h"
#include "state/airport_store.h"

namespace {

using ClaimCommands = MenuTest;

// The fields are split by the byte 0x1F. Each literal ends right after the escape because \x takes
// every hex digit that follows: written in one piece, "\x1FEDDF" would read E, D, D and F as part
// of the number, and the 2, 5 and C of the runway would go the same way.
const std::string kBar25C = "bar\x1F" "EDDF\x1F" "25C";

// Takes stateMutex itself, so call it without holding the lock; a std::mutex can't be locked twice
// by one thread.
void BeEligible(bool eligible = true) {
  std::lock_guard<std::mutex> lock(stateMutex);
  controllerEligible = eligible;
}

// Hands back a copy, so a test can walk the requests without holding the lock.
std::deque<ClaimRequest> Outbox() {
  return Locked([] { return claimOutbox; });
}

TEST_F(ClaimCommands, ABoxClaimsAndASecondClickReleasesWithConsecutiveNumbers) {
  BeEligible();
  Command(kBar25C);
  {
    // The block ends the lock before the next command; no command in these tests is sent with
    // stateMutex held.
    std::lock_guard<std::mutex> lock(stateMutex);
    EXPECT_TRUE(barClaims.at(k25C));
    EXPECT_TRUE(barClaimIntents.at(k25C));
    EXPECT_TRUE(airportStates.claimPins.at(MakePinKey("bar", "EDDF", "25C")).wanted);
  }
  Command(kBar25C);
  const std::deque<ClaimRequest> sent = Outbox();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].op, "claim");
  EXPECT_EQ(sent[1].op, "release");
  for (const ClaimRequest& request : sent) {
    EXPECT_EQ(request.icao, "EDDF");
    EXPECT_EQ(request.runway, "25C");
    EXPECT_EQ(request.kind, "bar");
    EXPECT_TRUE(request.manual);
  }
  // The release takes the very next number: nothing else may use one up between the two clicks.
  EXPECT_EQ(sent[0].seq + 1, sent[1].seq);
  std::lock_guard<std::mutex> lock(stateMutex);
  ASSERT_EQ(barClaims.count(k25C), 1u) << "a released bar claim keeps its key";
  EXPECT_FALSE(barClaims.at(k25C));
  // After a release the three records differ: the claim stays as false, the intent is erased and
  // the pin stays with wanted false. A key in barClaims alone therefore doesn't mean that the bar
  // is held.
  EXPECT_EQ(barClaimIntents.count(k25C), 0u);
  EXPECT_FALSE(airportStates.claimPins.at(MakePinKey("bar", "EDDF", "25C")).wanted);
  EXPECT_EQ(Refreshes(), 2);
}

TEST_F(ClaimCommands, ThlAndRelClaimsComeAndGoAndAskForTheRunwaysAgain) {
  BeEligible();
  // A pending retry is put in first, otherwise the count of 0 below would hold without the click
  // having removed anything.
  autoReclaimKeys[MakeCompositeKey(k25C, "thl")] = ReclaimRetry{};
  Command("thl\x1F" "EDDF\x1F" "25C");
  Command("rel\x1F" "EDDF\x1F" "25C");
  EXPECT_TRUE(ownershipChanged.load());
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    EXPECT_TRUE(thlClaims.at(k25C));
    EXPECT_TRUE(relClaims.at(k25C));
    EXPECT_EQ(autoReclaimKeys.count(MakeCompositeKey(k25C, "thl")), 0u) << "a manual click ends the re-claim";
  }
  Command("thl\x1F" "EDDF\x1F" "25C");
  std::lock_guard<std::mutex> lock(stateMutex);
  EXPECT_EQ(thlClaims.count(k25C), 0u) << "a released THL claim leaves no key";
  // The outbox now holds three requests, THL claim, REL claim and THL release, so the last one
  // belongs to the third click.
  EXPECT_EQ(claimOutbox.back().op, "release");
  EXPECT_EQ(claimOutbox.back().kind, "thl");
}

TEST_F(ClaimCommands, RefusalsAreToldAndChangeNothing) {
  // The rows also fix the order of the checks. Not eligible and revoked together still gives "Not
  // connected", eligible and revoked gives the token text, and the other holder is named only when
  // both checks pass.
  const struct {
    const char* command;
    bool eligible;
    bool revoked;
    const char* text;
  } cases[] = {
      {"bar", false, false, "Cannot claim runway. Not connected to VATSIM."},
      {"thl", false, false, "Cannot claim THL. Not connected to VATSIM."},
      {"rel", false, true, "Cannot claim REL. Not connected to VATSIM."},
      {"bar", true, true, "Cannot claim runway. The server rejected your token - use Change token in the Varnoke menu."},
      {"thl", true, true, "Cannot claim THL. The server rejected your token - use Change token in the Varnoke menu."},
      {"bar", true, false, "Runway 25C claimed by EDDF_N_TWR."},
      {"thl", true, false, "THL 25C held by EDDF_N_TWR."},
      {"rel", true, false, "REL 25C held by EDDF_N_TWR."},
  };
  for (const auto& c : cases) {
    {
      std::lock_guard<std::mutex> lock(stateMutex);
      controllerEligible = c.eligible;
      tokenAuth.claimsRevoked = c.revoked;
      // The other controller holds all three kinds in every case, so the first five rows show that
      // the earlier refusals win over the holder's.
      barClaimOwners[k25C] = thlClaimOwners[k25C] = relClaimOwners[k25C] = "EDDF_N_TWR";
      // Emptied for each case, so that a text left by the case before can't pass for this one.
      generalNotice = {};
    }
    Command(std::string(c.command) + "\x1F" "EDDF\x1F" "25C");
    std::lock_guard<std::mutex> lock(stateMutex);
    EXPECT_EQ(generalNotice.text, c.text);
    EXPECT_FALSE(generalNotice.quiet);
    // Neither the outbox nor the claims are reset between cases; a request that slipped out in one
    // case fails the later ones too.
    EXPECT_TRUE(claimOutbox.empty()) << c.text;
    EXPECT_TRUE(barClaims.empty() && thlClaims.empty() && relClaims.empty()) << c.text;
    EXPECT_TRUE(airportStates.claimPins.empty()) << c.text;
  }
  // A refusal asks for a refresh as well, one per click, so that its notice gets drawn.
  EXPECT_EQ(Refreshes(), static_cast<int>(std::size(cases)));
}

TEST_F(ClaimCommands, AnyNumberOfControllersMayHoldTheApronBars) {
  BeEligible();
  // The owners are one string, separated by a comma. A single other owner is enough to refuse
  // runway 25C above, but two don't refuse the apron.
  Locked([] { return barClaimOwners[MakeCompositeKey("EDDF", "APRON")] = "EDDF_N_TWR,EDDF_S_TWR"; });
  Command("bar\x1F" "EDDF\x1F" "APRON");
  EXPECT_EQ(Outbox().size(), 1u);
  EXPECT_TRUE(Locked([] { return generalNotice.text.empty(); }));
}

TEST_F(ClaimCommands, AClaimAtAnInactiveAirportIsReleasedAndForgotten) {
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    activeAirports = {"EDDF"};
    // Two rows that differ only in their kind: the release has to match airport, runway and kind,
    // or the bar's row would go with the THL's.
    claimList = {{"EDDM", "08L", "thl", "EDDF_TWR"}, {"EDDM", "08L", "bar", "EDDF_TWR"}};
    thlClaims[MakeCompositeKey("EDDM", "08L")] = true;
    thlClaimIntents[MakeCompositeKey("EDDM", "08L")] = true;
  }
  // No eligibility is needed to give a claim up.
  Command("offrel\x1F" "EDDM\x1F" "08L\x1F" "thl");
  std::lock_guard<std::mutex> lock(stateMutex);
  EXPECT_EQ(thlClaims.count(MakeCompositeKey("EDDM", "08L")), 0u);
  EXPECT_EQ(thlClaimIntents.count(MakeCompositeKey("EDDM", "08L")), 0u);
  ASSERT_EQ(claimList.size(), 1u);
  EXPECT_EQ(claimList[0].kind, "bar");
  ASSERT_EQ(claimOutbox.size(), 1u);
  EXPECT_EQ(claimOutbox[0].op, "release");
  EXPECT_EQ(claimOutbox[0].kind, "thl");
  EXPECT_EQ(log_.Lines("release"), (std::vector<std::string>{"release (not-active airport): EDDM/08L (thl)"}));
}

TEST_F(ClaimCommands, AnAirportsRowsShowAndHide) {
  Command("ap\x1F" "EDDF");
  EXPECT_EQ(expandedClaimAirports, (std::set<std::string>{"EDDF"}));
  Command("ap\x1F" "EDDF");
  EXPECT_TRUE(expandedClaimAirports.empty());
}

TEST_F(ClaimCommands, LvpForOneAirportSwitchesItAndForSeveralOpensThePanel) {
  menuOpen = true;
  Command("lvp");
  EXPECT_EQ(Refreshes(), 0) << "without claims the row does nothing";
  EXPECT_FALSE(lvpPanelOpen);

  // Set directly rather than by a click, so that the refreshes counted at the end come from the
  // LVP rows alone.
  Locked([] { return barClaims[k25C] = true; });
  Command("lvp");
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    ASSERT_EQ(lvpState.lvpStates.count("EDDF"), 1u);
    EXPECT_TRUE(lvpState.lvpStates.at("EDDF").on);
    EXPECT_TRUE(lvpChanged.load());
  }
  EXPECT_TRUE(menuOpen);
  EXPECT_FALSE(lvpPanelOpen);

  // The second airport with a claim changes what the same row does: it now opens the panel and
  // closes the menu instead of switching LVP.
  Locked([] { return barClaims[MakeCompositeKey("EDDM", "08L")] = true; });
  Command("lvp");
  EXPECT_TRUE(lvpPanelOpen);
  EXPECT_FALSE(menuOpen);
  Command("lvpap\x1F" "EDDM");
  EXPECT_TRUE(Locked([] { return lvpState.lvpStates.at("EDDM").on; }));
  Command("lvpclose");
  EXPECT_FALSE(lvpPanelOpen);
  // The switch for EDDF, the opened panel, the switch for EDDM and the closed panel; the first
  // click, without claims, adds none.
  EXPECT_EQ(Refreshes(), 4);
}

TEST_F(ClaimCommands, SignInAndLightingPanelRowsRaiseTheirFlags) {
  // Raised beforehand, so that the false below shows that a new sign-in clears the earlier
  // failure.
  deviceLinkFailed.store(true);
  Command("token");
  EXPECT_FALSE(deviceLinkFailed.load());
  EXPECT_TRUE(deviceLinkRequested.load());

  deviceLinkStartTick.store(12345);
  Locked([] {
    deviceLinkCode = "c";
    deviceLinkSecret = "s";
    return deviceLinkShortCode = "AB-12";
  });
  Command("linkcancel");
  EXPECT_EQ(deviceLinkStartTick.load(), 0u);
  Locked([] {
    // EXPECT, not ASSERT: a failing ASSERT returns without a value, which doesn't compile in a
    // lambda that returns int.
    EXPECT_TRUE(deviceLinkCode.empty() && deviceLinkSecret.empty() && deviceLinkShortCode.empty());
    return 0;
  });

  Command("lightpanel");
  EXPECT_TRUE(panelPairRequested.load());
  EXPECT_TRUE(groundExportRequested.load());
  EXPECT_EQ(Refreshes(), 3);
}

TEST_F(ClaimCommands, OnlyPagesOfTheServicesSiteAreOpened) {
  const std::string page = siteUrl + "/atc/briefing?x=1";
  Command("srvmenu\x1F" + page);
  // A plain prefix comparison would let the second address through. The third swaps the scheme by
  // cutting five characters, the length of "https", off siteUrl and putting "http" in front.
  const std::string refused[] = {
      siteUrl,                                  // not a page of the site
      siteUrl + ".evil.example/x",              // another host that starts the same
      "http" + siteUrl.substr(5) + "/x",        // another scheme
      "https://elsewhere.example/",             // another site
      siteUrl + "/a\x1F" "b",                   // separator bytes inside
      siteUrl + "/a\nb",                        // a line break inside
      "",                                       // a row without an address
  };
  for (const std::string& address : refused) Command("srvmenu\x1F" + address);
  // Comparing the whole list shows both that the good page was opened exactly once and that none
  // of the refused addresses was.
  EXPECT_EQ(browser_.opened, (std::vector<std::string>{page}));
}

}  // namespace
