// Lead-off rows at KROC with 04/22 claimed, in the simulated host against the
// local service: rows the plug-in lit more than 8 s before (the clock moved
// past that, and past a pass of the worker that installed the airport map
// read before they were lit) go dark at once when the controller steps the
// lead-off mode to "Off" or the arrival runway changes from 22 to 04. The
// service's own record of the switches tells when the rows it shows became
// what the mode wants.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "e2e_leadon/leadon_e2e.h"

namespace {

using nlohmann::json;

// The lead-off rows of the bars of 04/22, by the runway they lead off.
const std::vector<std::string> kLeadOffIdsOf22 = {"LO-A-04-22", "LO-A1-22", "LO-A2-22", "LO-A3-22", "LO-E-22-22"};
const std::vector<std::string> kLeadOffIdsOf04 = {"LO-N-04", "LO-E-22-04", "LO-A-22-04", "LO-C-22-04"};

// Row id -> inhibited, as the service starts (its map lists every row) with
// the switches of `posts` applied in order.
std::map<std::string, bool> ServedLeadOffRows(const std::vector<json>& posts) {
  std::map<std::string, bool> rows;
  for (const json& row : KrocHolds()["leadOff"]) rows[row.get<std::string>()] = true;
  for (const json& post : posts) {
    if (post["status"] != 200) continue;
    const json body = json::parse(post["body"].get<std::string>());
    for (const json& id : body["ids"]) rows[id.get<std::string>()] = body["on"].get<bool>();
  }
  return rows;
}

bool ShowsRows(const std::map<std::string, bool>& served, const std::map<std::string, bool>& wanted) {
  for (const auto& [id, inhibited] : wanted) {
    const auto it = served.find(id);
    if (it == served.end() || it->second != inhibited) return false;
  }
  return true;
}

std::map<std::string, bool> WantedRows(const std::vector<std::string>& dark, const std::vector<std::string>& lit) {
  std::map<std::string, bool> wanted;
  for (const std::string& id : dark) wanted[id] = true;
  for (const std::string& id : lit) wanted[id] = false;
  return wanted;
}

// Whether the simulated host's record has an event of `name`.
bool HostEventSeen(const std::string& outDir, const std::string& name) {
  std::ifstream in(outDir + "/host.jsonl");
  for (std::string line; std::getline(in, line);) {
    const json event = json::parse(line, nullptr, false);
    if (event.is_object() && event.value("event", "") == name) return true;
  }
  return false;
}

std::vector<json> InhibitPosts(const LocalService& service, std::uint64_t since = 0) {
  return service.RequestsTo("POST", "/api/lead/KROC/inhibit", since);
}

// A run at KROC with 22 active: once the rows of 22 are lit (and the service
// took it), the clock moves 30 s on and the scenario waits until a pass of
// the worker installed the airport map after that; then `steps` (from 1.0
// on), each waiting for the conductor's word "go<i>" before it, then the
// conductor's "done".
class AgedLeadOffRows : public ::testing::Test {
 protected:
  json Scenario(const std::vector<json>& steps) const {
    json script = {{{"at", 0.1}, {"waitFor", WaitForProductLog("lead-off KROC: 5 row\\(s\\) ON \\(runway active for arrival\\)")}},
                   {{"at", 0.2}, {"waitFor", WaitForFile("conductor.txt", "^lit$")}},
                   {{"at", 0.3}, {"advanceClock", 30}},
                   {{"at", 0.4}, {"waitFor", WaitForFile("conductor.txt", "^aged$")}}};
    double at = 1.0;
    for (std::size_t i = 0; i < steps.size(); ++i) {
      script.push_back({{"at", at}, {"waitFor", WaitForFile("conductor.txt", "^go" + std::to_string(i) + "$")}});
      json step = steps[i];
      step["at"] = at + 0.1;
      script.push_back(step);
      at += 1.0;
    }
    script.push_back({{"at", at}, {"waitFor", WaitForFile("conductor.txt", "^done$")}});
    script.push_back({{"at", at + 0.1}, {"end", true}});
    json scenario = KrocScenario(at + 1.0, {{"log", true}}, script);
    scenario["name"] = "KROC lead-off rows";
    scenario["active"] = {{"KROC", {{"dep", {"22"}}, {"arr", {"22"}}}}};
    return scenario;
  }

  // Until the service took the switch of the rows of 22, then until a pass
  // of the worker began after the clock moved and ended.
  void AgeTheRows(ConductedRun& run) {
    const LocalService& service = kroc_.service();
    ASSERT_TRUE(run.Await([&] { return ShowsRows(ServedLeadOffRows(InhibitPosts(service)), WantedRows({}, kLeadOffIdsOf22)); }))
        << run.Report() << service.RequestTrail();
    run.Signal("lit");
    ASSERT_TRUE(run.Await([&] { return HostEventSeen(dir_.File("run"), "clockAdvance"); })) << run.Report();
    // Each state push begins a pass: the second one after the move comes
    // after the pass of the first was installed.
    const std::uint64_t moved = service.lastSeq();
    ASSERT_TRUE(run.Await([&] { return service.RequestsTo("POST", "/api/es/state", moved).size() >= 2; }))
        << run.Report() << service.RequestTrail();
    // The map held when the rows were lit was read before: it was read again
    // right after the service took the switch, not a minute later.
    const std::vector<json> switched = InhibitPosts(service);
    ASSERT_FALSE(switched.empty());
    EXPECT_FALSE(service.RequestsTo("GET", "/api/holds/KROC", switched.front()["seq"].get<std::uint64_t>()).empty())
        << service.RequestTrail();
    run.Signal("aged");
  }

  // Signals step `i` and waits until the service shows `wanted`; the seconds
  // from the first lead-off post after the step to the one that made it so,
  // by the service's own clock.
  double StepUntilShown(ConductedRun& run, int i, const std::map<std::string, bool>& wanted) {
    const LocalService& service = kroc_.service();
    const std::uint64_t before = service.lastSeq();
    run.Signal("go" + std::to_string(i));
    bool shown = false;
    double first = -1.0, last = -1.0;
    EXPECT_TRUE(run.Await([&] {
      std::vector<json> applied;
      first = -1.0;
      for (const json& post : InhibitPosts(service)) {
        applied.push_back(post);
        if (post["seq"].get<std::uint64_t>() <= before) continue;
        if (first < 0) first = post["t"].get<double>();
        if (ShowsRows(ServedLeadOffRows(applied), wanted)) {
          last = post["t"].get<double>();
          shown = true;
          return true;
        }
      }
      return false;
    })) << "step " << i << ": the service never showed the rows as the mode wants\n"
        << run.Report() << service.RequestTrail();
    return shown ? last - first : 1e9;
  }

  TempDir dir_;
  KrocService kroc_;
};

TEST_F(AgedLeadOffRows, AChangeOfArrivalRunwayDarkensTheRowsOfTheOldOneAtOnce) {
  ConductedRun run(kroc_, Scenario({{{"active", {{"KROC", {{"dep", {"04"}}, {"arr", {"04"}}}}}}}}), dir_.File("run"));
  AgeTheRows(run);
  if (HasFatalFailure()) return;
  const double took = StepUntilShown(run, 0, WantedRows(kLeadOffIdsOf22, kLeadOffIdsOf04));
  EXPECT_LT(took, 2.0) << kroc_.service().RequestTrail();
  RecordProperty("secondsToDark", std::to_string(took));
  run.Signal("done");
  const SimRun& result = run.Finish();
  ASSERT_EQ(result.exitCode, 0) << result.Describe();
  EXPECT_EQ(ProductLogLines(dir_.File("run/plugin/varnoke.log"), "lead-off KROC: 5 row(s) OFF"),
            std::vector<std::string>{"lead-off KROC: 5 row(s) OFF (runway not active for arrival)"});
}

TEST_F(AgedLeadOffRows, LeadOffOffAfterOnDarkensEveryRowAtOnce) {
  const json stepMode = {{"click", {{"screen", "main"}, {"type", 7003}, {"id", "leadoff"}, {"unregistered", true}}}};
  ConductedRun run(kroc_, Scenario({stepMode, stepMode}), dir_.File("run"));
  AgeTheRows(run);
  if (HasFatalFailure()) return;
  std::vector<std::string> all = kLeadOffIdsOf22;
  all.insert(all.end(), kLeadOffIdsOf04.begin(), kLeadOffIdsOf04.end());
  // "On": the rows of 04 light beside those of 22.
  const double on = StepUntilShown(run, 0, WantedRows({}, all));
  EXPECT_LT(on, 2.0);
  // "Off": every row goes dark.
  const double off = StepUntilShown(run, 1, WantedRows(all, {}));
  EXPECT_LT(off, 2.0) << kroc_.service().RequestTrail();
  RecordProperty("secondsToDark", std::to_string(off));
  run.Signal("done");
  const SimRun& result = run.Finish();
  ASSERT_EQ(result.exitCode, 0) << result.Describe();
}

}  // namespace
