// Installing an airport's FTG state: which taxi networks it shows outdated,
// the airports whose network becomes wanted, the runway revisions of flights
// no longer active, and the local view kept for a flight whose cancel is
// still queued.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "state/ftg_state_apply.h"
#include "state/shared_state.h"
#include "state_fixture.h"

namespace {

struct Tables {
  std::unordered_map<std::string, FtgServerState> states;
  std::unordered_map<std::string, TaxiNetwork> networks;
  std::set<std::string> networkAirports;
  std::map<std::string, std::uint64_t> revisions;
  std::map<std::string, FtgWordList> words;
  std::vector<FtgWordInDoubt> inDoubt;

  FtgStateInstall Install(const std::string& icao, FtgServerState state, double readBegan = kNoReadTime,
                          double now = 100.0) {
    return ApplyFtgAirportState(icao, std::move(state),
                                FtgTables{states, networks, networkAirports, revisions, words, inDoubt, readBegan, now});
  }
  bool Apply(const std::string& icao, FtgServerState state, double readBegan = kNoReadTime) {
    return Install(icao, std::move(state), readBegan).republished;
  }
};

// A word of this scope on a flight: taken by the service at `takenAt`, or
// not yet.
FtgWord Word(FtgWordKind kind, double takenAt = kFtgWordNotTaken, std::vector<std::int32_t> edges = {}) {
  FtgWord word;
  word.kind = kind;
  word.seq = 1;
  word.edges = std::move(edges);
  word.takenAt = takenAt;
  return word;
}

TaxiNetwork Network(const std::string& pubRev, const std::string& geomRev, bool esStale = false) {
  TaxiNetwork network;
  network.available = true;
  network.pubRev = pubRev;
  network.geomRev = geomRev;
  network.esStale = esStale;
  return network;
}

FtgServerState State(const std::string& rev, const std::string& esGeom, bool available = true) {
  FtgServerState state;
  state.available = available;
  state.rev = rev;
  state.esGeom = esGeom;
  return state;
}

TEST(ApplyFtgAirportState, DropsANetworkTheStateShowsOutdated) {
  struct Case {
    const char* name;
    TaxiNetwork network;
    std::optional<FtgServerState> old;  // installed before
    FtgServerState state;
    bool kept;
    bool changed;
  };
  TaxiNetwork unavailable = Network("r2", "g1");
  unavailable.available = false;
  const std::vector<Case> cases = {
      {"same revisions", Network("r1", "g1"), {}, State("r1", "g1"), true, false},
      {"republished", Network("r1", "g1"), {}, State("r2", "g1"), false, true},
      {"new geometry", Network("r1", "g1"), {}, State("r1", "g2"), false, false},
      {"state unavailable", Network("r1", "g1"), {}, State("r2", "g2", false), true, false},
      {"no rev in the state", Network("r1", "g1"), {}, State("", "g2"), true, false},
      // Fetched again, the network would still name its geometry: a drop
      // would come back at every state.
      {"no geometry named in the state", Network("r1", "g1"), State("r1", ""), State("r1", ""), true, false},
      {"network unavailable", unavailable, {}, State("r1", "g2"), true, false},
      {"stale, geometry moved since the last state", Network("r1", "g1", true), State("r1", "g1"),
       State("r1", "g2"), false, false},
      {"stale, same geometry as the last state", Network("r1", "old", true), State("r1", "g1"), State("r1", "g1"),
       true, false},
      {"stale, no state before", Network("r1", "old", true), {}, State("r1", "g2"), true, false},
      {"stale but republished", Network("r1", "g1", true), {}, State("r2", "g1"), false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Tables t;
    t.networks["EDDF"] = c.network;
    t.networks["EDDB"] = Network("other", "other");
    if (c.old) t.states["EDDF"] = *c.old;
    EXPECT_EQ(t.Apply("EDDF", c.state), c.changed);
    EXPECT_EQ(t.networks.count("EDDF") == 1, c.kept);
    EXPECT_EQ(t.networks.count("EDDB"), 1u);
    EXPECT_EQ(t.states.at("EDDF"), c.state);
  }
}

TEST(ApplyFtgAirportState, WantsTheNetworkOfAnAirportWithFtgTraffic) {
  Tables t;
  t.Apply("EDDF", State("r1", "g1"));
  EXPECT_TRUE(t.networkAirports.empty());
  FtgServerState requesting;
  requesting.requests = {"DLH1"};
  t.Apply("EDDF", requesting);
  FtgServerState active;
  active.active = {"BAW2"};
  t.Apply("EDDB", active);
  EXPECT_EQ(t.networkAirports, (std::set<std::string>{"EDDB", "EDDF"}));
}

TEST(ApplyFtgAirportState, ForgetsRunwayRevisionsOfFlightsNoLongerActive) {
  Tables t;
  t.revisions = {{"EDDF|DLH1", 1}, {"EDDF|BAW2", 2}, {"EDDFX|BAW2", 3}, {"EDD|BAW2", 4}, {"EDDB|BAW2", 5}};
  FtgServerState state;
  state.active = {"DLH1"};
  t.Apply("EDDF", state);
  EXPECT_EQ(t.revisions, (std::map<std::string, std::uint64_t>{
                             {"EDDF|DLH1", 1}, {"EDDFX|BAW2", 3}, {"EDD|BAW2", 4}, {"EDDB|BAW2", 5}}));
  t.Apply("EDD", FtgServerState{});
  EXPECT_EQ(t.revisions.count("EDD|BAW2"), 0u);
  EXPECT_EQ(t.revisions.count("EDDF|DLH1"), 1u);
}

// Words on their way (queued, posted, kept): a stop, clear or end shows
// what it asks on any state, a route nothing yet. Words of other flights,
// of another airport, or of a callsign that only looks alike, change
// nothing.
TEST(ApplyFtgAirportState, AWordNotYetTakenShowsWhatItAsksOnEveryState) {
  struct Case {
    const char* name;
    const char* key;
    FtgWordKind kind;
    bool hidden;         // the state's route is not shown
    const char* stop;    // the stop text shown
  };
  const Case cases[] = {
      // Stopped already, with the service's own reason: the reason shows.
      {"a stop", "EDDF|DLH1", FtgWordKind::kStop, true, "hold"},
      {"a clear", "EDDF|DLH1", FtgWordKind::kClear, true, ""},
      {"an end", "EDDF|DLH1", FtgWordKind::kEnd, true, ""},
      {"a route not yet taken", "EDDF|DLH1", FtgWordKind::kRoute, false, "hold"},
      {"an end at another airport", "EDDB|DLH1", FtgWordKind::kEnd, false, "hold"},
      {"an end of another airport beginning alike", "EDD|DLH1", FtgWordKind::kEnd, false, "hold"},
      {"an end of a look-alike callsign", "EDDF|dlh1", FtgWordKind::kEnd, false, "hold"},
  };
  for (const bool withOldState : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (withOldState ? "" : ", nothing installed before"));
      Tables t;
      if (withOldState) t.states["EDDF"] = FtgServerState{};
      t.words[c.key] = {Word(c.kind, kFtgWordNotTaken, {1, 2})};
      FtgServerState read;
      read.active = {"DLH1"};
      read.routes["DLH1"] = {7, 8};
      read.ends["DLH1"] = 100.0;
      read.sessions["DLH1"].stop = "hold";
      const FtgStateInstall install = t.Install("EDDF", read, 99.0);
      const FtgServerState& installed = t.states.at("EDDF");
      EXPECT_EQ(installed.routes.count("DLH1") == 0, c.hidden);
      EXPECT_EQ(installed.ends.count("DLH1") == 0, c.hidden);
      EXPECT_EQ(installed.sessions.at("DLH1").stop, c.hidden ? c.stop : "hold");
      EXPECT_EQ(t.words.count(c.key), 1u) << "a word on its way stays";
      EXPECT_FALSE(install.readAgain) << "only a later read could tell, and the word has no time yet";
    }
  }
}

// The one rule for a word the service took at t=100, whatever it is: a state
// whose read began before cannot undo it (and is read again at once when it
// differs); one read as or after it landed decides, whatever it shows (the
// pilot, another controller or another device of this account may have
// acted since).
TEST(ApplyFtgAirportState, AWordTheServiceTookStandsUntilAStateReadSinceDecides) {
  struct Served {
    const char* name;
    bool listed;
    bool route;       // {9} lit
    const char* stop;
  };
  const Served running{"running", true, true, ""};
  const Served stopped{"stopped", true, false, "stop"};
  const Served cleared{"cleared", true, false, ""};
  const Served gone{"not listed", false, false, ""};
  struct Case {
    FtgWordKind kind;
    Served served;
    double readBegan;
    bool decided;    // the state installed as read, the word gone
    bool readAgain;
  };
  const Case cases[] = {
      {FtgWordKind::kStop, running, 99.0, false, true},
      {FtgWordKind::kStop, stopped, 99.0, false, false},
      {FtgWordKind::kStop, running, 100.0, true, false},
      {FtgWordKind::kStop, running, 101.0, true, false},
      {FtgWordKind::kStop, gone, 99.0, false, false},
      {FtgWordKind::kStop, running, kNoReadTime, false, false},
      {FtgWordKind::kRoute, stopped, 99.0, false, true},
      {FtgWordKind::kRoute, cleared, 99.0, false, true},
      {FtgWordKind::kRoute, stopped, 101.0, true, false},
      {FtgWordKind::kRoute, stopped, kNoReadTime, false, false},
      {FtgWordKind::kClear, running, 99.0, false, true},
      {FtgWordKind::kClear, cleared, 99.0, false, false},
      {FtgWordKind::kClear, running, 100.5, true, false},
      {FtgWordKind::kEnd, running, 99.0, false, true},
      {FtgWordKind::kEnd, gone, 101.0, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("word ") + std::to_string(static_cast<int>(c.kind)) + ", state " + c.served.name +
                 ", read from " + std::to_string(c.readBegan));
    Tables t;
    t.words["EDDF|DLH1"] = {Word(c.kind, 100.0, {7, 8})};
    t.words["EDDF|BAW2"] = {Word(FtgWordKind::kStop, 100.0)};
    FtgServerState read;
    if (c.served.listed) read.active = {"DLH1", "BAW2"};
    read.sessions["DLH1"].stop = c.served.stop;
    if (c.served.route) {
      read.routes["DLH1"] = {9};
      read.greens = {9};
    }
    read.sessions["BAW2"].stop = "stop";
    const FtgStateInstall install = t.Install("EDDF", read, c.readBegan);
    const FtgServerState& installed = t.states.at("EDDF");
    EXPECT_EQ(t.words.count("EDDF|DLH1") == 0, c.decided);
    EXPECT_EQ(install.readAgain, c.readAgain);
    if (c.decided || !c.served.listed) {
      EXPECT_EQ(installed, read);
      continue;
    }
    const auto route = installed.routes.find("DLH1");
    switch (c.kind) {
      case FtgWordKind::kStop:
        EXPECT_TRUE(route == installed.routes.end());
        EXPECT_EQ(installed.sessions.at("DLH1").stop, "stop");
        break;
      case FtgWordKind::kRoute:
        ASSERT_TRUE(route != installed.routes.end());
        EXPECT_EQ(route->second, (std::vector<std::int32_t>{7, 8}));
        EXPECT_TRUE(installed.greens.count(7) && installed.greens.count(8));
        EXPECT_EQ(installed.sessions.at("DLH1").stop, "");
        break;
      case FtgWordKind::kClear:
      case FtgWordKind::kEnd:
        EXPECT_TRUE(route == installed.routes.end());
        EXPECT_EQ(installed.sessions.at("DLH1").stop, "");
        break;
    }
  }
}

// A stop this scope made and the service took, then another device of the
// same account resumed the route: the first state read after the stop was
// taken shows the other device's route, and stands; no word stays to
// hide it (the old rule kept the flight stopped until a state showed a stop).
TEST(ApplyFtgAirportState, AnotherDevicesGoAfterATakenStopIsShownByTheFirstReadSince) {
  Tables t;
  t.words["EDDF|DLH1"] = {Word(FtgWordKind::kStop, 100.0)};
  FtgServerState resumed;
  resumed.active = {"DLH1"};
  resumed.sessions["DLH1"].stop = "";
  resumed.routes["DLH1"] = {7, 8};
  resumed.greens = {7, 8};
  // A held poll begun before the stop was taken: read again at once.
  EXPECT_TRUE(t.Install("EDDF", resumed, 99.5, 103.0).readAgain);
  EXPECT_EQ(t.states.at("EDDF").sessions.at("DLH1").stop, "stop");
  const FtgStateInstall since = t.Install("EDDF", resumed, 103.0, 103.2);
  EXPECT_FALSE(since.readAgain);
  EXPECT_EQ(t.states.at("EDDF"), resumed);
  EXPECT_TRUE(t.words.empty());
}

// A word in doubt (its request ended without an answer at t=50) overtaken
// by a newer word of the other effect that the service took at t=100: a
// state read since that shows the older word's effect tells the controller
// once, in words that claim no more than the state shows; one read before
// asks for a later read; past its minute, or without a newer word, nothing
// is told.
TEST(ApplyFtgAirportState, AWordInDoubtThatLandsAfterANewerOneIsToldOnce) {
  struct Case {
    const char* name;
    double overtakenAt;
    double readBegan;
    double now;
    bool showsIt;  // the state shows the older word's effect
    bool told;
    bool readAgain;
    bool kept;  // the record stays
  };
  const Case cases[] = {
      {"read since, shows it", 100.0, 101.0, 102.0, true, true, false, false},
      {"read before the newer word was taken", 100.0, 99.0, 102.0, true, false, true, true},
      {"read since, shows the newer word", 100.0, 101.0, 102.0, false, false, false, true},
      {"not overtaken", kFtgWordNotTaken, 101.0, 102.0, true, false, false, true},
      {"past its minute", 100.0, 111.0, 111.0, true, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Tables t;
    FtgWordInDoubt stop;
    stop.key = "EDDF|DLH1";
    stop.kind = FtgWordKind::kStop;
    stop.seq = 1;
    stop.name = "STOP";
    stop.sentAt = "12:00:01";
    stop.inFlight = false;
    stop.landsUntil = 110.0;
    stop.overtakenAt = c.overtakenAt;
    stop.overtakenBy = "GO";
    t.inDoubt = {stop};
    FtgServerState read;
    read.active = {"DLH1"};
    read.sessions["DLH1"].stop = c.showsIt ? "stop" : "";
    if (!c.showsIt) read.routes["DLH1"] = {7};
    const FtgStateInstall install = t.Install("EDDF", read, c.readBegan, c.now);
    EXPECT_EQ(install.told,
              c.told ? std::vector<std::string>{"DLH1 @ EDDF: stopped at the service now - your STOP of 12:00:01 "
                                                "may have landed after your GO"}
                     : std::vector<std::string>{});
    EXPECT_EQ(install.readAgain, c.readAgain);
    EXPECT_EQ(t.inDoubt.size(), c.kept ? 1u : 0u);
  }
}

class ApplyFtgStateShared : public ::testing::Test {
 protected:
  void SetUp() override { ResetSharedState(); }
  void TearDown() override {
    ResetSharedState();
    changeCounter = before_;
  }
  const std::uint64_t before_ = changeCounter;
};

TEST_F(ApplyFtgStateShared, RaisesThePreviewFlagAndMovesTheScreensOnlyForNews) {
  std::lock_guard<std::mutex> lock(stateMutex);
  taxiNetworks["EDDF"] = Network("r1", "g1");
  const std::uint64_t start = changeCounter;
  FtgServerState state = State("r1", "g1");
  state.requests = {"DLH1"};

  ApplyFtgState("EDDF", state, NowSeconds());
  EXPECT_EQ(changeCounter, start + 1);
  EXPECT_FALSE(ftgPreviewInvalidated.load());
  EXPECT_EQ(ftgRequestedKeys.count("EDDF"), 1u);
  ApplyFtgState("EDDF", state, NowSeconds());
  EXPECT_EQ(changeCounter, start + 1) << "a repeated state asked the screens to redraw";

  ApplyFtgState("EDDF", State("r2", "g1"), NowSeconds());
  EXPECT_TRUE(ftgPreviewInvalidated.load());
  EXPECT_EQ(taxiNetworks.count("EDDF"), 0u);
  EXPECT_EQ(changeCounter, start + 2);
  EXPECT_EQ(ftgStateByAirport.at("EDDF").rev, "r2");
}

// A flight shown again as the service's last state has it: its lists,
// session, route and end come from that state, every other flight stays as
// this scope shows it with its words, and a clear still on its way keeps its
// route hidden.
TEST_F(ApplyFtgStateShared, AFlightIsShownAgainAsTheServiceHasItAndNoOtherFlightMoves) {
  std::lock_guard<std::mutex> lock(stateMutex);
  FtgServerState served = State("r1", "g1");
  served.active = {"DLH1", "BAW2"};
  served.sessions["DLH1"].by = "EDDF_TWR";
  served.sessions["BAW2"].by = "EDDF_TWR";
  served.routes["DLH1"] = {1, 2};
  served.ends["DLH1"] = 40.0;
  served.greens = {1, 2};
  served.routes["BAW2"] = {5};
  // Here: DLH1 stopped by a stop that never went, BAW2's newer route taken.
  FtgServerState shown = served;
  shown.routes.erase("DLH1");
  shown.ends.erase("DLH1");
  shown.greens.clear();
  shown.sessions["DLH1"].stop = "stop";
  shown.routes["BAW2"] = {6, 7};
  ftgStateByAirport["EDDF"] = shown;

  ShowServedFtgFlight("EDDF", "DLH1", served);
  const FtgServerState& now = ftgStateByAirport.at("EDDF");
  EXPECT_EQ(now.routes.at("DLH1"), (std::vector<std::int32_t>{1, 2}));
  EXPECT_EQ(now.ends.at("DLH1"), 40.0);
  EXPECT_EQ(now.sessions.at("DLH1").stop, "");
  EXPECT_TRUE(now.greens.count(1) && now.greens.count(2));
  EXPECT_EQ(now.routes.at("BAW2"), (std::vector<std::int32_t>{6, 7})) << "another flight moved";

  // A flight the service no longer lists leaves the lists; one with a clear
  // on its way keeps its route hidden.
  FtgServerState ended = served;
  ended.active = {"BAW2"};
  ended.sessions.erase("DLH1");
  ended.routes.erase("DLH1");
  ShowServedFtgFlight("EDDF", "DLH1", ended);
  EXPECT_EQ(std::count(ftgStateByAirport.at("EDDF").active.begin(), ftgStateByAirport.at("EDDF").active.end(),
                       "DLH1"),
            0);
  // Another flight's word stays: DLH1 shown as served leaves BAW2's clear on
  // its way hiding BAW2's route.
  FtgWord clear;
  clear.kind = FtgWordKind::kClear;
  clear.seq = 7;
  ftgWords["EDDF|BAW2"] = {clear};
  ShowServedFtgFlight("EDDF", "DLH1", served);
  EXPECT_EQ(ftgStateByAirport.at("EDDF").routes.count("BAW2"), 0u);
  EXPECT_EQ(ftgWords.count("EDDF|BAW2"), 1u);
  EXPECT_EQ(ftgStateByAirport.at("EDDF").routes.at("DLH1"), (std::vector<std::int32_t>{1, 2}));
  // The flight's own words left are shown on what the service has: an older
  // clear still on its way, once the newer word that replaced it failed.
  ftgWords["EDDF|DLH1"] = {clear};
  ShowServedFtgFlight("EDDF", "DLH1", served);
  EXPECT_EQ(ftgStateByAirport.at("EDDF").routes.count("DLH1"), 0u);
  // Nothing without a state of the airport.
  ShowServedFtgFlight("EDDM", "DLH1", served);
  EXPECT_EQ(ftgStateByAirport.count("EDDM"), 0u);
}

}  // namespace
