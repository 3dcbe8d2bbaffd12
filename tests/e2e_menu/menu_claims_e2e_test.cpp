// Claims and LVP from the menu through the simulated host with the real
// plug-in against the local service: a free runway's BAR box claims it (the
// service grants it, the box turns green) and a second click releases it; a
// runway another controller holds is refused with its text and nothing is
// sent; the LVP row switches the one claimed airport's LVP, and with claims
// at two airports opens the LVP panel, whose rows switch each airport.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "../sim/png_image.h"
#include "e2e_lights/test_airport.h"
#include "menu_e2e.h"
#include "support/local_service.h"
#include "support/sim_run.h"
#include "support/temp_dir.h"

namespace {

using nlohmann::json;

const std::string k25C = "bar\x1F" "EDDF\x1F" "25C";
const std::string k18 = "bar\x1F" "EDDF\x1F" "18";

class MenuClaimsEndToEnd : public ::testing::Test {
 protected:
  MenuClaimsEndToEnd() : service_(Options()) {}

  static LocalService::Options Options() {
    LocalService::Options options;
    options.dataDir = LightsDataDir();
    return options;
  }

  SimRun Run(const json& scenario) {
    SimRunOptions options;
    options.servicePort = service_.port();
    options.caFile = service_.caFile();
    return RunSim(scenario, dir_.File("run"), options);
  }

  std::vector<json> Posts(const std::string& path) const { return service_.RequestsTo("POST", path); }

  TempDir dir_;
  LocalService service_;
};

// The colour in the middle of the object `id` as the snapshot `name` shows it,
// the object as the last refresh before the snapshot registered it.
std::string BoxColour(const SimRun& run, const TempDir& dir, int snapshotStep, const std::string& name,
                      const std::string& id) {
  const json area = AreaOf(ObjectsBefore(run, StepTime(run, snapshotStep)), id);
  if (area.is_null()) return "(no object)";
  const PngImage picture = ReadPng(dir.File("run/screens/main-" + name + ".png"));
  return ColourText(picture.At((area[0].get<int>() + area[2].get<int>()) / 2,
                               (area[1].get<int>() + area[3].get<int>()) / 2));
}

// Once the airport's claims are known, a runway another controller holds
// shows as held and a click on it sends nothing. The claims are known when
// the poll lane owns the airport: its first answer carries them. (The
// airport's row can show earlier: while the new token's first request is out,
// the worker may not read the claims, and a click then meets the service's
// refusal instead.)
TEST_F(MenuClaimsEndToEnd, ABoxClaimsAndReleasesAFreeRunwayAndIsRefusedOneHeldByAnother) {
  service_.act({{"action", "claim"}, {"icao", "EDDF"}, {"runway", "18"}, {"callsign", "EDDF_N_TWR"}});
  // The snapshot comes a refresh after the grant is booked; the release click
  // after it, and the run ends once the release is answered.
  const SimRun run = Run(MenuScenario(
      2.6, {{"log", true}},
      {Step(0.9, "waitFor", WaitForProductLog("es poll: lane owns EDDF")),
       Step(1.0, "click", ClickOn(7002, "vrn")), Step(1.1, "click", ClickOnceShown(7003, "ap\x1F" "EDDF")),
       Step(1.2, "click", ClickOn(7003, k25C)), Step(1.3, "click", ClickOn(7003, k18)),
       Step(1.4, "waitFor", WaitForProductLog("  claim 25C @ EDDF -> ok")),
       Step(2.0, "snapshot", "claimed"),  // 6
       Step(2.1, "click", ClickOn(7003, k25C)),
       Step(2.2, "waitFor", WaitForProductLog("  release 25C @ EDDF -> ok"))}));
  ASSERT_EQ(run.exitCode, 0) << run.Describe();

  const std::vector<json> claims = Posts("/api/claims");
  ASSERT_EQ(claims.size(), 1u) << "nothing is sent for the runway another controller holds\n"
                               << service_.RequestTrail() << ReadFileOrEmpty(dir_.File("run/plugin/varnoke.log"));
  const json claim = json::parse(claims[0]["body"].get<std::string>());
  EXPECT_EQ(claim["runway"], "25C");
  EXPECT_EQ(claims[0]["status"], 200) << "granted";
  EXPECT_FALSE(claim.contains("auto")) << "a click, not an automatic re-claim";
  const std::vector<json> releases = Posts("/api/claims/release");
  ASSERT_EQ(releases.size(), 1u);
  EXPECT_EQ(json::parse(releases[0]["body"].get<std::string>())["runway"], "25C");
  EXPECT_GT(releases[0]["seq"].get<int>(), claims[0]["seq"].get<int>());
  EXPECT_EQ(ChatLines(run, "Runway 18 claimed by EDDF_N_TWR."), 1) << run.Describe();

  EXPECT_EQ(BoxColour(run, dir_, 6, "claimed", k25C), ColourText(RGB(70, 200, 130)));
  EXPECT_EQ(BoxColour(run, dir_, 6, "claimed", k18), ColourText(RGB(150, 96, 96)));
  // Given up again: the service holds 18 for the other controller only.
  const json held = service_.state()["claims"];
  ASSERT_EQ(held.size(), 1u) << held.dump();
  EXPECT_EQ(held[0]["runway"], "18");
}

TEST_F(MenuClaimsEndToEnd, TheLvpRowSwitchesTheOneClaimedAirport) {
  service_.act({{"action", "claim"}, {"icao", "EDDF"}, {"runway", "25C"}, {"token", "T1"}});
  // The row carries its command once the claim is read.
  // A timer call a second after the click shows its notice.
  const SimRun run = Run(MenuScenario(
      2.2, {{"log", true}},
      {Step(1.0, "click", ClickOn(7002, "vrn")), Step(1.1, "click", ClickOnceShown(7003, "lvp")),
       Step(1.2, "waitFor", WaitForProductLog("  LVP EDDF ON declared$"))}));
  ASSERT_EQ(run.exitCode, 0) << run.Describe();
  const std::vector<json> declared = Posts("/api/claims/lvp");
  ASSERT_EQ(declared.size(), 1u);
  const json body = json::parse(declared[0]["body"].get<std::string>());
  EXPECT_EQ(body["icao"], "EDDF");
  EXPECT_EQ(body["lvp"], true);
  EXPECT_EQ(ChatLines(run, "EDDF LVP ON - CAT II/III stop bars on every claimed runway."), 1) << run.Describe();
  EXPECT_EQ(service_.state()["airports"]["EDDF"]["lvp"], true);
}

// The claims of both airports may come from their poll lanes a moment after
// the bars, and one airport's before the other's: the LVP row is clicked once
// both are in (with one, it would switch that airport alone).
TEST_F(MenuClaimsEndToEnd, WithClaimsAtTwoAirportsTheLvpPanelSwitchesEach) {
  service_.act({{"action", "claim"}, {"icao", "EDDF"}, {"runway", "25C"}, {"token", "T1"}});
  service_.act({{"action", "claim"}, {"icao", "EDDM"}, {"runway", "08L"}, {"token", "T1"}});
  json scenario = MenuScenario(
      1.6, {{"log", true}},
      {Step(1.0, "click", ClickOn(7002, "vrn")), Step(1.1, "click", ClickOnceShown(7003, "ap\x1F" "EDDM")),
       Step(1.12, "waitFor", WaitForProductLog("claim GAINED: EDDF/25C")),
       Step(1.14, "waitFor", WaitForProductLog("claim GAINED: EDDM/08L")),
       Step(1.2, "click", ClickOnceShown(7003, "lvp")),
       Step(1.3, "snapshot", "lvp"),  // 5
       Step(1.4, "click", ClickOn(7003, "lvpap\x1F" "EDDM")),
       Step(1.5, "waitFor", WaitForProductLog("  LVP EDDM ON declared$"))});
  scenario["sector"].push_back(EddmSectorEntry());
  scenario["active"]["EDDM"] = {{"dep", {"08L"}}, {"arr", json::array()}};
  const SimRun run = Run(scenario);
  ASSERT_EQ(run.exitCode, 0) << run.Describe();

  // The panel instead of the menu: one row per airport.
  const json panel = ObjectsBefore(run, StepTime(run, 5));
  EXPECT_EQ(CommandIds(panel), (std::vector<std::string>{"lvpclose", "lvpap\x1F" "EDDF", "lvpap\x1F" "EDDM"}));
  const json title = AreaOf(panel, "lvpdrag");
  ASSERT_FALSE(title.is_null());
  const PngImage picture = ReadPng(dir_.File("run/screens/main-lvp.png"));
  EXPECT_EQ(ColourText(picture.At(title[0].get<int>() + 122, title[1].get<int>() + 9)),
            ColourText(RGB(70, 70, 72)))
      << "the title bar";

  const std::vector<json> declared = Posts("/api/claims/lvp");
  ASSERT_EQ(declared.size(), 1u);
  const json body = json::parse(declared[0]["body"].get<std::string>());
  EXPECT_EQ(body["icao"], "EDDM");
  EXPECT_EQ(body["lvp"], true);
}

}  // namespace
