// The THL tick on a fake host: what it hands the service worker (commands,
// frames documents), what it tells the controller (chat, sound), what it
// leaves for the screens, and how it copes with targets it cannot measure.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <mutex>

#include <nlohmann/json.hpp>

#include "../state/state_fixture.h"
#include "automation/automation_state.h"
#include "automation/thl_alert_sound.h"
#include "automation/ticks.h"
#include "automation_fixture.h"
#include "config/settings.h"
#include "platform/sys/clock.h"
#include "platform/sys/system.h"
#include "state/keys.h"
#include "state/thl_display.h"
#include "state/thl_frames.h"
#include "support/fake_host.h"

namespace {

// Runs the THL tick against a fake host and checks what comes out in the shared outboxes, the
// host's chat, the log and the recorded sounds. A test claims a runway with ClaimThl, which also
// runs the selection, places aircraft with Put, moves the test clock and then calls Tick. The
// claim has to come before the ticks, because a runway that is not selected gets no lights.
// Outboxes, displays and claims are globals under stateMutex, so the fixture resets them before
// and after each test, and its readers return copies made under the lock.
struct SoundLog : PlatformRecorder {
  std::vector<std::pair<std::size_t, unsigned>> sounds;
  void SoundPlayed(const void*, std::size_t size, unsigned flags) override { sounds.emplace_back(size, flags); }
  void BrowserOpened(const std::string&) override {}
};

class ThlTick : public ::testing::Test {
 protected:
  ThlTick() : scope_(host_) {
    ResetSharedState();
    ResetAutomationState();
    InstallPlatformRecorder(&sounds_);
    std::lock_guard<std::mutex> lock(stateMutex);
    runwayGeometries = KrocRunwayRecords();
  }
  ~ThlTick() override {
    // Takes the recorder out while sounds_ still exists; members are destroyed only after this
    // body, and a pointer left installed would then dangle.
    InstallPlatformRecorder(nullptr);
    // One test switches the sound on, so it is put back here for the tests that follow.
    thlSound.store(false);
    ResetAutomationState();
    ResetSharedState();
  }

  // Claims (or releases) the THL of a KROC runway and runs the selection.
  void ClaimThl(const std::string& runway, bool mine = true) {
    {
      // The inner braces end the lock before the selection runs. stateMutex is a plain std::mutex,
      // so a second lock on the same thread would not succeed.
      std::lock_guard<std::mutex> lock(stateMutex);
      // One claim on "04/22" covers both directions: the log then lists KROC/04 and KROC/22.
      thlClaims[MakeCompositeKey("KROC", runway)] = mine;
      ownershipChanged.store(true);
    }
    SelectThlRelRunways(plugin_);
  }

  // An aircraft on the fake host at (along, cross) of a direction, heading
  // `relative` off its bearing.
  void Put(const std::string& callsign, const AutomationRunway& r, double along, double cross = 0.0,
           double relative = 0.0, int knots = 0) {
    // A repeated Put moves the aircraft; without this a second target with the same callsign would
    // join the first.
    Remove(callsign);
    FakeTarget t;
    t.callsign = callsign;
    const LatLon p = PlaceOn(r, along, cross);
    t.lat = p.lat;
    t.lon = p.lon;
    t.altitude = 559;
    t.groundSpeed = knots;
    // fmod keeps the sign of its dividend, so 720 is added first to keep the heading positive for
    // a negative offset. A bearing of 40 with an offset of -90 gives 670, then 310.
    t.heading = static_cast<int>(std::lround(std::fmod(r.bearing + relative + 720.0, 360.0)));
    // The new aircraft goes to the back, so a test can spoil its position through targets.back()
    // right after Put.
    host_.targets.push_back(t);
  }
  void Remove(const std::string& callsign) {
    std::erase_if(host_.targets, [&](const FakeTarget& t) { return t.callsign == callsign; });
  }

  // Several calls run back to back without moving the test clock, so they advance what is counted
  // in ticks but not what is measured in seconds.
  void Tick(int calls = 1) {
    for (int i = 0; i < calls; ++i) RunThlTick(plugin_);
  }
  static void MoveClock(double seconds) { AdvanceClockForTest(static_cast<std::int64_t>(seconds * 1e9)); }

  // Copies and empties the outbox under one lock, so a result holds just what was queued since the
  // last call, and an empty one means nothing new was sent.
  static std::vector<LightCommand> TakeCommands() {
    std::lock_guard<std::mutex> lock(stateMutex);
    std::vector<LightCommand> commands(lightCommandOutbox.begin(), lightCommandOutbox.end());
    lightCommandOutbox.clear();
    return commands;
  }
  // Leaves the queue as it is, unlike TakeCommands, so the counts in a test add up over its
  // episodes.
  static std::vector<ThlFramesUploadJob> Documents() {
    std::lock_guard<std::mutex> lock(stateMutex);
    return {thlFramesOutbox.begin(), thlFramesOutbox.end()};
  }
  // The entries follow the selection's order: with only 04/22 claimed, index 0 is runway 04 and
  // index 1 is runway 22.
  static std::vector<ThlRunway> Displays() {
    std::lock_guard<std::mutex> lock(stateMutex);
    return thlDisplayRunways;
  }
  static std::uint64_t Counter() {
    std::lock_guard<std::mutex> lock(stateMutex);
    return changeCounter;
  }

  const AutomationRunway r22 = KrocDirection("04/22", "22");
  // Declared before scope_, which is built from it, so the host exists first and is destroyed
  // after the scope.
  FakeHost host_;
  FakeHostScope scope_;
  BareHostPlugIn plugin_;
  ProductLogScope log_;
  SoundLog sounds_;
};

TEST_F(ThlTick, ARedIsSentAnnouncedAndDrawnOnceAndGoesOutAfterTheHoldDown) {
  ClaimThl("04/22");
  EXPECT_EQ(log_.Lines("THL runways"), (std::vector<std::string>{"THL runways: KROC/04 KROC/22"}));
  EXPECT_EQ(log_.Lines("REL runways"), (std::vector<std::string>{"REL runways: (none enabled)"}));
  EXPECT_FALSE(ownershipChanged.load());

  Put("DEP", r22, 50);
  Put("HAZ", r22, 400);
  const std::uint64_t before = Counter();
  Tick();
  std::vector<LightCommand> commands = TakeCommands();
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_EQ(commands[0].airport, "KROC");
  EXPECT_EQ(commands[0].name, "THL-22");
  EXPECT_TRUE(commands[0].on);
  EXPECT_EQ(commands[0].length, 938);
  EXPECT_EQ(commands[0].armed, "DEP");
  EXPECT_EQ(commands[0].hazard, "HAZ");
  EXPECT_FALSE(commands[0].predicted);
  ASSERT_EQ(host_.chat.size(), 1u);
  EXPECT_EQ(host_.chat[0].handler, "Varnoke");
  EXPECT_EQ(host_.chat[0].text, "THL 22 RED  DEP <- HAZ");
  EXPECT_EQ(FlagsOf(host_.chat[0]), (std::vector<bool>{true, true, false, true, false}));
  EXPECT_TRUE(sounds_.sounds.empty()) << "not anticipated";

  std::vector<ThlRunway> displays = Displays();
  ASSERT_EQ(displays.size(), 2u);
  EXPECT_FALSE(displays[0].red);
  EXPECT_TRUE(displays[1].red);
  EXPECT_TRUE(displays[1].armedKnown && displays[1].hazardKnown);
  // The position went through latitude and longitude, hence a tolerance of a metre instead of
  // equality.
  EXPECT_NEAR(displays[1].hazardDistance, 400.0, 1.0);
  EXPECT_GT(Counter(), before);

  // The hazard creeps 2 m a tick (6.6 ft): nothing more is sent or said.
  for (int i = 1; i <= 4; ++i) {
    // 4 knots is about 2.06 m/s, which agrees with 2 m per one-second tick; the hazard ends at 408
    // m.
    Put("HAZ", r22, 400 + 2 * i, 0, 0, 4);
    MoveClock(1);
    Tick();
  }
  EXPECT_TRUE(TakeCommands().empty());
  EXPECT_EQ(host_.chat.size(), 1u);

  // It leaves: red for the hold-down, then one "off".
  Remove("HAZ");
  MoveClock(1);
  Tick();
  MoveClock(1.5);
  Tick();
  EXPECT_TRUE(TakeCommands().empty()) << "held";
  EXPECT_TRUE(Displays()[1].red);
  // The last tick that saw the hazard is now 3.1 s back, against 2.5 s at the tick before, which
  // still held the red. The hold-down ends between the two.
  MoveClock(0.6);
  Tick();
  commands = TakeCommands();
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_FALSE(commands[0].on);
  // An "off" carries no length and no callsigns, so nothing of the red's details is repeated with
  // it.
  EXPECT_EQ(commands[0].length, -1);
  EXPECT_TRUE(commands[0].armed.empty() && commands[0].hazard.empty() && !commands[0].predicted);
  EXPECT_FALSE(Displays()[1].red);

  // Five ticks on, the episode goes to the service.
  EXPECT_TRUE(Documents().empty());
  // The tick that sent the "off" is the first of the five, so four more finish the tail. The clock
  // stands still here because the tail counts ticks, not seconds.
  Tick(4);
  ASSERT_EQ(Documents().size(), 1u);
  const nlohmann::json doc = nlohmann::json::parse(Documents()[0].body);
  EXPECT_EQ(Documents()[0].icao, "KROC");
  EXPECT_EQ(doc["runway"], "22");
  EXPECT_EQ(doc["spans"].size(), 1u);
  EXPECT_EQ(doc["frames"]["ac"][0]["cs"], "DEP");
  EXPECT_EQ(doc["frames"]["ac"][1]["cs"], "HAZ");
}

TEST_F(ThlTick, AnAnticipatedRedSoundsOnceWhenTheSoundIsOnAndNeverWhenItIsOff) {
  for (const bool soundOn : {true, false}) {
    // Both passes share one fixture, so automation state, sounds and targets are cleared before
    // the runway is claimed again; otherwise the first pass's red could count in the second.
    ResetAutomationState();
    sounds_.sounds.clear();
    host_.targets.clear();
    thlSound.store(soundOn);
    ClaimThl("04/22");
    Put("DEP", r22, 50);
    // Square to the runway, 40 m outside its strip at 10 kt (~8 s), then in it.
    const double strip = r22.halfWidth + 15.0;
    // 10 knots is about 5.1 m/s, so the first steps of 5 m match one-second ticks. The later
    // positions jump to the strip's edge and inside it, which turns the anticipated conflict into
    // a real one.
    for (double outside : {40.0, 35.0, 30.0, 0.0, -20.0, -40.0}) {
      Put("TAXI", r22, 800, strip + outside, 90, 10);
      MoveClock(1);
      Tick();
    }
    ASSERT_FALSE(host_.chat.empty());
    // This is still the last message after TAXI has entered the strip, so the entry itself is not
    // announced a second time.
    EXPECT_EQ(host_.chat.back().text, "THL 22 RED  DEP <- TAXI  (anticipated)");
    if (soundOn) {
      ASSERT_EQ(sounds_.sounds.size(), 1u);
      EXPECT_EQ(sounds_.sounds[0].first, kThlAlertSoundBytes);
      EXPECT_EQ(sounds_.sounds[0].second, kSoundAsync | kSoundNoDefault | kSoundMemory);
    } else {
      EXPECT_TRUE(sounds_.sounds.empty());
    }
    // Taking the commands also empties the outbox, so commands[0] in the second pass belongs to
    // that pass.
    const std::vector<LightCommand> commands = TakeCommands();
    ASSERT_FALSE(commands.empty());
    EXPECT_TRUE(commands[0].predicted);
    EXPECT_EQ(commands[0].length, 1500);
    host_.chat.clear();
  }
}

TEST_F(ThlTick, TargetsWithoutFiniteNumbersAreLeftOutOfTheTick) {
  ClaimThl("04/22");
  const double nan = std::numeric_limits<double>::quiet_NaN();
  Put("DEP", r22, 50);
  Put("BAD", r22, 400);
  host_.targets.back().lon = nan;
  Put("WORSE", r22, 300);
  host_.targets.back().lat = std::numeric_limits<double>::infinity();
  Tick(3);
  EXPECT_TRUE(TakeCommands().empty());
  // Just DEP is left. A hazard at BAD's 400 m turns the runway red in the first test, so an
  // unfiltered target could show up here as a light.
  EXPECT_EQ(automationState.trafficSnapshot.targets.size(), 1u);
  EXPECT_FALSE(automationState.tracks.HasThlTrack("BAD"));
  EXPECT_EQ(Displays()[1].armed, "DEP");
  EXPECT_FALSE(Displays()[1].red);
}

TEST_F(ThlTick, ARunwayThatLeavesTheListGoesOutAndSendsItsEpisode) {
  ClaimThl("04/22");
  ClaimThl("10/28");
  EXPECT_EQ(log_.Lines("THL runways").back(), "THL runways: KROC/04 KROC/22 KROC/10 KROC/28");
  Put("DEP", r22, 50);
  Put("HAZ", r22, 400);
  Tick();
  ASSERT_EQ(TakeCommands().size(), 1u);

  // Released: the next tick puts it out at once and sends what it recorded.
  ClaimThl("04/22", false);
  // The clock has not moved and this is a single tick, so neither the hold-down nor the five-tick
  // tail is waited for when a runway leaves the list.
  Tick();
  std::vector<LightCommand> commands = TakeCommands();
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_EQ(commands[0].name, "THL-22");
  EXPECT_FALSE(commands[0].on);
  ASSERT_EQ(Documents().size(), 1u);
  // The entry is erased, not set to false, so a later claim starts from nothing and the unmoved
  // aircraft raise a fresh red.
  EXPECT_EQ(automationState.thl.thlLit.count(MakeCompositeKey("KROC", "22")), 0u);

  // Red again, and then no THL runway at all: the same.
  ClaimThl("04/22");
  Tick();
  ASSERT_EQ(TakeCommands().size(), 1u);
  ClaimThl("04/22", false);
  ClaimThl("10/28", false);
  EXPECT_EQ(log_.Lines("THL runways").back(), "THL runways: (none enabled)");
  const std::uint64_t before = Counter();
  Tick();
  commands = TakeCommands();
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_FALSE(commands[0].on);
  EXPECT_EQ(Documents().size(), 2u);
  EXPECT_TRUE(Displays().empty());
  EXPECT_GT(Counter(), before) << "the marks went";
  EXPECT_TRUE(automationState.trafficSnapshot.targets.empty());
  // The "off" was sent once; further ticks with an empty list must not repeat it.
  Tick(3);
  EXPECT_TRUE(TakeCommands().empty());
}

TEST_F(ThlTick, TheFramesQueueStaysCappedWhileTheServiceIsAway) {
  ClaimThl("04/22");
  Put("DEP", r22, 50);
  for (int episode = 0; episode < 40; ++episode) {
    Put("HAZ", r22, 400);
    Tick();
    Remove("HAZ");
    // 3.5 s outlasts the hold-down, so the first of the six ticks puts the light out, four more
    // finish the tail and one is to spare.
    MoveClock(3.5);
    Tick(6);
  }
  EXPECT_EQ(Documents().size(), kMaxWaitingThlFrames);
  // 40 episodes give one "on" and one "off" each. The cap on the documents does not cost any of
  // these commands.
  EXPECT_EQ(TakeCommands().size(), 80u);
}

}  // namespace
