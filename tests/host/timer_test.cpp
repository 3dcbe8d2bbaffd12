// The host timer pump through a plug-in on a fake host: what the controller
// sees in the chat, what reaches the product log, and what the pump leaves in
// the shared state for the workers.
#include <gtest/gtest.h>

#include "ftg/session/upkeep.h"
#include "platform/sys/clock.h"
#include "scope/blink.h"
#include "scope/lead_on_windows.h"
#include "state/keys.h"
#include "state/light_commands.h"
#include "state/traffic.h"
#include "timer_fixture.h"
#include "util/log.h"

namespace {

using Bools = std::vector<bool>;

// ---------------------------------------------------------------- first call and airports

TEST_F(TimerTest, FirstCallWithoutTokenGivesTheTokenHintOnce) {
  // Several calls but one expected message: the greeting belongs to the first call and is not
  // repeated by the later ones.
  Tick(3);
  ASSERT_EQ(host_.chat.size(), 1u);
  EXPECT_EQ(host_.chat[0].text, "loaded - click the Varnoke button to set your token");
  EXPECT_EQ(host_.chat[0].handler, "Varnoke");
  EXPECT_EQ(FlagsOf(host_.chat[0]), (Bools{true, true, false, false, false}));
}

TEST_F(TimerTest, FirstCallWithTokenSaysLoaded) {
  // The token is put both in the file and in the shared state, so it is there whichever of the two
  // the first call goes by. The file ends in CR LF.
  WriteFileOrDie(log_.folder().File("varnoke-token.txt"), "T1\r\n");
  Locked([] { return authToken = "T1"; });
  Tick();
  ASSERT_EQ(Chat(), (std::vector<std::string>{"loaded."}));
  EXPECT_EQ(FlagsOf(host_.chat[0]), (Bools{false, false, false, false, false}));
}

TEST_F(TimerTest, FirstCallWithABrokenSettingsFileSaysLoadedOnly) {
  // Replaces the fixture's valid file with JSON cut off in the middle of a value. No token is set
  // either, so the loop below checks that the token hint is held back when the settings cannot be
  // read.
  WriteFileOrDie(log_.folder().File("settings.json"), "{\"log\": tru");
  Tick();
  // Looks at the last line only, which leaves room for other messages before "loaded.".
  EXPECT_EQ(Chat().back(), "loaded.");
  for (const std::string& text : Chat()) EXPECT_NE(text, "loaded - click the Varnoke button to set your token");
}

TEST_F(TimerTest, RunwaySetupChangeAnnouncesAChangedAirportList) {
  FakeAirport eddf{"EDDF", 50.0333, 8.5706};
  FakeAirport eddm{"EDDM", 48.3538, 11.7861};
  host_.airports = {eddf, eddm};
  plugin_->OnRunwaySetupChanged();
  EXPECT_TRUE(Chat().empty());  // nothing active, nothing changed

  // One airport is active for departures and the other for arrivals; either kind is enough to be
  // listed.
  host_.airports[0].activeDep = true;
  host_.airports[1].activeArr = true;
  plugin_->OnRunwaySetupChanged();
  ASSERT_EQ(Chat(), (std::vector<std::string>{"active airports: EDDF,EDDM"}));
  EXPECT_EQ(FlagsOf(host_.chat[0]), (Bools{true, true, false, false, false}));
  // exchange takes the flag as a consumer would. Without clearing it here, the check after the
  // next call could not tell a new change from this one.
  EXPECT_TRUE(airportsChanged.exchange(false));

  plugin_->OnRunwaySetupChanged();
  EXPECT_EQ(Chat().size(), 1u);
  EXPECT_FALSE(airportsChanged.load());

  host_.airports[0].activeDep = false;
  host_.airports[1].activeArr = false;
  plugin_->OnRunwaySetupChanged();
  EXPECT_EQ(Chat().back(), "active airports: (none)");
  // Two log lines for four calls: the calls that found the list unchanged wrote nothing.
  EXPECT_EQ(LogLines("active airports: "),
            (std::vector<std::string>{"active airports: EDDF,EDDM", "active airports: (none)"}));
}

TEST_F(TimerTest, AirportsAreReadAtLoadAndOnEveryFifthCall) {
  host_.airports = {FakeAirport{"EDDF", 50.0, 8.5, true, true, false}};
  Tick();  // call 1 loads
  EXPECT_EQ(Locked([] { return activeAirports; }), (std::vector<std::string>{"EDDF"}));
  // The airport was active for departures alone, so clearing this one flag makes it inactive. The
  // pump keeps the old list until it reads the airports again on call 5.
  host_.airports[0].activeDep = false;
  Tick(3);  // calls 2-4
  EXPECT_EQ(Locked([] { return activeAirports.size(); }), 1u);
  Tick();  // call 5
  EXPECT_TRUE(Locked([] { return activeAirports.empty(); }));
}

TEST_F(TimerTest, TrafficDocumentIsBuiltForTheService) {
  host_.airports = {FakeAirport{"EDDF", 50.0333, 8.5706, true, true, false}};
  FakeTarget dlh;
  dlh.callsign = "DLH1";
  dlh.lat = 50.03341;
  dlh.lon = 8.57062;
  host_.targets = {dlh};
  Tick();  // the first call loads the airports after the document step
  // The document is built at intervals, and the first call reached that step before it had any
  // airports. Moving the clock a full period makes the next document due, now with EDDF to assign
  // the flight to.
  AdvanceClockForTest(kTrafficPeriodNs);
  Tick();
  // The comparison is on the exact text, so it also fixes the order of the keys, the five decimals
  // of the coordinates and the zeros for values the fake target leaves unset.
  EXPECT_EQ(Locked([] { return trafficJson; }),
            R"([{"age":0,"alt":0,"ap":"EDDF","cs":"DLH1","gs":0,"hdg":0,"lat":50.03341,"lon":8.57062}])");
}

// ---------------------------------------------------------------- connection and eligibility

TEST_F(TimerTest, LosingTheConnectionReleasesAllClaimsOnce) {
  BeEligible();
  Load();
  EXPECT_TRUE(Locked([] { return controllerEligible; }));
  EXPECT_EQ(Locked([] { return controllerCallsign; }), "EDDF_TWR");
  EXPECT_EQ(Locked([] { return controllerFacility; }), 4);
  // Fills the tables that a disconnect has to clear. The eligibility and the callsign were already
  // set by the pump itself during Load.
  Locked([] {
    barClaims[MakeCompositeKey("EDDF", "25C")] = true;
    barClaimIntents[MakeCompositeKey("EDDF", "25C")] = true;
    claimList.push_back({"EDDF", "25C", "bar", "EDDF_TWR"});
    autoRelightDue[MakeCompositeKey("EDDF", "B1")] = 0;
    return 0;
  });

  host_.connectionType = RevaDiridPlugIn::CONNECTION_TYPE_NO;
  Tick();
  // The fixture has ended the worker, so the test takes the request in its place. Once it is back
  // at 0, a second release raised by the following calls would show up.
  EXPECT_EQ(releaseAllRequest.exchange(0), 1);  // the worker takes the request
  Tick(3);
  EXPECT_EQ(releaseAllRequest.load(), 0);  // and it is not raised again

  // Five calls give two lines, as the connection type is logged when it changes and not on each
  // call.
  EXPECT_EQ(LogLines("connection type"),
            (std::vector<std::string>{
                "connection type = DIRECT (1) - eligible to claim / drive bars",
                "connection type = none (0) - NOT eligible (needs a DIRECT or proxy VATSIM connection)"}));
  EXPECT_EQ(LogLines("disconnected"),
            (std::vector<std::string>{"disconnected from VATSIM -> released all claims; bars no longer controllable"}));
  Locked([] {
    EXPECT_FALSE(controllerEligible);
    EXPECT_EQ(controllerCallsign, "");
    EXPECT_EQ(controllerFacility, 0);
    // The claim's key stays in the table with the value false, and at() would throw if it had been
    // erased. Intents, the claim list and due re-lights are emptied outright.
    EXPECT_FALSE(barClaims.at(MakeCompositeKey("EDDF", "25C")));
    EXPECT_TRUE(barClaimIntents.empty());
    EXPECT_TRUE(claimList.empty());
    EXPECT_TRUE(autoRelightDue.empty());
    return 0;
  });
  EXPECT_TRUE(Chat().empty());
}

TEST_F(TimerTest, EligibilityNeedsADirectOrProxyControllerConnection) {
  // Only types 1 and 2 can be eligible, and then only with a controller login: the two rows of
  // type 2 differ in isController alone.
  struct Case {
    int type;
    bool isController;
    bool eligible;
    const char* name;
  } cases[] = {{1, true, true, "DIRECT"},          {2, true, true, "VIA_PROXY"},
               {2, false, false, "VIA_PROXY"},     {3, true, false, "SIMULATOR_SERVER"},
               {6, true, false, "SWEATBOX"},       {9, true, false, "unknown"}};
  BeEligible();
  Load();
  for (const Case& c : cases) {
    host_.connectionType = c.type;
    host_.isController = c.isController;
    Tick();
    EXPECT_EQ(Locked([] { return controllerEligible; }), c.eligible) << c.type;
    // rfind with position 0 can match only at the start, which makes it a prefix test. back()
    // picks the newest connection line, as the log grows over the cases.
    EXPECT_EQ(LogLines("connection type").back().rfind(std::string("connection type = ") + c.name, 0), 0u);
  }
  // The last case left isController true and the type is set back to DIRECT, so the missing
  // controller is the one thing that can deny eligibility here.
  host_.hasController = false;
  host_.connectionType = 1;
  Tick();
  EXPECT_FALSE(Locked([] { return controllerEligible; }));
}

TEST_F(TimerTest, OwnCallsignIsTrimmed) {
  BeEligible("  EDDF_N_TWR ");
  Load();
  EXPECT_EQ(Locked([] { return myCallsign; }), "EDDF_N_TWR");
  // Without a controller the stored callsign is emptied; a stale one would go on matching claims
  // as our own.
  host_.hasController = false;
  Tick();
  EXPECT_EQ(Locked([] { return myCallsign; }), "");
}

// ---------------------------------------------------------------- reverts

class RevertTest : public TimerTest {
 protected:
  void SetUpBars() {
    Locked([] {
      // All three bars start lit, so a pending OFF has a state to go back to. Only B1 gets a name:
      // messages then show "Alpha 1" for it and the plain id for the others.
      barTable = {MakeBar("EDDF", "B1", {"25C"}, true), MakeBar("EDDF", "B2", {"25C"}, true),
                  MakeBar("EDDM", "B7", {"26L"}, true)};
      barTable[0].name = "Alpha 1";
      return 0;
    });
  }
};

TEST_F(RevertTest, AnUnacknowledgedClearRevertsWithChatAndLog) {
  Load();
  SetUpBars();
  CVrnScreen* screen = OpenScreen();
  (void)screen;
  // The bar is switched in the table first and the command queued after it, as a revert must undo
  // both. The recorded queue time is handed out so that the test can aim at the exact timeout
  // later.
  const std::int64_t queuedAt = Locked([] {
    barTable[0].on = false;
    QueueBarCommand("EDDF", "B1", false, 11, {});
    // A minute ahead, far beyond the revert, so the entry is gone at the end because the revert
    // removed it and not because it fell due.
    autoRelightDue[MakeCompositeKey("EDDF", "B1")] = SteadyNanoseconds() + 60'000'000'000;
    return pendingBarCommands.at(MakeCompositeKey("EDDF", "B1")).time;
  });
  // Half way: still live (real time beside the move is far from the rest).
  AdvanceClockForTest(4'000'000'000);
  Tick();
  EXPECT_TRUE(Chat().empty());
  const int refreshes = host_.refreshRequests;
  // Lands 0.1 s past the timeout however much real time has gone by. If 4.002 s have passed since
  // queueing and the timeout is 8 s, the clock moves by 4.098 s.
  AdvanceClockForTest(queuedAt + kCommandAckTimeoutNs + 100'000'000 - SteadyNanoseconds());
  Tick();
  ASSERT_EQ(Chat(), (std::vector<std::string>{"Alpha 1 @ EDDF: not applied - server unreachable"}));
  EXPECT_EQ(FlagsOf(host_.chat[0]), (Bools{true, true, false, true, false}));
  EXPECT_EQ(LogLines("status "),
            (std::vector<std::string>{"status EDDF/B1(Alpha 1) -> OFF not acknowledged in 8 s, reverted"}));
  // Compared with "greater than", as the test cares that the screen is redrawn after a revert and
  // not how often.
  EXPECT_GT(host_.refreshRequests, refreshes);
  // The bar is lit again and nothing of the clear remains: no command left to send, no re-light
  // for a bar that is already on, and no record of a recent clear.
  Locked([] {
    EXPECT_TRUE(barTable[0].on);
    EXPECT_TRUE(lightCommandOutbox.empty());
    EXPECT_TRUE(autoRelightDue.empty());
    EXPECT_TRUE(recentBarClears.empty());
    return 0;
  });
}

TEST_F(RevertTest, ALinkedPairLogsBothAndReportsOnlyTheSwitchedBar) {
  Load();
  SetUpBars();
  Locked([] {
    barTable[0].on = false;
    QueueBarCommand("EDDF", "B1", false, 12, {"B2"});
    // B2 is marked with the same number, 12, as the command that names it as partner, so both
    // belong to one switch. When it times out each gets a log line, but the chat names only the
    // bar that was switched.
    MarkBarChangePending(barTable[1], false, true, 12);
    barTable[2].on = false;
    QueueBarCommand("EDDM", "B7", false, 13, {});
    return 0;
  });
  AdvanceClockForTest(kCommandAckTimeoutNs + 1);
  Tick();
  EXPECT_EQ(Chat(), (std::vector<std::string>{"Alpha 1 @ EDDF: not applied - server unreachable",
                                             "B7 @ EDDM: not applied - server unreachable"}));
  EXPECT_EQ(LogLines("status "),
            (std::vector<std::string>{"status EDDF/B1(Alpha 1) -> OFF not acknowledged in 8 s, reverted",
                                      "status EDDF/B2 -> OFF not acknowledged in 8 s, reverted (linked partner)",
                                      "status EDDM/B7 -> OFF not acknowledged in 8 s, reverted"}));
}

TEST_F(RevertTest, GoneBarsAndIhpsAreLoggedButNotReported) {
  Load();
  Locked([] {
    // SetUpBars is not called, so no bar of this name is in the table. The expired command is
    // still removed and logged, but there is no bar to report to the controller.
    QueueBarCommand("EDDF", "GONE", true, 0, {});
    LightCommand ihp;
    ihp.airport = "EDDF";
    ihp.name = "IHP-B1";
    ihp.isIhp = true;
    ihp.ihpSequence = 3;
    lightCommandOutbox.push_back(ihp);
    // The pending entry is keyed by the bar, B1, while the command is called IHP-B1. The sequence
    // 3 appears in both, and both must be gone after the timeout.
    pendingIhpCommands[MakeCompositeKey("EDDF", "B1")] = {1, 3, SteadyNanoseconds()};
    return 0;
  });
  AdvanceClockForTest(kCommandAckTimeoutNs + 1);
  Tick();
  EXPECT_TRUE(Chat().empty());
  EXPECT_EQ(LogLines("status "),
            (std::vector<std::string>{"status EDDF/GONE -> ON not acknowledged in 8 s, reverted",
                                      "status EDDF/IHP-B1 not acknowledged in 8 s, reverted"}));
  EXPECT_TRUE(Locked([] { return lightCommandOutbox.empty() && pendingIhpCommands.empty(); }));
}

// ---------------------------------------------------------------- automatic re-light

class RelightTest : public TimerTest {
 protected:
  // When B1 is due to be lit again after SetUpClearedBar: far enough ahead
  // that real time never brings it before the test moves the clock.
  static constexpr std::int64_t kDueInNs = 60'000'000'000;

  // An eligible controller holding 25C at EDDF, with B1 cleared and B2 linked to it.
  void SetUpClearedBar() {
    // Login and airport are set before Load so that the pump itself makes the controller eligible
    // and EDDF active. Bars and claims follow after it, as direct entries in the shared tables.
    BeEligible();
    host_.airports = {FakeAirport{"EDDF", 50.0333, 8.5706, true, true, false}};
    Load();
    Locked([] {
      barTable = {MakeBar("EDDF", "B1", {"25C"}), MakeBar("EDDF", "B2", {"25C"})};
      barTable[0].link = barTable[1].link = "pair";
      barClaims[MakeCompositeKey("EDDF", "25C")] = true;
      // A re-light waits while its airport's claims have not been read; without this time the bar
      // would stay dark in the tests that expect it lit.
      ownershipReceivedAt["EDDF"] = NowSeconds();  // as the claims read leaves it
      autoRelightDue[MakeCompositeKey("EDDF", "B1")] = SteadyNanoseconds() + kDueInNs;
      return 0;
    });
  }
};

TEST_F(RelightTest, ADueBarIsSwitchedOnWithItsLinkGroup) {
  SetUpClearedBar();
  // The bar is dark and claimed here, so the due time is the one condition still missing. This
  // shows that the later command comes from the clock.
  Tick();
  EXPECT_TRUE(Locked([] { return lightCommandOutbox.empty(); }));  // not due yet
  AdvanceClockForTest(kDueInNs);
  Tick();
  Locked([] {
    EXPECT_TRUE(barTable[0].on);
    EXPECT_TRUE(barTable[1].on);
    EXPECT_TRUE(autoRelightDue.empty());
    // An if instead of ASSERT_EQ: the fatal assertions return without a value and do not compile
    // in a lambda that returns int. The check keeps index 0 from being read on an empty outbox.
    if (lightCommandOutbox.size() == 1) {
      EXPECT_EQ(lightCommandOutbox[0].name, "B1");
      EXPECT_TRUE(lightCommandOutbox[0].on);
      // The pair goes out as one command that carries B2 as partner. B2 gets its own pending entry
      // with the same stamp, not primary, so a timeout would revert the two together.
      EXPECT_EQ(lightCommandOutbox[0].partners, (std::vector<std::string>{"B2"}));
      EXPECT_EQ(pendingBarCommands.at(MakeCompositeKey("EDDF", "B2")).stamp, lightCommandOutbox[0].stamp);
      EXPECT_FALSE(pendingBarCommands.at(MakeCompositeKey("EDDF", "B2")).primary);
    } else {
      ADD_FAILURE() << "expected one command, got " << lightCommandOutbox.size();
    }
    return 0;
  });
  EXPECT_EQ(LogLines("auto re-ON"), (std::vector<std::string>{"auto re-ON EDDF/B1"}));
}

TEST_F(RelightTest, AReLightThatNoLongerAppliesIsDroppedSilently) {
  // Each change breaks one condition for lighting B1. The two lvp rows are opposites: a bar of set
  // 2 does not apply while LVP is off, and one of set 1 does not apply once EDDF is in
  // lvpAirports.
  struct Case {
    const char* name;
    void (*change)();
  } cases[] = {
      {"lit already", [] { barTable[0].on = true; }},
      {"out of service", [] { barTable[0].inop = true; }},
      {"low-visibility set only", [] { barTable[0].lvp = 2; }},
      {"normal set while LVP is on", [] { barTable[0].lvp = 1; lvpAirports.insert("EDDF"); }},
      {"bar gone", [] { barTable.erase(barTable.begin()); }},
      {"runway no longer claimed", [] { barClaims.clear(); }},
      {"token rejected", [] { tokenAuth.authState = 2; }},
      {"not eligible", [] { controllerEligible = false; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUpClearedBar();
    Locked([&] {
      c.change();
      return 0;
    });
    AdvanceClockForTest(kDueInNs);
    Tick();
    Locked([] {
      EXPECT_TRUE(lightCommandOutbox.empty());
      EXPECT_TRUE(autoRelightDue.empty());
      // SetUpClearedBar does not reset these two, so without this an LVP airport or a rejected
      // token would carry over and block the cases after it for the wrong reason.
      lvpAirports.clear();
      tokenAuth = TokenAuthState{};
      return 0;
    });
    // The log is not cleared between cases, so this covers the earlier ones as well.
    EXPECT_TRUE(LogLines("auto re-ON").empty());
  }
}

// A re-light falling due while its airport cannot take it waits: out of the
// active airports (its bars pruned with it), or back with its bars but their
// states or its claims not read yet. Once the airport is back whole, the bar
// is lit.
TEST_F(RelightTest, ADueReLightWaitsUntilItsAirportIsBack) {
  struct Case {
    const char* name;
    void (*away)();
  } cases[] = {
      {"not active", [] {
         activeAirports.clear();
         barTable.clear();
       }},
      {"its light states not read yet", [] { lightStatusUnread.insert("EDDF"); }},
      {"its claims not read yet", [] { ownershipReceivedAt.clear(); }},
  };
  // Counts the re-lights seen so far, because the log keeps its lines over all cases. Each case
  // first expects the old count while the airport is away, then one more after its return: 1, 2
  // and 3.
  std::size_t relit = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUpClearedBar();
    const std::vector<StopBar> bars = Locked([&] {
      // Copied before away() runs, since the first case empties the bar table and the same bars
      // have to come back later.
      const std::vector<StopBar> held = barTable.Read();
      c.away();
      return held;
    });
    AdvanceClockForTest(kDueInNs);
    Tick();
    EXPECT_EQ(LogLines("auto re-ON").size(), relit);
    // This is the difference from the silent drop tested above: the entry stays in the table
    // although its time has passed.
    EXPECT_EQ(Locked([] { return autoRelightDue.size(); }), 1u) << "dropped";

    Locked([&] {
      // Puts back everything that one of the cases may have taken away, whichever case is running,
      // and gives the claims a fresh read time.
      activeAirports = {"EDDF"};
      barTable = bars;
      lightStatusUnread.clear();
      ownershipReceivedAt["EDDF"] = NowSeconds();
      return 0;
    });
    // The clock is not moved again. The entry is still overdue, so the first call after the
    // airport's return lights the bar.
    Tick();
    EXPECT_EQ(LogLines("auto re-ON").size(), ++relit);
    EXPECT_TRUE(Locked([] { return autoRelightDue.empty() && barTable[0].on; }));
  }
}

// ---------------------------------------------------------------- notices

TEST_F(TimerTest, WorkerNoticesAreShownOnceWithTheirFlags) {
  Load();
  // For a general notice the flag given with the text picks the chat flags: true gives the first
  // two, false adds the fourth. The airport map notice has none set, although it too is posted
  // with false.
  struct Case {
    void (*post)();
    const char* text;
    Bools flags;
  } cases[] = {
      {[] { generalNotice = {"EDDF LVP ON - CAT II/III stop bars on every claimed runway.", true}; },
       "EDDF LVP ON - CAT II/III stop bars on every claimed runway.", {true, true, false, false, false}},
      {[] { generalNotice = {"B1 @ EDDF: out of service (INOP) - it cannot be lit.", false}; },
       "B1 @ EDDF: out of service (INOP) - it cannot be lit.", {true, true, false, true, false}},
      {[] { connectionNotice = {"connection lost", false}; }, "connection lost", {true, true, false, true, false}},
      {[] { AddFtgNotice("FTG: set your Varnoke token first (menu > Set token)"); },
       "FTG: set your Varnoke token first (menu > Set token)", {true, true, false, true, false}},
      {[] { PostAirportNotice(airportMapCache, "EDDF", "unavailable, retrying", false, NowSeconds(), 0); },
       "airport map EDDF: unavailable, retrying", {false, false, false, false, false}},
  };
  for (const Case& c : cases) {
    host_.chat.clear();
    Locked([&] {
      c.post();
      return 0;
    });
    // The second call must add nothing. The whole chat is compared with ASSERT, which also guards
    // the access to its first entry below.
    Tick(2);
    ASSERT_EQ(Chat(), (std::vector<std::string>{c.text}));
    EXPECT_EQ(FlagsOf(host_.chat[0]), c.flags) << c.text;
  }
}

// Notices raised between two timer calls wait their turn: a second never
// replaces a first the chat has not shown; the same text waiting twice is
// shown once.
TEST_F(TimerTest, FtgNoticesRaisedBetweenTwoCallsAreAllShownInTheirOrder) {
  Load();
  host_.chat.clear();
  // Three notices are raised and two expected: the third repeats one that is still waiting and is
  // left out, while the first keeps its place at the front.
  Locked([] {
    AddFtgNotice("FTG route @ EDDF: the server is busy - try again in 30 s");
    AddFtgNotice("FTG: DLH1 is controlled by EDDF_GND - only its controller can STOP it");
    AddFtgNotice("FTG route @ EDDF: the server is busy - try again in 30 s");
    return 0;
  });
  Tick(2);
  EXPECT_EQ(Chat(), (std::vector<std::string>{
                        "FTG route @ EDDF: the server is busy - try again in 30 s",
                        "FTG: DLH1 is controlled by EDDF_GND - only its controller can STOP it"}));
  host_.chat.clear();
  // The same text counts as a repeat only while it is waiting. Here it has already been shown, so
  // it is a new event and must appear again.
  Locked([] {
    AddFtgNotice("FTG route @ EDDF: the server is busy - try again in 30 s");
    return 0;
  });
  Tick(2);
  EXPECT_EQ(Chat(), (std::vector<std::string>{"FTG route @ EDDF: the server is busy - try again in 30 s"}))
      << "shown again once the first was read";
}

TEST_F(TimerTest, DeviceLinkResultsAreEachShownOnce) {
  Load();
  deviceLinked.store(true);
  deviceLinkFailed.store(true);
  deviceLinked.store(true);  // raised twice between two calls: shown once
  Tick(2);
  EXPECT_EQ(Chat(), (std::vector<std::string>{
                        "device linked - the token is in. Remove it any time from your dashboard.",
                        "device link failed or timed out - try Change token again, or use Paste a token instead"}));
  EXPECT_EQ(FlagsOf(host_.chat[0]), (Bools{true, true, false, false, false}));
  EXPECT_EQ(FlagsOf(host_.chat[1]), (Bools{true, true, false, true, false}));
}

TEST_F(TimerTest, SignInPromptOnlyWithoutTokenAndWithoutARunningLink) {
  Load();
  // A start tick other than 0 stands for a device link in progress. The prompt is then held back,
  // and no second link is requested.
  deviceLinkStartTick.store(5);
  signInPromptDue.store(true);
  Tick();
  EXPECT_TRUE(Chat().empty());
  EXPECT_FALSE(deviceLinkRequested.load());

  deviceLinkStartTick.store(0);
  deviceLinkFailed.store(false);
  // Raised anew for the second half, so the outcome does not depend on whether the call above used
  // up the first one.
  signInPromptDue.store(true);
  Tick();
  EXPECT_EQ(Chat(), (std::vector<std::string>{"no token yet - opening Varnoke in your browser; sign in with VATSIM "
                                             "and approve, and the token comes back on its own"}));
  // The message promises that a browser opens, and this flag is what asks for it. Taking it with
  // exchange leaves no request behind after the test.
  EXPECT_TRUE(deviceLinkRequested.exchange(false));
}

TEST_F(TimerTest, TokenVerdictWaitsForTheDeviceLinkAndIsShownOncePerGeneration) {
  Load();
  // A link started just now keeps the verdict waiting, as the token it judges may be about to be
  // replaced. Setting the tick back to 0 lets the verdict through.
  deviceLinkStartTick.store(GetTickCount64());
  Locked([] {
    tokenAuth.rejectNoticeDue = true;
    tokenAuth.rejectGeneration = 1;
    return 0;
  });
  Tick();
  EXPECT_TRUE(Chat().empty());
  deviceLinkStartTick.store(0);
  // rejectNoticeDue is not cleared by the test between these two calls, so the single line shows
  // that the pump remembers which generation it has reported.
  Tick(2);
  EXPECT_EQ(Chat(), (std::vector<std::string>{"the server rejected your token - use Change token in the Varnoke menu"}));
  Locked([] {
    // 1 is the accepted state, where the re-light cases use 2 for a rejected token. After a
    // rejection the controller is told about the recovery, again once over two calls.
    tokenAuth.authState = 1;
    tokenAuth.rejectNoticeDue = false;
    return 0;
  });
  Tick(2);
  EXPECT_EQ(Chat().back(), "token accepted by the server.");
  EXPECT_EQ(FlagsOf(host_.chat.back()), (Bools{true, true, false, false, false}));
  EXPECT_EQ(Chat().size(), 2u);
}

TEST_F(TimerTest, RevokedClaimsAreDroppedOnce) {
  Load();
  Locked([] {
    tokenAuth.rejectNoticeDue = true;
    // Together with the rejection this selects the longer message, so the controller reads one
    // line about token and claims and not two.
    tokenAuth.claimsRevoked = true;
    barClaimIntents[MakeCompositeKey("EDDF", "25C")] = true;
    // What the drop keeps of the claim outbox is shown without the worker,
    // which takes the outbox at every pass (the claim-intent tests).
    autoRelightDue[MakeCompositeKey("EDDF", "B1")] = 0;
    return 0;
  });
  Tick(2);
  EXPECT_EQ(Chat(), (std::vector<std::string>{"the server rejected your token and your runway claims ended - use "
                                             "Change token in the Varnoke menu"}));
  // One line for two calls: the drop runs once, even though the rejection is still marked as due.
  EXPECT_EQ(LogLines("token revoked"),
            (std::vector<std::string>{"token revoked by the server -> claims, intents and pins dropped"}));
  Locked([] {
    EXPECT_TRUE(barClaimIntents.empty());
    EXPECT_TRUE(autoRelightDue.empty());
    return 0;
  });
}

TEST_F(TimerTest, VersionNoticeIsShownOnce) {
  struct Case {
    const char* server;
    const char* text;
    Bools flags;
  } cases[] = {{"1.10.0", "v1.10.0 available, download it varnoke.example", {true, true, false, true, false}},
               {"1.6", "you have the latest version v1.6.2", {false, false, false, false, false}},
               {"", "you have the latest version v1.6.2", {false, false, false, false, false}}};
  for (const Case& c : cases) {
    // The notice is shown once per plug-in, so each case has to re-arm it. The known flag is
    // lowered before Load; otherwise that call could already report the version of the previous
    // case.
    plugin_->versionNoticeShown = false;
    serverVersionKnown.store(false);
    Load();
    // The text is written before the flag is raised, since the flag tells the pump that the
    // version is ready to be read.
    Locked([&] { return serverVersion = c.server; });
    serverVersionKnown.store(true);
    Tick(3);
    ASSERT_EQ(Chat(), (std::vector<std::string>{c.text})) << c.server;
    EXPECT_EQ(FlagsOf(host_.chat[0]), c.flags);
  }
}

// ---------------------------------------------------------------- FTG hand-over and screens

TEST_F(TimerTest, FtgRouteResultsReachDraftsNotesAndSavedStops) {
  host_.airports = {FakeAirport{"EDDF", 50.0333, 8.5706, true, true, false}};  // its flights stay
  Load();
  // Three flights for three outcomes, told apart by send id: 5 is accepted, 6 fails and 7 is
  // merely sent.
  ftgDrafts["EDDF|DLH1"].sendId = 5;
  ftgDrafts["EDDF|DLH2"].sendId = 6;
  ftgDrafts["EDDF|DLH3"].sendId = 7;
  ftgNotes["EDDF|DLH1"] = {kFtgOnItsWayNote, 0};
  ftgStopSavedByKey["EDDF|DLH1"].seq = 4;  // older than the delivered route
  FtgStopSaved& stopped = ftgStopSavedByKey["EDDF|DLH2"];
  stopped.seq = 9;
  // The same id as the failed draft ties this saved stop to the send that did not get through. The
  // server's route is kept beside it as a backup, and its edges must then replace the empty ones.
  stopped.sendId = 6;
  stopped.serverRoute = std::make_shared<FtgStopSaved>();
  stopped.serverRoute->edges = {1, 2, 3};
  Locked([] {
    FtgServerState state;
    // Both flights with a saved stop are listed as active. The pump also drops the stops of gone
    // flights, which would otherwise hide what the route results do to them.
    state.active = {"DLH1", "DLH2"};
    ftgStateByAirport["EDDF"] = state;
    ftgSendIds.sent = {7};
    ftgRoutesAccepted = {{"EDDF|DLH1", 5}};
    ftgRoutesFailed = {{"EDDF|DLH2", 6}};
    ftgRouteNotesIn = {{"EDDF|DLH3", "Runway data changed - edit the route to rebuild it"}};
    return 0;
  });
  Tick();
  // Acceptance removes the draft, its "on its way" note and the older saved stop. Failure keeps
  // the draft and marks it, and the id that was merely sent turns the draft to on its way.
  EXPECT_EQ(ftgDrafts.count("EDDF|DLH1"), 0u);
  EXPECT_TRUE(ftgDrafts.at("EDDF|DLH2").sendFailed);
  EXPECT_TRUE(ftgDrafts.at("EDDF|DLH3").onItsWay);
  EXPECT_EQ(ftgNotes.count("EDDF|DLH1"), 0u);
  EXPECT_EQ(ftgNotes.at("EDDF|DLH3").text, "Runway data changed - edit the route to rebuild it");
  EXPECT_EQ(ftgStopSavedByKey.count("EDDF|DLH1"), 0u);
  ASSERT_EQ(ftgStopSavedByKey.count("EDDF|DLH2"), 1u);
  EXPECT_EQ(ftgStopSavedByKey.at("EDDF|DLH2").edges, (std::vector<std::int32_t>{1, 2, 3}));  // from the backup
  EXPECT_EQ(ftgStopSavedByKey.at("EDDF|DLH2").seq, 9u);
  Locked([] {
    // Id 7 has no result yet and must stay, while the three lists of results are emptied so that
    // the next call does not apply them again.
    EXPECT_EQ(ftgSendIds.sent, (std::set<std::uint64_t>{7}));
    EXPECT_TRUE(ftgRoutesAccepted.empty() && ftgRoutesFailed.empty() && ftgRouteNotesIn.empty());
    return 0;
  });
}

TEST_F(TimerTest, SavedStopsOfGoneFlightsAreDropped) {
  host_.airports = {FakeAirport{"EDDF", 50.0333, 8.5706, true, true, false}};  // its flights stay
  Load();
  Locked([] {
    FtgServerState state;
    state.active = {"DLH1"};
    state.routes["DLH1"] = {4};
    ftgStateByAirport["EDDF"] = state;
    // DLH2 is neither active nor routed, so this retry key has to go together with its saved stop.
    ftgWindowTables.windowRetryKeys = {"EDDF|DLH2"};
    return 0;
  });
  // operator[] creates an empty entry, which is enough because the pruning goes by the key.
  // "malformed" lacks the | between airport and callsign, so it matches no flight and is dropped
  // too.
  ftgStopSavedByKey["EDDF|DLH1"];
  ftgStopSavedByKey["EDDF|DLH2"];
  ftgStopSavedByKey["malformed"];
  Tick();
  EXPECT_EQ(ftgStopSavedByKey.size(), 1u);
  EXPECT_EQ(ftgStopSavedByKey.count("EDDF|DLH1"), 1u);
  EXPECT_TRUE(Locked([] { return ftgWindowTables.windowRetryKeys.empty(); }));
}

TEST_F(TimerTest, AnAircraftAtItsRoutesEndBlinksTheScreensAfterThreeSeconds) {
  host_.airports = {FakeAirport{"EDDF", 50.0333, 8.5706, true, true, false}};
  Load();
  OpenScreen();
  Locked([] {
    // The route is what keeps the flight in ftgAtEndSince; once it is erased further down, the
    // entry must go as well.
    ftgStateByAirport["EDDF"].routes["DLH1"] = {4};
    return 0;
  });
  ftgAtEndSince["EDDF|DLH1"] = NowSeconds();
  Tick();
  EXPECT_FALSE(blinkPhase);
  // Just over the three seconds of the limit. The call before, at almost no elapsed time, left the
  // phase off.
  AdvanceClockForTest(3'100'000'000);
  const int refreshes = host_.refreshRequests;
  Tick();
  // From here the phase flips with each call, on now and off after the next, and the flip asks for
  // one refresh of the open screen.
  EXPECT_TRUE(blinkPhase);
  EXPECT_EQ(host_.refreshRequests, refreshes + 1);
  Tick();
  EXPECT_FALSE(blinkPhase);
  // Its route gone, the flight is no longer at an end.
  Locked([] { return ftgStateByAirport.erase("EDDF"); });
  Tick();
  EXPECT_TRUE(ftgAtEndSince.empty());
  Tick();
  EXPECT_FALSE(blinkPhase);
}

TEST_F(TimerTest, ExpiredMiniWindowsCloseTheirPinnedPickWindows) {
  host_.airports = {FakeAirport{"EDDF", 50.0, 8.5, true, true, false}};
  Load();
  OpenScreen();
  // Lets the pump finish what opening the screen brings about before the refreshes are counted.
  Tick();
  // Far enough ahead that real time never brings the expiry before the move.
  constexpr std::int64_t kExpiresInNs = 60'000'000'000;
  Locked([] {
    // Mini windows stay only for bars on the map that have lead-on lines.
    barTable = {MakeBar("EDDF", "B1", {"25C"}), MakeBar("EDDF", "B2", {"25C"}), MakeBar("EDDF", "B3", {"25C"})};
    leadOnLines.clear();
    for (const char* bar : {"B1", "B2", "B3"}) {
      LeadOnLine line;
      line.airport = "EDDF";
      line.bar = bar;
      line.id = std::string(bar) + "-25C";
      line.lights = {{50.0, 8.0}, {50.0002, 8.0}};
      leadOnLines.push_back(line);
    }
    const std::int64_t now = SteadyNanoseconds();
    leadOnMiniWindows[MakeCompositeKey("EDDF", "B1")] = {now + kExpiresInNs};
    leadOnMiniWindows[MakeCompositeKey("EDDF", "B2")] = {now + kExpiresInNs};
    // B3 has the largest possible expiry, so it outlasts the jump of the clock and shows that the
    // others went by their time.
    leadOnMiniWindows[MakeCompositeKey("EDDF", "B3")] = {INT64_MAX};
    return 0;
  });
  // The last value marks a window as pinned: 1 for B1, 0 for B2. Both mini windows expire at the
  // same moment, so the pin alone decides which pick window closes.
  pickWindows = {{"EDDF", "B1", 0, 0, {}, 1}, {"EDDF", "B2", 0, 0, {}, 0}};
  const int refreshes = host_.refreshRequests;
  Tick();
  EXPECT_EQ(host_.refreshRequests, refreshes);
  // The expiry was set from an earlier reading of the clock, so moving by the same span always
  // reaches it. Two windows expire in that call, yet one refresh is expected.
  AdvanceClockForTest(kExpiresInNs);
  Tick();
  EXPECT_EQ(host_.refreshRequests, refreshes + 1);
  ASSERT_EQ(pickWindows.size(), 1u);
  EXPECT_EQ(pickWindows[0].barId, "B2");  // not pinned: stays
  // The one left is B3. B2's mini window has expired as well, even though its pick window stays
  // open.
  EXPECT_EQ(Locked([] { return leadOnMiniWindows.size(); }), 1u);
}

TEST_F(TimerTest, ScreensRefreshOnlyWhenTheChangeCounterMoved) {
  Load();
  OpenScreen();
  // Takes up any refresh still due from opening the screen, so the count below starts from a
  // settled state.
  Tick();
  const int refreshes = host_.refreshRequests;
  Tick(2);
  EXPECT_EQ(host_.refreshRequests, refreshes);
  // One step of the counter and two calls give one refresh: the pump compares with the value it
  // saw last and not with zero.
  Locked([] { return ++changeCounter; });
  Tick(2);
  EXPECT_EQ(host_.refreshRequests, refreshes + 1);
}

TEST_F(TimerTest, OwnershipChangeRunsTheRunwaySelection) {
  Load();
  // A worker raises this flag when ownership changes. The pump must take it down as it handles it,
  // or the selection would run again on the next call.
  ownershipChanged.store(true);
  Tick();
  EXPECT_FALSE(ownershipChanged.load());
}

}  // namespace
