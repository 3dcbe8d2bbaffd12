// The simulated host's traffic as a plug-in (sim-probe.so) meets it, through
// the real binary: position reports at each target's own period with their
// ages, generated aircraft moving, flight-plan and ground-state steps, and
// the tags: the plug-in's items asked for every aircraft on every refresh,
// drawn legibly in the aircraft's label, and a tag function clicked on the
// drawn tag.
#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/gdi/gdi.h"
#include "png_image.h"
#include "sim/contrast.h"
#include "sim/projection.h"
#include "sim/radar_picture.h"
#include "sim_scenarios.h"
#include "support/json_file.h"
#include "support/sim_run.h"
#include "support/temp_dir.h"
#include "support/test_paths.h"

namespace {

using nlohmann::json;

constexpr COLORREF kTaxiwayLine = RGB(0xc8, 0xb4, 0x00);  // KROC's taxiway centre lines

json NodeAt(const std::string& id) {
  return ReadJsonFile(std::string(VARNOKE_SOURCE_DIR) + "/data/airports/KROC/taxinet.json")["nodes"][id];
}

// ASA9 stands still on taxiway A at node 1590, its label over the taxiway's
// centre line; UAL5 taxis west along A from node 1668, reporting every 2 s.
json TrafficScenario() {
  const json asa9 = NodeAt("1590"), ual5 = NodeAt("1668");
  json s = KrocScenario(4.5);
  s["screens"] = {{{"name", "main"},
                   {"width", 500},
                   {"height", 200},
                   {"centre", {(asa9[0].get<double>() + ual5[0].get<double>()) / 2,
                               (asa9[1].get<double>() + ual5[1].get<double>()) / 2}},
                   {"metresPerPixel", 1.0}}};
  s["traffic"] = {
      {{"callsign", "UAL5"},
       {"reportPeriod", 2},
       {"flightPlan", {{"origin", "KROC"}, {"destination", "KORD"}, {"type", "B738"}, {"wake", "M"},
                       {"departureRunway", "22"}, {"groundState", "TAXI"}}},
       {"movement", {{"kind", "depart"}, {"from", "1668"}}}},
      {{"callsign", "ASA9"},
       {"appearAt", 0.5},
       {"flightPlan", {{"origin", "KROC"}, {"destination", "KSEA"}, {"type", "B739"}, {"wake", "M"}}},
       {"track", {{{"t", 0}, {"lat", asa9[0]}, {"lon", asa9[1]}, {"alt", 559}, {"hdg", 270}}}}}};
  AddStep(s, 0.3, "snapshot", "before");
  AddStep(s, 1.2, "flightPlan", {{"callsign", "UAL5"}, {"departureRunway", "28"}});
  AddStep(s, 1.4, "groundState", {{"callsign", "ASA9"}, {"state", "PUSH"}});
  AddStep(s, 2.2, "tagFunction", {{"callsign", "ASA9"}, {"function", 9201}});
  AddStep(s, 3.0, "chat", ".probe targets");
  AddStep(s, 4.4, "chat", ".probe tags");
  return s;
}

class SimTraffic : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new TempDir();
    run_ = new SimRun(RunSim(TrafficScenario(), dir_->File("run"), WithProbe()));
  }
  static void TearDownTestSuite() {
    delete run_;
    delete dir_;
  }

  static std::string Screen(const std::string& name) { return dir_->File("run/screens/main-" + name + ".png"); }
  // The last tag drawn for `callsign` before the run's end.
  static json LastTag(const std::string& callsign) {
    json found;
    for (const json& refresh : run_->Events("tags"))
      for (const json& tag : refresh["tags"])
        if (tag["callsign"] == callsign) found = tag;
    return found;
  }

  static TempDir* dir_;
  static SimRun* run_;
};

TempDir* SimTraffic::dir_ = nullptr;
SimRun* SimTraffic::run_ = nullptr;

TEST_F(SimTraffic, EachTargetReportsAtItsOwnPeriodAndTheRecordShowsTheAges) {
  ASSERT_EQ(run_->exitCode, 0) << run_->Describe();
  std::map<std::string, std::vector<double>> reports;
  for (const json& report : run_->Events("report")) {
    reports[report["callsign"]].push_back(report["reportedAt"]);
    EXPECT_EQ(report["age"], 0) << report.dump();
  }
  EXPECT_EQ(reports["UAL5"], (std::vector<double>{0, 2, 4}));
  EXPECT_EQ(reports["ASA9"], (std::vector<double>{0.5, 1.5, 2.5, 3.5, 4.5}));

  // Before each timer call: the age of each target's last report.
  std::vector<int> ual5, asa9;
  for (const json& ages : run_->Events("reportAges")) {
    ual5.push_back(ages["ages"].value("UAL5", -1));
    asa9.push_back(ages["ages"].value("ASA9", -1));
  }
  EXPECT_EQ(ual5, (std::vector<int>{1, 0, 1, 0}));
  EXPECT_EQ(asa9, (std::vector<int>{0, 0, 0, 0}));

  // The plug-in sees the same: UAL5's report of 2 s, a second old, moving
  // west on A with the runway the step gave it; ASA9 with its new state.
  const std::vector<std::string> targets = LinesStartingWith(*run_, "target ");
  ASSERT_EQ(targets.size(), 2u) << run_->Describe();
  EXPECT_NE(targets[0].find("target UAL5 "), std::string::npos) << targets[0];
  EXPECT_NE(targets[0].find(" recv=1 "), std::string::npos) << targets[0];
  EXPECT_NE(targets[0].find(" dep=28 "), std::string::npos) << targets[0];
  EXPECT_EQ(targets[0].find(" gs=0 "), std::string::npos) << "UAL5 should be taxiing: " << targets[0];
  EXPECT_NE(targets[1].find("target ASA9 "), std::string::npos) << targets[1];
  EXPECT_NE(targets[1].find(" state=PUSH "), std::string::npos) << targets[1];
  EXPECT_TRUE(Said(*run_, "flight plan update UAL5 dep=28 arr=")) << run_->Describe();
}

TEST_F(SimTraffic, TheHostAsksForEveryTagItemOfEveryAircraftOnEveryRefresh) {
  ASSERT_EQ(run_->exitCode, 0) << run_->Describe();
  const std::vector<json> refreshes = run_->Events("tags");
  const std::vector<json> screens = run_->Events("screenObjects");
  ASSERT_EQ(refreshes.size(), screens.size());
  for (std::size_t i = 0; i < refreshes.size(); ++i) {
    const json& refresh = refreshes[i];
    EXPECT_EQ(refresh["refresh"], screens[i]["refresh"]);
    std::vector<std::string> callsigns;
    for (const json& tag : refresh["tags"]) {
      callsigns.push_back(tag["callsign"]);
      ASSERT_EQ(tag["items"].size(), 2u) << tag.dump();
      EXPECT_EQ(tag["items"][0]["text"], "T-" + tag["callsign"].get<std::string>());
      EXPECT_EQ(tag["items"][0]["colour"], "#ffc828");
      EXPECT_EQ(tag["items"][1]["text"], tag["callsign"] == "ASA9" ? "dark" : "") << "only A... get the dark item";
    }
    // Every aircraft on the scope: ASA9 from 0.5 s, the second refresh on
    // (the screen's opening, then one every 0.5 s; nothing else asks for one).
    EXPECT_EQ(callsigns.size(), refresh["refresh"].get<int>() >= 2 ? 2u : 1u) << refresh.dump();
  }
  // The requests the record shows up to the probe's count are the ones it counted.
  std::map<std::string, int> asked;
  for (const json& event : run_->events) {
    if (event["event"] == "chatCommand" && event["line"] == ".probe tags") break;
    if (event["event"] != "tags") continue;
    for (const json& tag : event["tags"])
      for (const json& item : tag["items"]) ++asked[tag["callsign"].get<std::string>() + "/" + item["code"].dump()];
  }
  // The plug-in counted the same requests.
  std::string counted = "tag requests";
  for (const auto& [key, count] : asked) counted += " " + key + "=" + std::to_string(count);
  EXPECT_TRUE(Said(*run_, counted)) << counted << "\n" << run_->Describe();
}

// The text as the host draws a tag item: the coverage (0..1) of each pixel by
// the glyphs, drawn white on black in the tag's font at the same place.
std::vector<double> Coverage(const std::string& text, int width, int height) {
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bitmap = CreateCompatibleBitmap(dc, width, height);
  HGDIOBJ oldBitmap = SelectObject(dc, bitmap);
  HFONT font = CreateTagTextFont();
  HGDIOBJ oldFont = SelectObject(dc, font);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, RGB(255, 255, 255));
  SetTextAlign(dc, TA_LEFT | TA_TOP);
  TextOutA(dc, 0, 0, text.c_str(), static_cast<int>(text.size()));
  std::vector<double> coverage;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) coverage.push_back(GetRValue(GetPixel(dc, x, y)) / 255.0);
  SelectObject(dc, oldFont);
  SelectObject(dc, oldBitmap);
  DeleteObject(font);
  DeleteObject(bitmap);
  DeleteDC(dc);
  return coverage;
}

// The pixels of `area` in `picture` that differ from `text` drawn there in
// `colour` on `background`.
int Mismatches(const PngImage& picture, const json& area, const std::string& text, COLORREF colour,
               COLORREF background) {
  const int left = area[0], top = area[1], width = area[2].get<int>() - left, height = area[3].get<int>() - top;
  const std::vector<double> coverage = Coverage(text, width, height);
  int wrong = 0;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const double c = coverage[static_cast<std::size_t>(y * width + x)];
      const COLORREF seen = picture.At(left + x, top + y);
      auto expected = [&](int (*channel)(COLORREF)) { return channel(background) * (1 - c) + channel(colour) * c; };
      if (std::abs(GetRValue(seen) - expected(GetRValue)) > 12 || std::abs(GetGValue(seen) - expected(GetGValue)) > 12 ||
          std::abs(GetBValue(seen) - expected(GetBValue)) > 12)
        ++wrong;
    }
  }
  return wrong;
}

COLORREF Colour(const json& text) {
  const std::string hex = text;
  const unsigned long rgb = std::stoul(hex.substr(1), nullptr, 16);
  return RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

TEST_F(SimTraffic, ThePlugInsTagTextsAreInThePicture) {
  ASSERT_EQ(run_->exitCode, 0) << run_->Describe();
  const PngImage picture = ReadPng(Screen("final"));
  ASSERT_TRUE(picture.ok());
  const json tag = LastTag("ASA9");
  for (const json& item : tag["items"]) {
    SCOPED_TRACE(item.dump());
    const COLORREF colour = Colour(item["colour"]), background = Colour(item["background"]);
    EXPECT_EQ(Mismatches(picture, item["area"], item["text"], colour, background), 0);
    // The comparison tells texts apart.
    EXPECT_GT(Mismatches(picture, item["area"], item["text"].get<std::string>() == "dark" ? "dank" : "T-ASA8", colour,
                         background),
              3);
  }
}

// Every text of every label: each pixel of its box is the background, the
// text's colour or a blend of the two (nothing else shows through), and the
// text's fully drawn pixels stand out from the background by at least the
// contrast a reader needs.
TEST_F(SimTraffic, LabelsAreLegibleOnEveryBackgroundAndNoCentreLineRunsThroughThem) {
  ASSERT_EQ(run_->exitCode, 0) << run_->Describe();
  const PngImage picture = ReadPng(Screen("final"));
  const PngImage before = ReadPng(Screen("before"));
  ASSERT_TRUE(picture.ok() && before.ok());

  for (const std::string callsign : {"ASA9", "UAL5"}) {
    const json tag = LastTag(callsign);
    std::vector<json> texts(tag["lines"].begin(), tag["lines"].end());
    for (const json& item : tag["items"])
      if (item.contains("area")) texts.push_back(item);
    ASSERT_GE(texts.size(), 3u) << tag.dump();
    for (const json& text : texts) {
      SCOPED_TRACE(callsign + " " + text.dump());
      const COLORREF ink = Colour(text["colour"]), paper = Colour(text["background"]);
      const double dr = GetRValue(ink) - GetRValue(paper), dg = GetGValue(ink) - GetGValue(paper),
                   db = GetBValue(ink) - GetBValue(paper);
      const double span = dr * dr + dg * dg + db * db;
      int inked = 0, foreign = 0;
      for (int y = text["area"][1]; y < text["area"][3]; ++y) {
        for (int x = text["area"][0]; x < text["area"][2]; ++x) {
          const COLORREF p = picture.At(x, y);
          const double pr = GetRValue(p) - GetRValue(paper), pg = GetGValue(p) - GetGValue(paper),
                       pb = GetBValue(p) - GetBValue(paper);
          const double f = std::clamp((pr * dr + pg * dg + pb * db) / span, 0.0, 1.0);
          if (std::hypot(pr - f * dr, pg - f * dg, pb - f * db) > 12) ++foreign;
          if (f >= 0.9) {
            ++inked;
            EXPECT_GE(ContrastRatio(p, paper), kLegibleContrast) << "at " << x << "," << y;
          }
        }
      }
      EXPECT_EQ(foreign, 0) << "pixels that are neither the text nor its background";
      EXPECT_GE(inked, 5) << "no text drawn";
    }
  }

  // ASA9's label stands over taxiway A: its centre line ran through that box
  // before the aircraft came, and does not now.
  const json box = LastTag("ASA9")["area"];
  int linesBefore = 0, linesNow = 0;
  for (int y = box[1].get<int>() + 1; y < box[3].get<int>() - 1; ++y)
    for (int x = box[0].get<int>() + 1; x < box[2].get<int>() - 1; ++x) {
      linesBefore += before.At(x, y) == kTaxiwayLine;
      linesNow += picture.At(x, y) == kTaxiwayLine;
    }
  EXPECT_GT(linesBefore, 10);
  EXPECT_EQ(linesNow, 0);
}

TEST_F(SimTraffic, ATagFunctionIsClickedOnTheTagAsDrawn) {
  ASSERT_EQ(run_->exitCode, 0) << run_->Describe();
  // Where the refresh before the click drew ASA9's tag.
  json drawn;
  for (const json& event : run_->events) {
    if (event["event"] == "callback" && event["name"] == "OnTagFunction") break;
    if (event["event"] != "tags") continue;
    for (const json& tag : event["tags"])
      if (tag["callsign"] == "ASA9") drawn = tag["area"];
  }
  ASSERT_FALSE(drawn.is_null());
  const int l = drawn[0], t = drawn[1], r = drawn[2], b = drawn[3];
  const std::string expected = "tag function 9201 item= asel=ASA9 pt=" + std::to_string((l + r) / 2) + "," +
                               std::to_string((t + b) / 2) + " area=" + std::to_string(l) + "," + std::to_string(t) +
                               "," + std::to_string(r) + "," + std::to_string(b);
  EXPECT_TRUE(Said(*run_, expected)) << expected << "\n" << run_->Describe();
}

}  // namespace

// What the sim did with the scenario that its writer may not expect is said
// on standard error and kept in the record, and the run goes on: here an
// edge of the taxi network from a node to itself, and an aircraft that
// waits for ever at a position it was told to push back from.
TEST(SimTrafficNotes, ArePrintedAndRecordedAndTheRunGoesOn) {
  TempDir dir;
  json network = ReadJsonFile(std::string(VARNOKE_SOURCE_DIR) + "/data/airports/KROC/taxinet.json");
  network["edges"].push_back({{"id", 9001}, {"a", "1668"}, {"b", "1668"}});
  WriteFileOrDie(dir.File("taxinet.json"), network.dump());
  const json gate = NodeAt("1590");
  json s = KrocScenario(1.5);
  s["taxiNetworks"] = {{"KROC", dir.File("taxinet.json")}};
  s["traffic"] = {{{"callsign", "ASA1"},
                   {"flightPlan", {{"origin", "KROC"}, {"destination", "KBOS"}, {"type", "B738"}, {"wake", "M"},
                                   {"departureRunway", "22"}}},
                   {"movement", {{"kind", "depart"},
                                 {"from", {gate[0].get<double>() + 0.0003, gate[1]}},
                                 {"pushback", true}}}}};
  const SimRun run = RunSim(s, dir.File("run"), WithProbe());
  ASSERT_EQ(run.exitCode, 0) << run.Describe();

  const std::vector<json> notes = run.Events("note");
  ASSERT_EQ(notes.size(), 2u) << run.Describe();
  const std::string loop = notes[0]["text"], wait = notes[1]["text"];
  EXPECT_NE(loop.find("joins node \"1668\" to itself"), std::string::npos) << loop;
  EXPECT_NE(wait.find("traffic[0] (ASA1) stops at 0.0 s to wait for a \"push\" clearance"), std::string::npos) << wait;
  for (const std::string& text : {loop, wait})
    EXPECT_NE(run.stderrText.find(": note: " + text + "\n"), std::string::npos) << run.stderrText;
}
