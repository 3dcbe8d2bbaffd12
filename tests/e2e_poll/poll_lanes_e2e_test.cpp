// The poll lanes against the local service: what a lane asks for, a bar
// switched by another controller arriving without a worker pass, the legacy
// fall-back on 404, the server's wait on 429, the six-lane limit, and the
// connection notices while the lanes carry the airport.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <iostream>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e_lights/lights_fixture.h"
#include "service/poll_thread.h"
#include "service/worker.h"
#include "support/temp_dir.h"
#include "util/log.h"

namespace {

using nlohmann::json;

class PollLanesEndToEnd : public LightsEndToEnd {
 protected:
  explicit PollLanesEndToEnd(const std::string& dataDir = LightsDataDir()) : LightsEndToEnd(dataDir, true) {}

  std::vector<json> Polls(const std::string& airport, std::uint64_t since = 0) const {
    return service_.RequestsTo("GET", "/api/es/poll/" + airport, since);
  }

  // Moves the clock on and lets the poll thread see it: of two cycles after
  // the move, woken one after the other, the second began after it.
  static bool AdvanceAndLetLanesLook(double seconds) {
    AdvanceClockForTest(static_cast<std::int64_t>(seconds * 1e9));
    return WakeAndWaitForCycle() && WakeAndWaitForCycle();
  }

  static bool WakeAndWaitForCycle() {
    const std::uint64_t start = pollCycleCount.load();
    WakePollThread();
    return WaitFor([&] { return pollCycleCount.load() > start; });
  }

  // The lane's held poll: a request carrying "rev=" that is not answered yet.
  bool WaitForHeldPoll(const std::string& airport, std::uint64_t since) const {
    return WaitFor([&] {
      for (const json& r : Polls(airport, since)) {
        if (r["status"] == 0 && r["query"].get<std::string>().find("&rev=") != std::string::npos) return true;
      }
      return false;
    });
  }

  static bool Owned(const std::string& airport) {
    std::lock_guard<std::mutex> lock(stateMutex);
    return pollLaneAirports.count(airport) > 0;
  }

  int CountChat(const std::string& text) const {
    const std::vector<std::string> chat = Chat();
    return static_cast<int>(std::count(chat.begin(), chat.end(), text));
  }

  int CountLog(const std::string& line) const {
    int n = 0;
    for (const std::string& l : log_.Lines()) n += l == line ? 1 : 0;
    return n;
  }
};

TEST_F(PollLanesEndToEnd, FirstPollHasNoRevisionAndTheNextCarriesTheAnswersRevision) {
  Start();
  ASSERT_TRUE(WaitForLog("es poll: lane owns EDDF"));
  ASSERT_TRUE(WaitForHeldPoll("EDDF", 0));
  const std::vector<json> polls = Polls("EDDF");
  ASSERT_GE(polls.size(), 2u);
  const json& first = polls[0];
  EXPECT_EQ(first["query"], "wait=8&ihp=1");
  EXPECT_EQ(first["headers"].value("authorization", ""), "Bearer T1");
  EXPECT_FALSE(first["headers"].contains("content-type"));
  EXPECT_EQ(first["status"], 200);

  // The revision the service serves now is the one the first answer gave.
  const LocalService::Answer now =
      service_.Call("GET", "/api/es/poll/EDDF?wait=0&ihp=1", "", {"Authorization: Bearer T1"});
  ASSERT_EQ(now.status, 200);
  const std::string rev = std::to_string(now.Json()["rev"].get<std::uint64_t>());
  EXPECT_EQ(polls[1]["query"], "wait=8&ihp=1&rev=" + rev);
  EXPECT_TRUE(Owned("EDDF"));
}

TEST_F(PollLanesEndToEnd, BarSwitchedElsewhereArrivesThroughTheHeldPollWithoutAWorkerPass) {
  Start();
  ASSERT_TRUE(WaitForLog("es poll: lane owns EDDF"));
  ASSERT_TRUE(WaitForHeldPoll("EDDF", 0));
  const bool wasOn = Bar("B1").on;
  const std::uint64_t since = service_.lastSeq();
  const std::uint64_t shown = [] {
    std::lock_guard<std::mutex> lock(stateMutex);
    return changeCounter;
  }();

  const auto switched = std::chrono::steady_clock::now();
  service_.act({{"action", "light"}, {"icao", "EDDF"}, {"id", "B1"}, {"on", !wasOn}});
  ASSERT_TRUE(WaitFor([&] { return Bar("B1").on != wasOn; })) << "the lane never applied the change";
  const auto applied = std::chrono::steady_clock::now();
  const std::string line = std::string("bar(elsewhere) EDDF/B1 -> ") + (wasOn ? "OFF" : "ON");
  ASSERT_TRUE(WaitForLog(line));
  // The held poll answered it; the worker did not read the airport's status.
  EXPECT_TRUE(service_.RequestsTo("GET", "/api/status/EDDF", since).empty());
  bool heldAnswered = false;
  for (const json& r : service_.RequestsTo("GET", "/api/es/poll/EDDF", 0)) {
    if (r["seq"].get<std::uint64_t>() <= since && r["status"] == 200) heldAnswered = true;
  }
  EXPECT_TRUE(heldAnswered) << "the change was not delivered by the poll held before it";
  EXPECT_EQ(CountLog(line), 1);
  {
    // Every screen redraws at the next host timer call.
    std::lock_guard<std::mutex> lock(stateMutex);
    EXPECT_GT(changeCounter, shown);
  }
  std::cout << "[ latency ] act to state: "
            << std::chrono::duration_cast<std::chrono::microseconds>(applied - switched).count() << " us\n";
}

TEST_F(PollLanesEndToEnd, NotFoundParksTheLaneTenMinutesAndTheWorkerReadsTheAirport) {
  service_.addFault({{"method", "GET"}, {"path", "/api/es/poll/EDDF"}, {"count", 1}, {"status", 404}});
  Start();
  const std::string legacy = "es poll EDDF: no combined lane on this server (404) - legacy reads for 10 min";
  ASSERT_TRUE(WaitForLog(legacy));
  const std::uint64_t since = service_.lastSeq();
  ASSERT_TRUE(WaitFor([&] {
    return !service_.RequestsTo("GET", "/api/status/EDDF", since).empty() &&
           !service_.RequestsTo("GET", "/api/claims/EDDF", since).empty();
  })) << "the worker does not read the airport itself";
  EXPECT_FALSE(Owned("EDDF"));
  // The 404 was booked a moment before `since`; 590 s after it the lane
  // still waits, 602 s after it no longer.
  ASSERT_TRUE(AdvanceAndLetLanesLook(590.0));
  EXPECT_TRUE(Polls("EDDF", since).empty()) << "the lane polled before its ten minutes";

  ASSERT_TRUE(AdvanceAndLetLanesLook(12.0));
  ASSERT_TRUE(WaitFor([&] { return !Polls("EDDF", since).empty(); })) << "no poll after ten minutes";
  ASSERT_TRUE(WaitFor([] { return Owned("EDDF"); }));
  EXPECT_EQ(CountLog(legacy), 1);
}

TEST_F(PollLanesEndToEnd, TooManyRequestsWaitsTheServersTimeWithoutANotice) {
  service_.addFault({{"method", "GET"},
                     {"path", "/api/es/poll/EDDF"},
                     {"count", 1},
                     {"status", 429},
                     {"headers", {{"Retry-After", "120"}}}});
  Start();
  ASSERT_TRUE(service_.WaitForRequests("/api/es/poll/EDDF", 1, 0, 429));
  // The 429 is booked by the cycle its completion woke.
  ASSERT_TRUE(WakeAndWaitForCycle() && WakeAndWaitForCycle());
  const std::uint64_t since = service_.lastSeq();
  // The wait is 60 to 75 s from the 429, on a clock real time moves too:
  // 10 s are left for a slow machine's real time before the first look.
  ASSERT_TRUE(AdvanceAndLetLanesLook(50.0));
  EXPECT_TRUE(Polls("EDDF", since).empty()) << "polled before 60 s";
  ASSERT_TRUE(AdvanceAndLetLanesLook(26.0));
  ASSERT_TRUE(WaitFor([&] { return !Polls("EDDF", since).empty(); })) << "no poll after 75 s";
  Tick(2);
  EXPECT_TRUE(Chat().empty()) << Chat().front();
  EXPECT_TRUE(log_.Lines("es poll EDDF").empty());
}

TEST_F(PollLanesEndToEnd, AnswerWithAWronglyTypedLightIsRefusedWholeClaimsIncluded) {
  // An answer that says 25C is this scope's and B2 is switched, but whose B1
  // is no boolean.
  service_.act({{"action", "claim"}, {"icao", "EDDF"}, {"runway", "25C"}, {"token", "T1"}});
  json bad = service_.Call("GET", "/api/es/poll/EDDF?wait=0&ihp=1", "", {"Authorization: Bearer T1"}).Json();
  service_.act({{"action", "release"}, {"icao", "EDDF"}, {"runway", "25C"}, {"token", "T1"}});
  ASSERT_TRUE(bad["status"].contains("B2"));
  const bool b2 = bad["status"]["B2"].get<bool>();
  bad["status"]["B2"] = !b2;
  bad["status"]["B1"] = "on";
  bad["rev"] = 99;

  Start();
  ASSERT_TRUE(WaitForHeldPoll("EDDF", 0));
  ASSERT_TRUE(WaitFor([] {
    std::lock_guard<std::mutex> lock(stateMutex);
    return ownershipReceivedAt.count("EDDF") > 0;
  })) << "the claims were never read";
  service_.addFault({{"method", "GET"}, {"path", "/api/es/poll/EDDF"}, {"count", 1}, {"status", 200}, {"body", bad}});
  // A change answers the held poll; the next one meets the fault.
  service_.act({{"action", "light"}, {"icao", "EDDF"}, {"id", "N1"}, {"on", !Bar("N1").on}});
  ASSERT_TRUE(WaitForLog("es poll EDDF: answer refused (a light member is not true or false)"));
  EXPECT_EQ(Bar("B2").on, b2);
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    const auto claim = barClaims.find(MakeCompositeKey("EDDF", "25C"));
    EXPECT_TRUE(claim == barClaims.end() || !claim->second);
  }
  // The lane asks for the whole state again.
  const std::uint64_t since = service_.lastSeq();
  ASSERT_TRUE(WaitFor([&] {
    for (const json& r : Polls("EDDF", since)) {
      if (r["query"] == "wait=8&ihp=1" && r["status"] == 200) return true;
    }
    return false;
  }));
}

TEST_F(PollLanesEndToEnd, RejectedTokenLeavesNoProbeBehindThatBlocksTheGate) {
  Start();
  ASSERT_TRUE(WaitForLog("es poll: lane owns EDDF"));
  // Every token-bearing request is refused for a while: the lane and the
  // worker share the probes of the rejected token.
  service_.addFault({{"path", "/api/*"}, {"count", 1000000}, {"status", 401}});
  service_.act({{"action", "light"}, {"icao", "EDDF"}, {"id", "B1"}, {"on", !Bar("B1").on}});
  ASSERT_TRUE(WaitFor([] {
    std::lock_guard<std::mutex> lock(stateMutex);
    return tokenAuth.authState == 2;
  }));
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(AdvanceAndLetLanesLook(6.0));
  EXPECT_FALSE(Owned("EDDF")) << "a lane the gate holds back still covers the airport";
  service_.clearFaults();
  // Past the longest probe delay but short of the 60 s an unanswered probe
  // blocks: a probe taken without a request would keep the gate shut.
  ASSERT_TRUE(AdvanceAndLetLanesLook(31.0));
  ASSERT_TRUE(WaitFor([] {
    WakePollThread();
    std::lock_guard<std::mutex> lock(stateMutex);
    return tokenAuth.authState == 1 && !tokenAuth.probeOut;
  })) << "the token was never probed again";
  ASSERT_TRUE(WaitFor([] { return Owned("EDDF"); }));
}

// Seven copies of the test airport under seven codes.
std::string SevenAirportsDir(const TempDir& dir) {
  for (const char* code : {"EDDF", "EDDB", "EDDH", "EDDK", "EDDL", "EDDS", "EDDW"}) {
    std::filesystem::create_directories(dir.File(code));
    for (const char* file : {"holds.json", "runways.json", "status.json"}) {
      std::filesystem::copy_file(LightsDataDir() + "/EDDF/" + file, dir.File(std::string(code) + "/" + file),
                                 std::filesystem::copy_options::overwrite_existing);
    }
  }
  return dir.path();
}

class SevenAirports : public PollLanesEndToEnd {
 protected:
  SevenAirports() : PollLanesEndToEnd(SevenAirportsDir(data_)) {}
  static TempDir data_;
};
TempDir SevenAirports::data_;

TEST_F(SevenAirports, SixLanesAndTheSeventhIsReadByTheWorker) {
  Start();
  std::vector<FakeAirport> airports;
  for (const char* code : {"EDDF", "EDDB", "EDDH", "EDDK", "EDDL", "EDDS", "EDDW"}) {
    airports.push_back({code, 50.0333, 8.5706, true, true, false});
  }
  host_.airports = airports;
  Tick(5);
  std::vector<std::string> active;
  ASSERT_TRUE(WaitFor([&] {
    std::lock_guard<std::mutex> lock(stateMutex);
    active = activeAirports;
    return active.size() == 7;
  }));
  ASSERT_TRUE(WaitForLog("es poll: lane owns " + [&] {
    std::vector<std::string> six(active.begin(), active.begin() + 6);
    std::sort(six.begin(), six.end());
    std::string codes;
    for (const std::string& c : six) codes += (codes.empty() ? "" : ",") + c;
    return codes;
  }()));
  const std::string seventh = active[6];
  // The worker reads the airports in list order, the seventh last: after its
  // read in a pass that may have begun before the lanes answered, a whole
  // pass that began after them, up to its own read of the seventh.
  const auto seventhRead = [&](std::uint64_t after) {
    std::uint64_t seq = 0;
    EXPECT_TRUE(WaitFor([&] {
      const std::vector<json> reads = service_.RequestsTo("GET", "/api/status/" + seventh, after);
      if (reads.empty()) return false;
      seq = reads.front()["seq"].get<std::uint64_t>();
      return true;
    })) << "the worker does not read " << seventh;
    return seq;
  };
  const std::uint64_t since = seventhRead(service_.lastSeq());
  const std::uint64_t until = seventhRead(since);
  for (int i = 0; i < 6; ++i) {
    EXPECT_FALSE(Polls(active[i]).empty()) << active[i];
    for (const json& read : service_.RequestsTo("GET", "/api/status/" + active[i], since)) {
      EXPECT_GT(read["seq"].get<std::uint64_t>(), until) << active[i] << " was read by the worker";
    }
  }
  EXPECT_TRUE(Polls(seventh).empty());
  EXPECT_FALSE(Owned(seventh));
}

TEST_F(PollLanesEndToEnd, LostAndRegainedServiceGiveOneNoticeEach) {
  Start();
  ASSERT_TRUE(WaitForLog("es poll: lane owns EDDF"));
  const std::string lost = "Connection to the server lost - your stop bars are no longer syncing. Retrying...";
  service_.addFault({{"path", "/api/*"}, {"count", 1000000}, {"drop", true}});
  // A change answers the held poll; every request after it is dropped.
  service_.act({{"action", "light"}, {"icao", "EDDF"}, {"id", "B1"}, {"on", !Bar("B1").on}});
  ASSERT_TRUE(WaitFor([&] {
    Tick();
    return CountChat(lost) > 0;
  })) << "no lost notice";
  service_.clearFaults();
  ASSERT_TRUE(WaitFor([&] {
    Tick();
    return CountChat("Reconnected to the server.") > 0;
  })) << "no reconnected notice";
  Tick(3);
  EXPECT_EQ(CountChat(lost), 1);
  EXPECT_EQ(CountChat("Reconnected to the server."), 1);
}

TEST_F(PollLanesEndToEnd, AHundredFailedPassesAfterTheLostNoticeGiveOneReminder) {
  Start();
  ASSERT_TRUE(WaitForLog("es poll: lane owns EDDF"));
  const std::string lost = "Connection to the server lost - your stop bars are no longer syncing. Retrying...";
  const std::string reminder = "Still trying to reach the server... stop bars are not syncing.";
  // Short sleeps between passes, so a hundred passes take a moment.
  struct ShortSlices {
    ShortSlices() { SetServiceSliceForTest(1'000'000); }
    ~ShortSlices() { SetServiceSliceForTest(0); }
  } shortSlices;
  const std::uint64_t before = ServiceSleepsBegunForTest();
  service_.addFault({{"path", "/api/*"}, {"count", 1000000}, {"drop", true}});
  // A change answers the held poll; every request after it is dropped.
  service_.act({{"action", "light"}, {"icao", "EDDF"}, {"id", "B1"}, {"on", !Bar("B1").on}});
  ASSERT_TRUE(WaitFor([&] {
    Tick();
    return CountChat(reminder) > 0;
  })) << "no reminder";
  // The lost notice came at the first failed pass, the reminder a hundred
  // failed passes after it.
  EXPECT_GE(ServiceSleepsBegunForTest(), before + 101);
  EXPECT_EQ(CountChat(lost), 1);
  SetServiceSliceForTest(0);
  service_.clearFaults();
  ASSERT_TRUE(WaitFor([&] {
    Tick();
    return CountChat("Reconnected to the server.") > 0;
  })) << "no reconnected notice";
  Tick(3);
  EXPECT_EQ(CountChat(lost), 1);
  EXPECT_EQ(CountChat(reminder), 1);
  EXPECT_EQ(CountChat("Reconnected to the server."), 1);
}

TEST_F(PollLanesEndToEnd, AClaimHeldAtStartIsLoggedOnceThoughTheWorkerTakesTheTokenAfterTheLane) {
  service_.act({{"action", "claim"}, {"icao", "EDDF"}, {"runway", "25C"}, {"token", "T1"}});
  // The worker's first pass waits on its first request until the lane has
  // applied the claim; the worker then takes the token and empties the
  // airport states, and the lane puts the claim back.
  service_.addFault({{"method", "GET"}, {"path", "/api/version"}, {"count", 1}, {"delayMs", 120000}});
  // The count lives as long as the process.
  const std::uint64_t resets = Locked([] { return airportStateResets; });
  Start({.waitForVersionNotice = false, .waitForMap = false});
  ASSERT_TRUE(WaitForLog("claim GAINED: EDDF/25C")) << "the lane applied no claim";
  ASSERT_TRUE(service_.WaitForRequests("/api/version", 1, 0, 0)) << "the version read is not held";
  EXPECT_EQ(Locked([] { return airportStateResets; }), resets) << "the worker took the token before the lane";
  service_.releaseDelays();
  ASSERT_TRUE(WaitFor([&] { return Locked([] { return airportStateResets; }) > resets; }))
      << "the worker never took the token";
  ASSERT_TRUE(WakeAndWaitForCycle() && WakeAndWaitForCycle());
  ASSERT_TRUE(WaitFor([] {
    std::lock_guard<std::mutex> lock(stateMutex);
    const auto claim = barClaims.find(MakeCompositeKey("EDDF", "25C"));
    return claim != barClaims.end() && claim->second;
  })) << "the claim is not this scope's";
  EXPECT_EQ(CountLog("claim GAINED: EDDF/25C"), 1);
}

}  // namespace
