// The THL engine's step per runway: the hold-down, the lit length, changes
// only (with the creep rule), the alert and its sound.
#include "automation/thl_engine.h"

#include <gtest/gtest.h>

#include "automation/thl_alert_sound.h"
#include "automation_fixture.h"

namespace {

ThlStateEntry Red(double distance = 0.0, bool anticipated = false) {
  return {true, anticipated, "BAW1", "DLH2", distance};
}

TEST(ThlEngineStep, TheHoldDownReplaysTheLastRedForMinDwell) {
  ThlHold hold;
  const ThlStateEntry clear{false, false, "BAW1", "", 0.0};
  EXPECT_EQ(EvaluateThlRunway(clear, hold, 100.0, 3.0), clear);  // never red: no hold
  EXPECT_EQ(EvaluateThlRunway(Red(400), hold, 100.0, 3.0), Red(400));
  EXPECT_EQ(EvaluateThlRunway(clear, hold, 101.0, 3.0), Red(400));
  EXPECT_EQ(EvaluateThlRunway(clear, hold, 102.999, 3.0), Red(400));
  EXPECT_EQ(EvaluateThlRunway(clear, hold, 103.0, 3.0), clear);
  // A new red renews the hold.
  EXPECT_EQ(EvaluateThlRunway(Red(500, true), hold, 104.0, 3.0), Red(500, true));
  EXPECT_EQ(EvaluateThlRunway(clear, hold, 106.5, 3.0), Red(500, true));
}

TEST(ThlEngineStep, TheLitLengthEndsAtAHazardLinedUpAhead) {
  const ThlEngine p;
  const struct {
    double distance;
    std::int32_t feet;
  } cases[] = {{0, 1500}, {-5, 1500}, {400, 938}, {100, 0}, {114, 0}, {571.2, 1500}, {3000, 1500}};
  for (const auto& c : cases) EXPECT_EQ(ThlLitFeet(p, c.distance), c.feet) << c.distance;
}

TEST(ThlEngineStep, OnlyChangesAreSentAndALengthCreepingByEightFeetOrLessNeverIs) {
  const ThlEngine p;
  const AutomationRunway r27 = [] {
    AutomationRunway r;
    r.airport = "EGLL";
    r.designator = "27R";
    return r;
  }();
  // Hazard distances giving 938, 946, 947, 942 and 950 ft.
  const auto distance = [&](int feet) { return feet / 3.28084 + p.thlStart; };
  const struct {
    std::vector<int> feet;
    std::vector<int> sent;  // the lengths sent, the first tick's "on" included
  } cases[] = {
      {{938, 946}, {938}},
      {{938, 947}, {938, 947}},
      {{938, 942, 946, 950}, {938}},
      {{938, 929}, {938, 929}},
  };
  for (const auto& c : cases) {
    bool lit = false;
    std::int32_t last = 0;
    std::vector<int> sent;
    for (int feet : c.feet) {
      const ThlRunwayStep step = StepThlRunway(p, r27, Red(distance(feet)), lit, last, true, false);
      ASSERT_EQ(step.feet, feet);
      if (step.command) {
        EXPECT_TRUE(step.command->on);
        sent.push_back(step.command->length);
      }
      lit = true;
      last = step.feet;
    }
    EXPECT_EQ(sent, c.sent) << c.feet.size();
  }

  // Red to clear: one "off" without a length or callsigns; clear to clear:
  // nothing.
  ThlRunwayStep off = StepThlRunway(p, r27, {false, false, "BAW1", "", 0.0}, true, 938, false, false);
  ASSERT_TRUE(off.command);
  EXPECT_TRUE(off.falling);
  EXPECT_EQ(off.command->airport, "EGLL");
  EXPECT_EQ(off.command->name, "THL-27R");
  EXPECT_FALSE(off.command->on);
  EXPECT_EQ(off.command->length, -1);
  EXPECT_TRUE(off.command->armed.empty() && off.command->hazard.empty() && !off.command->predicted);
  EXPECT_FALSE(StepThlRunway(p, r27, {}, false, 0, true, true).command);
}

TEST(ThlEngineStep, ANewRedIsAnnouncedAndSoundsOnlyWhenAnticipatedWithTheSoundOn) {
  const ThlEngine p;
  AutomationRunway r27;
  r27.airport = "EGLL";
  r27.designator = "27R";

  ThlRunwayStep step = StepThlRunway(p, r27, Red(0, true), false, 0, true, true);
  EXPECT_TRUE(step.rising);
  EXPECT_EQ(step.chatText, "THL 27R RED  BAW1 <- DLH2  (anticipated)");
  EXPECT_TRUE(step.playSound);
  ASSERT_TRUE(step.command);
  EXPECT_EQ(step.command->length, 1500);
  EXPECT_EQ(step.command->armed, "BAW1");
  EXPECT_EQ(step.command->hazard, "DLH2");
  EXPECT_TRUE(step.command->predicted);

  EXPECT_FALSE(StepThlRunway(p, r27, Red(0, true), false, 0, true, false).playSound);
  step = StepThlRunway(p, r27, Red(400), false, 0, true, true);
  EXPECT_EQ(step.chatText, "THL 27R RED  BAW1 <- DLH2");
  EXPECT_FALSE(step.playSound);

  // While the runway's last episode is still being recorded the command
  // goes without the callsigns.
  step = StepThlRunway(p, r27, Red(400), false, 0, false, true);
  ASSERT_TRUE(step.command);
  EXPECT_TRUE(step.command->armed.empty() && step.command->hazard.empty() && !step.command->predicted);
  EXPECT_EQ(step.chatText, "THL 27R RED  BAW1 <- DLH2");

  // Staying red says nothing more.
  step = StepThlRunway(p, r27, Red(0, true), true, 1500, false, true);
  EXPECT_FALSE(step.rising || step.playSound || step.command);
  EXPECT_TRUE(step.chatText.empty());

  EXPECT_EQ(ThlAlertText("09", {true, false, "", "", 0.0}), "THL 09 RED");

  // What the product log says of each command.
  step = StepThlRunway(p, r27, Red(0, true), false, 0, true, false);
  EXPECT_EQ(ThlCommandLogText(*step.command), "THL EGLL/27R -> ON 1500 ft BAW1 <- DLH2 (anticipated)");
  step = StepThlRunway(p, r27, Red(400), false, 0, false, false);
  EXPECT_EQ(ThlCommandLogText(*step.command), "THL EGLL/27R -> ON 938 ft");
  EXPECT_EQ(ThlCommandLogText(ThlOffCommand("EGLL", "27R")), "THL EGLL/27R -> OFF");
}

// One alert, one RED line: a runway that leaves the THL runways and comes
// back red for the same departure and hazard rises again but says nothing;
// a decision not red ends the alert, and another hazard is another alert.
TEST(ThlEngineStep, TheRedLineOfOneAlertIsSaidOnce) {
  const auto red = [](const char* armed, const char* hazard) {
    return ThlStateEntry{true, false, armed, hazard, 0.0};
  };
  const ThlStateEntry dark{};
  struct Step {
    const char* runway;
    ThlStateEntry decision;
    bool rising;
    bool said;
  } steps[] = {
      {"22", red("DAL1", "N512RC"), true, true},
      {"22", red("DAL1", "N512RC"), false, false},
      {"22", red("DAL1", "N512RC"), true, false},  // back in the list
      {"04", red("DAL1", "N512RC"), true, true},   // another runway's own alert
      {"22", red("DAL1", "UAL5"), true, true},
      {"22", dark, false, false},
      {"22", red("DAL1", "UAL5"), true, true},
      {"22", red("DAL1", "N512RC"), false, false},  // the hazard changed while red
      {"22", red("DAL1", "N512RC"), true, false},
  };
  std::unordered_map<std::string, ThlToldAlert> told;
  int i = 0;
  for (const Step& s : steps) {
    EXPECT_EQ(NoteThlAlert(told, std::string("KROC\x1f") + s.runway, s.decision, s.rising), s.said) << "step " << i;
    ++i;
  }
}

TEST(ThlAlertSound, IsACompleteWaveImageOfTheStatedForm) {
  const auto& w = thlAlertSound;
  const auto u32 = [&](std::size_t at) {
    return static_cast<std::uint32_t>(w[at]) | static_cast<std::uint32_t>(w[at + 1]) << 8 |
           static_cast<std::uint32_t>(w[at + 2]) << 16 | static_cast<std::uint32_t>(w[at + 3]) << 24;
  };
  const auto u16 = [&](std::size_t at) { return static_cast<std::uint32_t>(w[at]) | static_cast<std::uint32_t>(w[at + 1]) << 8; };
  const auto text = [&](std::size_t at) { return std::string(reinterpret_cast<const char*>(&w[at]), 4); };
  ASSERT_EQ(w.size(), 37088u);
  EXPECT_EQ(text(0), "RIFF");
  EXPECT_EQ(u32(4), 37080u);
  EXPECT_EQ(text(8), "WAVE");
  EXPECT_EQ(text(12), "fmt ");
  EXPECT_EQ(u32(16), 16u);
  EXPECT_EQ(u16(20), 1u);      // PCM
  EXPECT_EQ(u16(22), 1u);      // mono
  EXPECT_EQ(u32(24), 44100u);
  EXPECT_EQ(u32(28), 88200u);
  EXPECT_EQ(u16(32), 2u);
  EXPECT_EQ(u16(34), 16u);
  EXPECT_EQ(text(36), "data");
  EXPECT_EQ(u32(40), 37044u);
  // Something is heard, and it starts and ends in silence (no click).
  int loudest = 0;
  for (std::size_t i = 44; i < w.size(); i += 2) loudest = std::max<int>(loudest, std::abs(static_cast<std::int16_t>(u16(i))));
  EXPECT_GT(loudest, 8000);
  EXPECT_EQ(static_cast<std::int16_t>(u16(44)), 0);
  EXPECT_LT(std::abs(static_cast<std::int16_t>(u16(w.size() - 2))), 200);
}

}  // namespace
