// The REL tick on a fake host over KROC's runway data and REL anchors: a
// landing on 22 lights the entrances of 04/22 once and puts each out once
// behind it, the states leaving as one document per airport and tick; the
// warning for a claimed runway without entrances; REL.log; the lights of a
// released runway going out once.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <mutex>
#include <sstream>

#include <nlohmann/json.hpp>

#include "../state/state_fixture.h"
#include "automation/automation_state.h"
#include "automation/ticks.h"
#include "automation_fixture.h"
#include "platform/sys/clock.h"
#include "state/keys.h"
#include "support/fake_host.h"

namespace {

using nlohmann::json;

// Each test drives the REL tick end to end: it claims a runway, places fake targets, ticks, and
// reads what came out through the outbox, the log lines, the chat or REL.log. The runway data,
// claims, anchors and outbox are shared globals, so the constructor clears them and loads KROC,
// and the destructor clears them again for the next test.
class RelTick : public ::testing::Test {
 protected:
  RelTick() : scope_(host_) {
    ResetSharedState();
    ResetAutomationState();
    std::lock_guard<std::mutex> lock(stateMutex);
    runwayGeometries = KrocRunwayRecords();
    airportElevationsFt["KROC"] = kKrocElevationFt;
    relAnchors = KrocRelAnchors();
    // Where these tests edit the shared anchors they raise this counter under the same lock, so a
    // tick can tell that the data is new. Claims go through ownershipChanged instead.
    ++changeCounter;
  }
  ~RelTick() override {
    // Turned off here and not only at the end of the test that uses it, because a failed ASSERT
    // returns early and would leave the global flag on for the next test.
    relLogEnabled.store(false);
    ResetAutomationState();
    ResetSharedState();
  }

  void ClaimRel(const std::string& runway, bool mine = true) {
    {
      // The inner block releases the mutex before the selection runs. A std::mutex can't be locked
      // twice by one thread, so a selection that takes it would hang. A release stores false under
      // the key and does not erase it.
      std::lock_guard<std::mutex> lock(stateMutex);
      relClaims[MakeCompositeKey("KROC", runway)] = mine;
      ownershipChanged.store(true);
    }
    SelectThlRelRunways(plugin_);
  }

  // An aircraft at (along, cross) of 22, `height` ft above the field.
  void Put(const std::string& callsign, double along, double cross, double relative, double knots,
           double height = 0.0) {
    // Removing the old target first keeps one target per callsign, so a test moves an aircraft by
    // putting it again.
    Remove(callsign);
    FakeTarget t;
    t.callsign = callsign;
    const LatLon p = PlaceOn(r22_, along, cross);
    t.lat = p.lat;
    t.lon = p.lon;
    t.altitude = static_cast<int>(std::lround(kKrocElevationFt + height));
    t.groundSpeed = static_cast<int>(std::lround(knots));
    // The 720 keeps the sum positive, since fmod keeps the sign of its input. With a bearing near
    // 211.5 and relative -60 the sum is 871.5, which leaves 151.5 before rounding. The host holds
    // whole degrees, feet and knots, so positions are exact but headings are not.
    t.heading = static_cast<int>(std::lround(std::fmod(r22_.bearing + relative + 720.0, 360.0)));
    host_.targets.push_back(t);
  }
  void Remove(const std::string& callsign) {
    std::erase_if(host_.targets, [&](const FakeTarget& t) { return t.callsign == callsign; });
  }

  // One tick of both engines, THL first, at the present clock. It neither moves time nor empties
  // the outbox; a test does both itself.
  void Tick() {
    RunThlTick(plugin_);
    RunRelTick(plugin_);
  }
  static void MoveClock(double seconds) { AdvanceClockForTest(static_cast<std::int64_t>(seconds * 1e9)); }

  // The light-state posts queued since the last call.
  static std::vector<LightStatusPost> TakePosts() {
    // Copying and clearing under one lock means that no post can slip in between and be lost.
    // After the clear, an empty result proves that later ticks queued nothing.
    std::lock_guard<std::mutex> lock(stateMutex);
    std::vector<LightStatusPost> posts(lightStatusOutbox.begin(), lightStatusOutbox.end());
    lightStatusOutbox.clear();
    return posts;
  }

  // A file that can't be opened reads as an empty string, so "nothing logged yet" holds whether
  // REL.log is missing or empty.
  std::string RelLog() const {
    std::ifstream in(log_.folder().File("REL.log"));
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  const AutomationRunway r22_ = KrocDirection("04/22", "22");
  // Members are built in the order they are declared, so the host has to stand before the scope
  // that takes it. It is also destroyed after that scope.
  FakeHost host_;
  FakeHostScope scope_;
  BareHostPlugIn plugin_;
  ProductLogScope log_;
};

TEST_F(RelTick, ALandingLightsTheEntrancesAheadOnceAndPutsEachOutOnceBehindIt) {
  ClaimRel("04/22");
  EXPECT_EQ(log_.Lines("REL runways"), (std::vector<std::string>{"REL runways: KROC/04 KROC/22"}));
  ASSERT_EQ(automationState.rel.relRunways.size(), 2u);

  // A 3° approach at 140 kt, touching down 300 m past the threshold and
  // braking at 2 m/s² down to 15 kt, then turning off left at 1800 m.
  std::map<std::string, std::vector<bool>> switches;  // per light, its states in order
  std::vector<json> documents;
  // 140 kt is 72 m/s, so the flight needs about 60 s to touch down, 32 s to brake to 15 kt and 41
  // s to pass 1900 m. That is some 133 s, within the 150 s the loop allows.
  double along = -4000, knots = 140;
  bool turnedOff = false;
  for (int second = 0; second < 150 && !turnedOff; ++second) {
    // Height above the field in feet on the glide path. At -4000 m, 4300 m are left to the
    // touchdown point, and 4300 x tan 3° x 3.28084 gives about 739 ft. Past 300 m the formula
    // turns negative and max holds it at 0.
    const double height = std::max(0.0, (300.0 - along) * std::tan(3.0 * kDegToRad) * 3.28084);
    if (along < 1800) {
      Put("JBU401", along, 0, 0, knots, height);
    } else {
      // Positive cross is left of the direction of travel. The aircraft leaves the centre line at
      // 40 m across and goes on outwards, with its heading 60° to the left.
      Put("JBU401", along, 40 + (along - 1800), -60, 15);
      turnedOff = along > 1900;
    }
    Tick();
    for (const LightStatusPost& post : TakePosts()) {
      EXPECT_EQ(post.airport, "KROC");
      const json document = json::parse(post.body);
      documents.push_back(document);
      // The states are appended and not overwritten, so a light sent twice as on would show as
      // true, true, false and fail the check below.
      for (const auto& [name, on] : document.items()) switches[name].push_back(on.get<bool>());
    }
    MoveClock(1);
    const double v = knots * 0.514444;
    along += v;
    // Braking at 2 m/s² takes 2 / 0.514444, about 3.9 kt, off each second. The position has
    // already moved with the speed from before this step.
    if (along > 300) knots = std::max(15.0, knots - 2.0 / 0.514444);
  }
  ASSERT_TRUE(turnedOff);

  // Lit together, in one document, while 30 s out.
  ASSERT_FALSE(documents.empty());
  // Parsed JSON is compared, so the order of the names in the body does not matter. A light's name
  // is "REL-" and the entrance's id.
  EXPECT_EQ(documents[0], json({{"REL-A-04", true}, {"REL-A-22", true}, {"REL-A1", true}, {"REL-A3", true},
                                {"REL-C-22", true}, {"REL-E-22", true}, {"REL-N", true}}));
  // Each went out once after.
  ASSERT_EQ(switches.size(), 7u);
  for (const auto& [name, states] : switches) EXPECT_EQ(states, (std::vector<bool>{true, false})) << name;
  const std::vector<std::string> lines = log_.Lines("REL KROC -> ");
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], "REL KROC -> ON: A-04 A-22 A1 A3 C-22 E-22 N");
  EXPECT_TRUE(automationState.tracks.HasRelTrack("JBU401"));

  // Gone: nothing more leaves.
  Remove("JBU401");
  // The 15 s have to outlast trackExpirySec, or the track would still be there at the end. The
  // outbox is read once after the loop, so a post from any of these ticks would be found.
  for (int i = 0; i < 15; ++i) {
    MoveClock(1);
    Tick();
  }
  EXPECT_TRUE(TakePosts().empty());
  EXPECT_FALSE(automationState.tracks.HasRelTrack("JBU401")) << "forgotten after trackExpirySec";
}

TEST_F(RelTick, TheEntrancesTheServiceShowsLitAreLoggedAsTheyChange) {
  ClaimRel("04/22");
  // This tick sees the anchors before a change is served, and the expected lines hold nothing from
  // it. Only later differences are logged.
  Tick();
  const auto serve = [](const std::string& id, bool lit) {
    std::lock_guard<std::mutex> lock(stateMutex);
    for (RelAnchor& anchor : relAnchors)
      if (anchor.id == id) anchor.lit = lit;
    ++changeCounter;
  };
  serve("A1", true);
  Tick();
  serve("N", true);
  Tick();
  // The second tick after N meets unchanged data and must not repeat N's line.
  Tick();
  serve("A1", false);
  Tick();
  // The slash in the prefix picks the lines of single entrances and leaves out the "REL KROC -> "
  // lines of the engine's own switching.
  EXPECT_EQ(log_.Lines("REL KROC/"), (std::vector<std::string>{"REL KROC/A1 -> ON (served)", "REL KROC/N -> ON (served)",
                                                               "REL KROC/A1 -> OFF (served)"}));
}

TEST_F(RelTick, AReleasedRunwayPutsItsLitEntrancesOutOnce) {
  ClaimRel("04/22");
  Put("CROSS", 650, 20, 90, 35);  // crossing 22 at the entrance E-22
  Tick();
  std::vector<LightStatusPost> posts = TakePosts();
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(json::parse(posts[0].body), json({{"REL-E-22", true}}));

  // The aircraft still stands in the crossing, so the light goes out because of the release and
  // not because the traffic has left.
  ClaimRel("04/22", false);
  Tick();
  posts = TakePosts();
  ASSERT_EQ(posts.size(), 1u);
  // Compared as text, so the body holds this one light and nothing else.
  EXPECT_EQ(posts[0].body, R"({"REL-E-22":false})");
  Tick();
  EXPECT_TRUE(TakePosts().empty());
}

TEST_F(RelTick, AClaimedRunwayWithoutEntrancesIsToldOnceAndAgainAfterANewClaim) {
  {
    // The map loses the anchors of 07/25.
    std::lock_guard<std::mutex> lock(stateMutex);
    // Only anchors whose sole runway is 07/25 go. One that names a further runway stays.
    std::erase_if(relAnchors, [](const RelAnchor& a) { return a.runways == std::vector<std::string>{"07/25"}; });
    ++changeCounter;
  }
  const std::string warning = "REL: no published REL geometry for KROC RWY 07/25 - nothing will light there.";
  // Counts the lines with exactly this text and checks the handler and flags of each on the way,
  // so those checks run again at every call.
  const auto warnings = [&] {
    int count = 0;
    for (const FakeChatLine& line : host_.chat) {
      if (line.text != warning) continue;
      ++count;
      EXPECT_EQ(line.handler, "Varnoke");
      EXPECT_EQ(FlagsOf(line), (std::vector<bool>{true, true, false, true, false}));
    }
    return count;
  };
  ClaimRel("04/22");
  ClaimRel("07/25");
  Tick();
  Tick();
  EXPECT_EQ(warnings(), 1);
  EXPECT_EQ(host_.chat.size(), 1u) << "04/22 has its entrances";
  ClaimRel("07/25", false);
  // This tick lets the engine see the runway unclaimed. The claim that follows is then a new one
  // and is warned about again, while the second tick after it adds nothing.
  Tick();
  ClaimRel("07/25");
  Tick();
  Tick();
  EXPECT_EQ(warnings(), 2);
}

TEST_F(RelTick, AnEntranceOfARunwayTheDataLacksIsLeftOutWithOneLogLine) {
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    // A copy of a real anchor differs from it only in id and runway, so the unknown runway alone
    // can be the reason it is left out.
    RelAnchor old = relAnchors[0];
    old.id = "OLD";
    old.runways = {"09/27"};
    relAnchors.push_back(old);
    ++changeCounter;
  }
  ClaimRel("04/22");
  Tick();
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    // Raises the counter without changing any data. The entrances look new to the next tick, yet
    // the line about OLD must not come a second time.
    ++changeCounter;
  }
  Tick();
  EXPECT_EQ(log_.Lines("REL KROC/OLD"),
            (std::vector<std::string>{
                "REL KROC/OLD: its runways (09/27) are none of KROC's runway data - not switched"}));
  // As many entrances as KROC has anchors: OLD was dropped and took no other with it.
  EXPECT_EQ(automationState.rel.entrances.list.size(), KrocRelAnchors().size());
}

TEST_F(RelTick, RelLogWhileItIsOn) {
  ClaimRel("04/22");
  Put("CROSS", 650, 20, 90, 35);
  Put("FAR", 0, 5000, 0, 0);
  Tick();
  EXPECT_EQ(RelLog(), "") << "off at load";
  relLogEnabled.store(true);
  MoveClock(1);
  Tick();
  const std::string log = RelLog();
  ASSERT_EQ(log.front(), '[');
  // The host reports whole degrees: 0.4° off square, the target drifts.
  EXPECT_NE(log.find("] REL tick (2 tgt)\n  TGT CROSS    04        s=  -20.0 t= +1791.5"), std::string::npos) << log;
  // The same aircraft in the frame of the other direction. The along values 1791.5 and 650.0 add
  // up to the length between the two thresholds, 2441.5 m, and the cross value changes its sign.
  // FAR is counted in the "2 tgt" of the header but gets no line.
  EXPECT_NE(log.find("  TGT CROSS    22        s=  +20.0 t=  +650.0"), std::string::npos) << log;
  EXPECT_EQ(log.find("TGT FAR"), std::string::npos) << "5 km across";
  // The light is on because 1791, the distance along 04, lies in the window from 1731 to 1832. For
  // N below, 650 along 22 lies short of 936, so it stays off although the line names the same
  // aircraft.
  EXPECT_NE(log.find("  KROC E-22 ON    <- CROSS  [crossing t=1791 in [1731,1832] reach=21] hot\n"), std::string::npos)
      << log;
  EXPECT_NE(log.find("  KROC N off   <- CROSS  [crossing t=650 in [936,1036] reach=20] clear\n"), std::string::npos)
      << log;
  EXPECT_NE(log.find("  KROC F-07 off  \n"), std::string::npos) << "07/25 is not claimed";
  relLogEnabled.store(false);
  // A tick with the log off must leave the file as it was, to the last character.
  Tick();
  EXPECT_EQ(RelLog(), log);
}

}  // namespace
