// The controller's words on a KROC flight against what others do to it, in
// the simulated host against the local service's FTG model: another device
// of the same account resumes a route this scope stopped, and EMER STOP
// still stops it; a GO whose answer was cut short is stopped by EMER STOP
// before any state shows it; EMER STOP does not wait behind a GO whose answer
// trickles; a STOP the service held lands after the controller's GO, and
// the chat says so.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <ostream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "e2e_bars/kroc.h"
#include "ftg_sim_e2e.h"
#include "support/file_follower.h"
#include "support/temp_dir.h"

namespace ftg_words_e2e {

using nlohmann::json;
using namespace ftg_sim_e2e;

// What another device of this controller's account posts to resume ASA123's
// route.
void GoFromAnotherDevice(const LocalService& service) {
  const json body = {{"callsign", "ASA123"}, {"edges", kGateTo22}, {"rev", kPubRev}, {"v", "1.6.2"}};
  const LocalService::Answer answer = service.Call("POST", "/api/ftg/KROC/route", body.dump(),
                                                   {std::string("Authorization: Bearer ") + kDemoToken});
  ASSERT_EQ(answer.status, 200) << answer.body;
}

// The sequence number of the first ASA123 stop the service answered with
// `status` (0 none yet).
std::uint64_t AsaStopAnswered(const LocalService& service, int status = 200) {
  for (const json& request : service.RequestsTo("POST", "/api/ftg/KROC/route")) {
    const std::string body = request["body"];
    if (body.find(kAsaStopBody) != std::string::npos && request["status"] == status) return request["seq"];
  }
  return 0;
}

// Whether a read of KROC's FTG state that arrived after request `since` was
// answered: a poll of its lane, or a plain read.
bool StateReadSince(const LocalService& service, std::uint64_t since, bool lane) {
  const std::string path = lane ? "/api/es/poll/KROC" : "/api/ftg/KROC";
  for (const json& request : service.RequestsTo("GET", path, since)) {
    if (request["status"] == 200 || request["status"] == 304) return true;
  }
  return false;
}

// Opens the FTG list panel (the product button, then its row) and presses
// EMER STOP.
json EmergencyStop(double at) {
  json vrn = Click(at, "vrn");
  vrn["click"]["type"] = 7002;
  return json::array({vrn, Click(at, "ftgpanel"), Click(at, "fpemer")});
}

void Append(json& script, const json& steps) {
  for (const json& step : steps) script.push_back(step);
}

struct OtherDeviceCase {
  const char* name;
  bool lane;        // the service answers the airport's event lane
  bool afterARead;  // the other GO waits until a state read after the stop was answered
};

void PrintTo(const OtherDeviceCase& c, std::ostream* out) { *out << c.name; }

class FtgOtherDeviceSim : public ::testing::TestWithParam<OtherDeviceCase> {};

// The controller stops ASA123; the service applies the stop at once and is
// slow to answer it (its answer trickles). Once the service took the stop,
// another device of the same account resumes its route, at once or after a
// state read since. The scope draws the resumed route (SENT again after
// STOP), and the controller's EMER STOP then stops it: the service ends
// with ASA123 stopped, its route dark.
TEST_P(FtgOtherDeviceSim, ARouteResumedElsewhereAfterAStopIsDrawnAndTheEmergencyStopStopsIt) {
  const OtherDeviceCase& c = GetParam();
  TempDir dir;
  KrocService kroc;
  const LocalService& service = kroc.service();
  StartSessions(service);
  if (!c.lane) {
    service.addFault({{"method", "GET"}, {"path", "/api/es/poll/KROC"}, {"count", 100000}, {"status", 404}});
  }
  // {"ok":true} a byte every 200 ms: the lane's answer with the stop comes
  // before the stop's own.
  service.addFault({{"method", "POST"}, {"path", "/api/ftg/KROC/route"}, {"count", 1}, {"trickleMs", 200},
                    {"bodyContains", kAsaStopBody}});
  json script = {
      WaitLog(0.5, "ftg window ASA123 @ KROC: "),
      TagFn(0.6, "ASA123", 7132),  // STOP
      WaitLog(0.7, "ftg route ASA123 @ KROC -> ok"),
      WaitScript(0.8, "ASA123 drawn running again"),
  };
  Append(script, EmergencyStop(0.9));
  script.push_back(WaitLogCount(1.0, "ftg route ASA123 @ KROC -> ok", 2));
  script.push_back(ftg_sim_e2e::Step(1.1, "end", true));
  bool drawn = false;
  const SimRun run = RunBeside(
      kroc, Scenario(std::string("KROC FTG a stop resumed elsewhere: ") + c.name, 60.0, script, SessionTraffic()),
      dir, [&](const std::atomic<bool>& runEnded) {
        std::uint64_t stopped = 0;
        if (!WaitFor([&] { return (stopped = AsaStopAnswered(service)) != 0; }, runEnded)) return;
        if (c.afterARead && !WaitFor([&] { return StateReadSince(service, stopped, c.lane); }, runEnded)) return;
        // ASA123's windows stopped with the stop.
        const std::size_t windowsBefore =
            ProductLogLines(dir.File("run/plugin/varnoke.log"), "ftg window ASA123 ").size();
        GoFromAnotherDevice(service);
        // The rolling window works on the route again once a state shows it
        // running, and the tags drawn after that show it.
        const auto windows = [&] {
          return ProductLogLines(dir.File("run/plugin/varnoke.log"), "ftg window ASA123 ").size() > windowsBefore;
        };
        if (!WaitFor(windows, runEnded)) return;
        TagWatch tags(dir.File("run/host.jsonl"), "ASA123");
        const std::size_t seen = tags.Seen().size();
        drawn = WaitFor(
            [&] {
              const std::vector<TagSeen>& now = tags.Seen();
              return now.size() > seen && now.back().status == "SENT";
            },
            runEnded);
        if (drawn) TellScript(dir, "ASA123 drawn running again");
      });
  ASSERT_EQ(run.exitCode, 0) << run.Describe() << FtgLog(dir) << service.RequestTrail();
  EXPECT_TRUE(drawn) << "the route resumed elsewhere was never drawn";
  const json served = service.state()["airports"]["KROC"]["ftg"];
  EXPECT_EQ(served["sessions"]["ASA123"]["stop"], "stop") << served.dump();
  EXPECT_FALSE(served["routes"].contains("ASA123")) << served.dump();
  const std::vector<std::string> chat = run.ChatTexts();
  EXPECT_EQ(std::count(chat.begin(), chat.end(), "FTG: EMERGENCY STOP - no routes to stop"), 0);
}

INSTANTIATE_TEST_SUITE_P(FtgWordsSimEndToEnd, FtgOtherDeviceSim,
                         ::testing::Values(OtherDeviceCase{"AtOnceWithTheLane", true, false},
                                           OtherDeviceCase{"AfterAReadWithTheLane", true, true},
                                           OtherDeviceCase{"AtOnceWithoutTheLane", false, false},
                                           OtherDeviceCase{"AfterAReadWithoutTheLane", false, true}),
                         [](const ::testing::TestParamInfo<OtherDeviceCase>& info) {
                           return std::string(info.param.name);
                         });

// ASA123 is stopped; the lane's answers are then slowed, so no state shows
// what follows. The controller's GO is applied by the service, its answer
// cut short ("the service may have applied it"); EMER STOP after the next
// timer call stops ASA123 all the same: in doubt, stop.
TEST(FtgWordsSimEndToEnd, AGoCutShortIsStoppedByTheEmergencyStopBeforeAnyStateShowsIt) {
  TempDir dir;
  KrocService kroc;
  const LocalService& service = kroc.service();
  StartSessions(service);
  json script = {
      WaitLog(0.5, "ftg window ASA123 @ KROC: "),
      TagFn(0.6, "ASA123", 7132),  // STOP
      WaitLog(0.7, "ftg route ASA123 @ KROC -> ok"),
      ftg_sim_e2e::Step(0.8, "pluginFiles", {{"slow.txt", "now\n"}}),
      WaitScript(0.9, "lane slowed"),
      TagFn(1.0, "ASA123", 7133),  // GO
      WaitScript(1.1, "the GO told cut short"),
  };
  Append(script, EmergencyStop(1.2));
  script.push_back(WaitLogCount(1.3, "ftg route ASA123 @ KROC -> ok", 2));
  script.push_back(ftg_sim_e2e::Step(1.4, "end", true));
  std::uint64_t slowedAt = 0;
  const SimRun run = RunBeside(
      kroc, Scenario("KROC FTG a GO cut short, then EMER STOP", 60.0, script, SessionTraffic()), dir,
      [&](const std::atomic<bool>& runEnded) {
        if (!WaitFor([&] { return std::filesystem::exists(dir.File("run/plugin/slow.txt")); }, runEnded)) return;
        service.addFault({{"method", "POST"}, {"path", "/api/ftg/KROC/route"}, {"count", 1}, {"truncate", true},
                          {"bodyContains", kAsaGoBody}});
        for (const char* path : {"/api/es/poll/KROC", "/api/ftg/KROC"}) {
          service.addFault({{"method", "GET"}, {"path", path}, {"count", 100000}, {"delayMs", 90000}});
        }
        // The poll held now answers at the next change; the one after it
        // waits out the delay.
        slowedAt = service.lastSeq();
        service.act({{"action", "lvp"}, {"icao", "KROC"}, {"on", true}});
        if (!WaitFor([&] { return !service.RequestsTo("GET", "/api/es/poll/KROC", slowedAt).empty(); }, runEnded)) {
          return;
        }
        TellScript(dir, "lane slowed");
        // Told at a timer call: EMER STOP comes after it.
        FileFollower chat(dir.File("run/chat.txt"));
        const auto told = [&] {
          for (const std::string& line : chat.NewLines()) {
            if (line.ends_with("FTG GO ASA123 @ KROC: the answer was cut short - the service may have applied it")) {
              return true;
            }
          }
          return false;
        };
        if (WaitFor(told, runEnded)) TellScript(dir, "the GO told cut short");
      });
  ASSERT_EQ(run.exitCode, 0) << run.Describe() << FtgLog(dir) << service.RequestTrail();
  const std::vector<json> posts = Bodies(service, "/api/ftg/KROC/route", "ASA123");
  ASSERT_EQ(posts.size(), 3u) << service.RequestTrail();
  EXPECT_FALSE(posts[1].contains("stop")) << "the GO";
  EXPECT_EQ(posts[2].value("stop", ""), "stop") << "EMER STOP's stop of ASA123";
  const json served = service.state()["airports"]["KROC"]["ftg"];
  EXPECT_EQ(served["sessions"]["ASA123"]["stop"], "stop") << served.dump();
  for (const json& poll : service.RequestsTo("GET", "/api/es/poll/KROC", slowedAt)) {
    EXPECT_NE(poll["status"], 200) << "no state read after the slowing came in before the end";
  }
}

// The controller presses GO for ASA123 and, while the service trickles the
// GO's answer for over five seconds, EMER STOP: the stops reach the service
// while the GO's answer still trickles, not behind it.
TEST(FtgWordsSimEndToEnd, AnEmergencyStopDoesNotWaitBehindAGoWhoseAnswerTrickles) {
  TempDir dir;
  KrocService kroc;
  const LocalService& service = kroc.service();
  StartSessions(service);
  // {"ok":true} one byte every 500 ms: 5.5 s.
  service.addFault({{"method", "POST"}, {"path", "/api/ftg/KROC/route"}, {"count", 1}, {"trickleMs", 500},
                    {"bodyContains", kAsaGoBody}});
  json script = {
      WaitLog(0.5, "ftg window ASA123 @ KROC: "),
      TagFn(0.6, "ASA123", 7132),  // STOP
      WaitLog(0.7, "ftg route ASA123 @ KROC -> ok"),
      TagFn(0.8, "ASA123", 7133),  // GO
      WaitScript(0.9, "GO trickling"),
  };
  Append(script, EmergencyStop(1.0));
  // The STOP, EMER STOP's stop, the GO, and the stop sent again after it.
  script.push_back(WaitLogCount(1.1, "ftg route ASA123 @ KROC -> ok", 4));
  script.push_back(ftg_sim_e2e::Step(1.2, "end", true));
  const SimRun run = RunBeside(kroc, Scenario("KROC FTG EMER STOP beside a trickling GO", 60.0, script,
                                              SessionTraffic()),
                               dir, [&](const std::atomic<bool>& runEnded) {
                                 const auto goArrived = [&] {
                                   for (const json& body : Bodies(service, "/api/ftg/KROC/route", "ASA123")) {
                                     if (!body.contains("stop")) return true;
                                   }
                                   return false;
                                 };
                                 if (WaitFor(goArrived, runEnded)) TellScript(dir, "GO trickling");
                               });
  ASSERT_EQ(run.exitCode, 0) << run.Describe() << FtgLog(dir) << service.RequestTrail();
  double goAt = -1.0;
  std::vector<double> stopsAt;
  for (const json& request : service.RequestsTo("POST", "/api/ftg/KROC/route")) {
    const std::string body = request["body"];
    if (body.find(kAsaGoBody) != std::string::npos && body.find("\"stop\"") == std::string::npos) {
      goAt = request["t"];
    } else if (goAt >= 0.0 && body.find("\"stop\"") != std::string::npos) {
      stopsAt.push_back(request["t"]);
    }
  }
  ASSERT_GE(goAt, 0.0) << service.RequestTrail();
  // ASA123's and DAL2's, and ASA123's once more once the GO's request ended:
  // the GO could have landed after the first.
  ASSERT_EQ(stopsAt.size(), 3u) << service.RequestTrail();
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_LT(stopsAt[i] - goAt, 5.0) << "a stop waited behind the GO's answer\n" << service.RequestTrail();
  }
  EXPECT_GE(stopsAt[2] - goAt, 5.0) << "sent again once the GO was answered\n" << service.RequestTrail();
  const json served = service.state()["airports"]["KROC"]["ftg"];
  EXPECT_EQ(served["sessions"]["ASA123"]["stop"], "stop") << served.dump();
  EXPECT_FALSE(served["routes"].contains("ASA123")) << served.dump();
}

// The service holds ASA123's STOP past the plug-in's time-out (kept: "no
// answer"), fails its next tries, and takes the controller's GO, drawn SENT;
// then it applies the held STOP. The scope shows ASA123 stopped, as the
// service has it, and the chat says what is known: stopped at the service
// now, the STOP may have landed after the GO.
TEST(FtgWordsSimEndToEnd, AStopTheServiceHeldLandsAfterTheGoAndIsTold) {
  TempDir dir;
  KrocService kroc;
  const LocalService& service = kroc.service();
  StartSessions(service);
  service.addFault({{"method", "POST"}, {"path", "/api/ftg/KROC/route"}, {"count", 1}, {"delayMs", 120000},
                    {"bodyContains", kAsaStopBody}});
  service.addFault(AsaStopsFail());
  const std::string told =
      "^ASA123 @ KROC: stopped at the service now - your STOP of [0-9]{2}:[0-9]{2}:[0-9]{2} may have landed after "
      "your GO$";
  const json script = {
      WaitLog(0.5, "ftg window ASA123 @ KROC: "),
      TagFn(0.6, "ASA123", 7132),  // STOP, held
      WaitLog(0.7, "ftg route ASA123 @ KROC -> kept: no answer from the server"),
      TagFn(0.8, "ASA123", 7133),  // GO
      WaitLog(0.9, "ftg route ASA123 @ KROC -> ok"),
      WaitScript(1.0, "the held stop landed"),
      WaitScript(1.2, "ASA123 drawn stopped and told"),
      ftg_sim_e2e::Step(1.3, "end", true),
  };
  const SimRun run = RunBeside(
      kroc, Scenario("KROC FTG a held stop lands after GO", 60.0, script, SessionTraffic()), dir,
      [&](const std::atomic<bool>& runEnded) {
        TagWatch tags(dir.File("run/host.jsonl"), "ASA123");
        if (!WaitFor([&] { return ShownAfter(tags.Seen(), "STOP", "SENT"); }, runEnded)) return;
        service.clearFaults();
        service.releaseDelays();
        if (!WaitFor([&] { return AsaStopAnswered(service) != 0; }, runEnded)) return;
        TellScript(dir, "the held stop landed");
        // STOP, SENT after the GO, then STOP again.
        const auto stoppedAgain = [&] {
          const std::vector<TagSeen>& seen = tags.Seen();
          auto at = std::find_if(seen.begin(), seen.end(), [](const TagSeen& tag) { return tag.status == "STOP"; });
          at = std::find_if(at, seen.end(), [](const TagSeen& tag) { return tag.status == "SENT"; });
          return std::any_of(at, seen.end(), [](const TagSeen& tag) { return tag.status == "STOP"; });
        };
        FileFollower chat(dir.File("run/chat.txt"));
        const std::regex landed(told);
        bool toldLanded = false;
        const auto drawnAndTold = [&] {
          for (const std::string& line : chat.NewLines()) {
            const std::size_t text = line.rfind('\t');
            if (std::regex_search(line.substr(text == std::string::npos ? 0 : text + 1), landed)) toldLanded = true;
          }
          return toldLanded && stoppedAgain();
        };
        if (WaitFor(drawnAndTold, runEnded)) TellScript(dir, "ASA123 drawn stopped and told");
      });
  ASSERT_EQ(run.exitCode, 0) << run.Describe() << FtgLog(dir) << service.RequestTrail();
  EXPECT_EQ(service.state()["airports"]["KROC"]["ftg"]["sessions"]["ASA123"]["stop"], "stop");
  const std::vector<std::string> statuses = StatusesOf(run, "ASA123");
  ASSERT_FALSE(statuses.empty());
  EXPECT_EQ(statuses.back(), "STOP") << ::testing::PrintToString(statuses);
}

}  // namespace ftg_words_e2e
