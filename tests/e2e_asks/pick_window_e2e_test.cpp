// Pick windows at KROC: a bar that cannot choose between its two lines asks
// the controller through a pick window whose row lights the line; a right
// click opens a bar's window whose rows switch all its lines on and off; an
// IHP's window switches the IHP.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "asks_e2e.h"

namespace {

using nlohmann::json;

const std::string kA3 = "A3";  // lines "A3-04" onto 04 and "A3-22" onto 22, neither a default

// Whether a post switched the line to `on` (lines switched together share
// one state map).
bool Switched(const std::vector<json>& posts, const std::string& line, bool on) {
  const std::string name = "LEAD-" + line;
  return std::any_of(posts.begin(), posts.end(), [&](const json& body) {
    return body.contains(name) && body[name].is_boolean() && body[name].get<bool>() == on;
  });
}

// No line of the product log says a screen command was ignored.
void ExpectEveryCommandHandled(const ConductedRun& run) {
  EXPECT_TRUE(run.LogLines("screen command ignored").empty());
}

TEST(KrocPickWindowEndToEnd, ABarThatCannotChooseAsksAndThePickedRowLightsTheLine) {
  TempDir dir;
  KrocService kroc;
  // UAL7 waits at A3 without a departure runway while 04 and 22 are both
  // active: either line could be its way.
  json scenario = LeadOnScenario(
      {ParkedDeparture("UAL7", BehindBar(kA3, 40), 322, "")},
      {{{"at", 0.1}, {"waitFor", WaitForFile("conductor.txt", "^seen$")}},
       {{"at", 0.2}, {"click", BarClick("main", kA3)}},
       {{"at", 0.3}, {"waitFor", WaitForProductLog("lead-on KROC/A3: cannot choose - opened the pick menu")}},
       {{"at", 0.4}, {"snapshot", "ask"}},
       {{"at", 0.5},
        {"click", {{"screen", "main"}, {"type", 7003}, {"id", Key({"lom", "KROC", kA3, "pick:0"})}, {"within", 10}}}},
       {{"at", 0.6}, {"waitFor", WaitForFile("conductor.txt", "^lit$")}},
       // The pick's mini window lasts "leadMiniSec"; the ask's window goes with it.
       {{"at", 0.7}, {"advanceClock", 6}},
       {{"at", 0.8}, {"waitFor", WaitForFile("conductor.txt", "^closed$")}}},
      {{"log", true}});
  scenario["screens"] = json::array({ScreenOver(kA3)});
  scenario["active"] = {{"KROC", {{"dep", {"04", "22"}}, {"arr", {"22"}}}}};
  ConductedRun run(kroc, scenario, dir.File("run"));

  ASSERT_TRUE(run.AwaitTimerAfterObject(7001, KrocKey(kA3))) << run.Report();
  run.Signal("seen");
  ASSERT_TRUE(run.Await([&] { return Switched(LeadOnPosts(kroc.service()), "A3-04", true); }))
      << run.Report();
  run.Signal("lit");
  ASSERT_TRUE(run.Await([&] {
    const std::vector<json> events = EventsSoFar(dir.File("run"));
    double advanced = -1;
    for (const json& event : events)
      if (event["event"] == "clockAdvance") advanced = event["t"];
    if (advanced < 0) return false;
    for (const json& event : events)
      if (event["event"] == "screenObjects" && event["t"].get<double>() > advanced) {
        bool open = false;
        for (const json& object : event["objects"]) open = open || IdStartsWith(object, "lom\x1F");
        if (!open) return true;
      }
    return false;
  })) << run.Report();
  run.Signal("closed");
  const SimRun& result = run.Finish();
  ASSERT_EQ(result.exitCode, 0) << result.Describe();

  // The window as the refresh before the picture registered it.
  const double shot = SnapshotTime(result.events, "ask");
  const std::string prefix = Key({"lom", "KROC", kA3, ""});
  const std::vector<json> window =
      ObjectsWhere(result.events, shot, [&](const json& object) { return IdStartsWith(object, prefix); });
  std::vector<std::string> ids;
  for (const json& object : window) ids.push_back(object["id"].get<std::string>().substr(prefix.size()));
  EXPECT_EQ(ids, (std::vector<std::string>{"drag", "close", "pick:0", "pick:1", "all", "off"}));
  ASSERT_EQ(window.size(), 6u);
  EXPECT_EQ(window[0]["type"], 7011);
  EXPECT_TRUE(window[0]["movable"].get<bool>());

  // The picture shows it: the title bar with its text, the two lines' rows
  // in their colours.
  const PngImage picture = ReadPng(dir.File("run/screens/main-ask.png"));
  ASSERT_TRUE(picture.ok());
  const RECT title = AreaOf(window[0]);
  EXPECT_EQ(picture.At(title.left + 3, title.top + 15), RGB(70, 70, 72)) << "title bar";
  EXPECT_GT(CountColour(picture, title, RGB(216, 216, 220)), 10) << "title text";
  EXPECT_GT(CountColour(picture, AreaOf(window[2]), RGB(64, 200, 224)), 0) << "row of line 1";
  EXPECT_GT(CountColour(picture, AreaOf(window[3]), RGB(236, 166, 60)), 0) << "row of line 2";
  const RECT off = AreaOf(window[5]);
  EXPECT_EQ(picture.At(off.right - 3, off.bottom), RGB(52, 52, 54)) << "window background";

  // The row lit the line the controller picked, and nothing else.
  const std::vector<json> posts = LeadOnPosts(kroc.service());
  EXPECT_FALSE(Switched(posts, "A3-22", true));
  EXPECT_EQ(run.LogLines("lead-on KROC/A3 -> "), (std::vector<std::string>{"lead-on KROC/A3 -> line 1 on (mask 1)"}));
  EXPECT_TRUE(run.LogLines("lead-on ask ").empty()) << "the ask was answered";
  ExpectEveryCommandHandled(run);
}

TEST(KrocPickWindowEndToEnd, ARightClickOpensABarsWindowWhoseRowsSwitchItsLinesAndItsIhp) {
  TempDir dir;
  KrocService kroc;
  // The apron's IHPs are this controller's too.
  kroc.service().act(
      {{"action", "claim"}, {"icao", "KROC"}, {"runway", "APRON"}, {"kind", "bar"}, {"token", kDemoToken},
       {"callsign", "KROC_TWR"}});
  auto right = [](const std::string& bar) {
    json click = BarClick("main", bar);
    click["button"] = "right";
    return click;
  };
  auto row = [](const std::string& bar, const std::string& item) {
    return json{{"screen", "main"}, {"type", 7003}, {"id", Key({"lom", "KROC", bar, item})}, {"within", 10}};
  };
  json scenario = KrocScenario(1.0, {{"log", true}},
                               {{{"at", 0.1}, {"click", right("A-22")}},
                                {{"at", 0.2}, {"click", row("A-22", "all")}},
                                {{"at", 0.3}, {"waitFor", WaitForFile("conductor.txt", "^lit$")}},
                                {{"at", 0.4}, {"click", row("A-22", "off")}},
                                {{"at", 0.5}, {"waitFor", WaitForFile("conductor.txt", "^dark$")}},
                                {{"at", 0.6}, {"click", right("E-L")}},
                                {{"at", 0.7}, {"click", row("E-L", "ihp:on")}},
                                {{"at", 0.8}, {"waitFor", WaitForFile("conductor.txt", "^ihp$")}}});
  scenario["active"] = {{"KROC", {{"dep", {"22"}}, {"arr", {"22"}}}}};
  ConductedRun run(kroc, scenario, dir.File("run"));
  const LocalService& service = kroc.service();

  // "All lead-ons ON": the bar drops and both its lines light.
  ASSERT_TRUE(run.Await([&] {
    const std::vector<json> posts = LeadOnPosts(service);
    return Switched(posts, "A-22-22", true) && Switched(posts, "A-22-X", true);
  })) << run.Report();
  const std::uint64_t lit = service.lastSeq();
  run.Signal("lit");
  // "All lead-ons OFF": both go out.
  ASSERT_TRUE(run.Await([&] {
    const std::vector<json> posts = LeadOnPosts(service, lit);
    return Switched(posts, "A-22-22", false) && Switched(posts, "A-22-X", false);
  })) << run.Report();
  run.Signal("dark");
  // "IHP ON": the IHP's command.
  const json ihpOn = {{"id", "IHP-E-L"}, {"on", true}};
  auto posted = [&](const json& body) {
    for (const json& request : service.RequestsTo("POST", "/api/status/KROC"))
      if (json::parse(request["body"].get<std::string>(), nullptr, false) == body) return true;
    return false;
  };
  ASSERT_TRUE(run.Await([&] { return posted(ihpOn); })) << run.Report();
  run.Signal("ihp");
  const SimRun& result = run.Finish();
  ASSERT_EQ(result.exitCode, 0) << result.Describe();

  EXPECT_TRUE(posted({{"id", "A-22"}, {"on", false}})) << "the bar dropped for its lines";
  EXPECT_EQ(run.LogLines("lead-on KROC/A-22 -> "),
            (std::vector<std::string>{"lead-on KROC/A-22 -> all lines on", "lead-on KROC/A-22 -> all off"}));
  EXPECT_EQ(run.LogLines("ihp KROC/"), (std::vector<std::string>{"ihp KROC/E-L -> ON"}));
  ExpectEveryCommandHandled(run);
}

// A line the service has out of service shows in the bar's window as such,
// in the INOP colour; its row picks nothing and the log says why.
TEST(KrocPickWindowEndToEnd, AnOutOfServiceLineShowsAsSuchAndItsRowPicksNothing) {
  TempDir dir;
  KrocService kroc;
  kroc.service().act({{"action", "inop"}, {"icao", "KROC"}, {"id", "LEAD-A-22-X"}, {"on", true}});
  json right = BarClick("main", "A-22");
  right["button"] = "right";
  const std::string inopRow = Key({"lom", "KROC", "A-22", "inop:1"});
  json scenario = KrocScenario(
      60.0, {{"log", true}},
      {{{"at", 0.1}, {"click", right}},
       // Drawn so once the service's list of lights out of service is in.
       {{"at", 0.2}, {"click", {{"screen", "main"}, {"type", 7003}, {"id", inopRow}, {"within", 60}}}},
       {{"at", 0.3},
        {"waitFor", WaitForProductLog("lead-on KROC/A-22: line 2 is out of service \\(INOP\\) - nothing picked")}},
       {{"at", 0.4}, {"snapshot", "inop"}},
       {{"at", 0.5}, {"end", true}}});
  scenario["active"] = {{"KROC", {{"dep", {"22"}}, {"arr", {"22"}}}}};
  const SimRun result = kroc.Run(scenario, dir.File("run"));
  ASSERT_EQ(result.exitCode, 0) << result.Describe();

  const std::string prefix = Key({"lom", "KROC", "A-22", ""});
  const std::vector<json> window = ObjectsWhere(result.events, SnapshotTime(result.events, "inop"),
                                                [&](const json& object) { return IdStartsWith(object, prefix); });
  std::vector<std::string> ids;
  for (const json& object : window) ids.push_back(object["id"].get<std::string>().substr(prefix.size()));
  ASSERT_EQ(ids, (std::vector<std::string>{"drag", "close", "pick:0", "inop:1", "all", "off"}));
  const PngImage picture = ReadPng(dir.File("run/screens/main-inop.png"));
  ASSERT_TRUE(picture.ok());
  EXPECT_GT(CountColour(picture, AreaOf(window[3]), RGB(255, 150, 30)), 0) << "the INOP colour";
  EXPECT_EQ(CountColour(picture, AreaOf(window[3]), RGB(236, 166, 60)), 0) << "not line 2's own colour";

  // Nothing was picked: the bar stayed, no line was switched.
  for (const json& request : kroc.service().RequestsTo("POST", "/api/status/KROC")) {
    const json body = json::parse(request["body"].get<std::string>(), nullptr, false);
    EXPECT_NE(body, (json{{"id", "A-22"}, {"on", false}}));
    EXPECT_FALSE(body.contains("LEAD-A-22-X") && body["LEAD-A-22-X"] == true);
  }
  std::vector<std::string> log = ProductLogLines(dir.File("run/plugin/varnoke.log"), "lead-on KROC/A-22");
  // A first status read that comes after the first lead-on pass (a loaded
  // machine) leaves the lit bars' notes that their automation waits for it.
  std::erase_if(log, [](const std::string& line) {
    return line.ends_with(": light status unavailable - automatic ON paused; OFF available");
  });
  EXPECT_EQ(log, (std::vector<std::string>{"lead-on KROC/A-22: line 2 is out of service (INOP) - nothing picked"}));
}

}  // namespace
