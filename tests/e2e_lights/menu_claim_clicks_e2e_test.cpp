// The claims list's BAR box clicked on a screen of the real plug-in, with its
// worker against the local service: the claim goes out at once and shows
// while the service has not answered; it stays once the service granted it
// and the next claims read confirmed it, and a second click gives it up the
// same way. A runway another controller holds, or a click without a network
// connection, is refused with its text and sends nothing.
#include "lights_fixture.h"

#include "host/screen.h"
#include "state/airport_store.h"

namespace {

const std::string kBar25C = "bar\x1F" "EDDF\x1F" "25C";

class MenuClaimClicks : public LightsEndToEnd {
 protected:
  ~MenuClaimClicks() override {
    if (screen_) screen_->OnScreenClose();
  }

  void Click(const std::string& id) {
    if (!screen_) screen_ = CreateScreen("main", true, true, true, true);
    screen_->OnScreenObjectClick(7003, id.c_str(), POINT{50, 50}, RECT{40, 40, 60, 58}, RevaDiridPlugIn::BUTTON_LEFT);
  }

  static bool Mine(const std::string& key) {
    return Locked([&] {
      const auto it = barClaims.find(key);
      return it != barClaims.end() && it->second;
    });
  }
  static bool Settled() {
    return Locked([] { return airportStates.claimPins.empty(); });
  }
  // The service's holder of EDDF's runway, "" when free.
  std::string ServiceHolder(const std::string& runway) const {
    const nlohmann::json state = service_.state();
    for (const nlohmann::json& claim : state["claims"])
      if (claim.value("icao", "") == "EDDF" && claim.value("runway", "") == runway && claim.value("kind", "bar") == "bar")
        return claim.value("callsign", "?");
    return "";
  }

  CVrnScreen* screen_ = nullptr;
};

TEST_F(MenuClaimClicks, AClaimShowsAtOnceAndStaysOnceTheServiceConfirmsItAndAReleaseLikewise) {
  Start();
  ASSERT_TRUE(WaitFor([] { return Locked([] { return tokenAuth.authState == 1; }); }));
  Click(kBar25C);
  EXPECT_TRUE(Mine(k25C)) << "shown before the service answered";
  EXPECT_EQ(host_.refreshRequests, 1);
  const nlohmann::json claim = FirstAnswered("POST", "/api/claims", seq_);
  const std::uint64_t granted = service_.lastSeq();
  EXPECT_EQ(claim["status"], 200);
  ASSERT_TRUE(WaitFor([&] { return !service_.RequestsTo("GET", "/api/claims/EDDF", granted).empty(); }));
  ASSERT_TRUE(WaitFor(Settled)) << "the claims read never confirmed the claim";
  EXPECT_TRUE(Mine(k25C));
  EXPECT_EQ(ServiceHolder("25C"), "EDDF_TWR");

  Click(kBar25C);
  EXPECT_FALSE(Mine(k25C));
  ASSERT_TRUE(WaitFor([&] { return !service_.RequestsTo("POST", "/api/claims/release", seq_).empty(); }));
  ASSERT_TRUE(WaitFor(Settled));
  EXPECT_FALSE(Mine(k25C));
  EXPECT_EQ(ServiceHolder("25C"), "");
  Tick();
  EXPECT_TRUE(Chat().empty());
}

TEST_F(MenuClaimClicks, ARunwayHeldByAnotherAndAClickWithoutConnectionAreRefused) {
  Start();
  service_.act({{"action", "claim"}, {"icao", "EDDF"}, {"runway", "25C"}, {"callsign", "EDDF_N_TWR"}});
  ASSERT_TRUE(WaitFor([] {
    return Locked([] {
      const auto holder = barClaimOwners.find(k25C);
      return holder != barClaimOwners.end() && holder->second == "EDDF_N_TWR";
    });
  }));
  Click(kBar25C);
  Tick();
  EXPECT_EQ(Chat(), (std::vector<std::string>{"Runway 25C claimed by EDDF_N_TWR."}));

  host_.chat.clear();
  host_.connectionType = RevaDiridPlugIn::CONNECTION_TYPE_NO;
  Tick();
  host_.chat.clear();
  Click("bar\x1F" "EDDF\x1F" "18");
  Tick();
  EXPECT_EQ(Chat(), (std::vector<std::string>{"Cannot claim runway. Not connected to VATSIM."}));
  WaitForPasses(2);
  EXPECT_TRUE(service_.RequestsTo("POST", "/api/claims", seq_).empty());
  EXPECT_TRUE(Locked([] { return claimOutbox.empty() && barClaimIntents.empty(); }));
}

}  // namespace
