// What the light status showed of the automation's lights, as the light lane
// compares it with its decisions: only boolean REL, lead-on and THL members;
// an answer that overtook a newer read changes nothing; the lane is woken
// when the lights change, or on any read while it waits for one.
#include "state/served_lights.h"

#include <gtest/gtest.h>

#include "state/shared_state.h"
#include "state_fixture.h"

namespace {

using nlohmann::json;

class ServedLightsTest : public LockedStateTest {
 protected:
  static std::uint32_t Wakes() {
    std::lock_guard<std::mutex> lock(lightWakeMutex);
    return lightWakeCount;
  }
};

TEST_F(ServedLightsTest, OnlyTheAutomationsBooleanLightsOfTheNewestReadAreKept) {
  const std::uint32_t before = Wakes();
  NoteServedAutomationLights(
      "KROC", json::parse(R"({"REL-A1":true,"LEAD-L1":false,"THL-22":true,"A1":true,"REL-N":1,"mapRev":"m"})"), 10.0,
      10.5);
  const ServedAutomationLights& served = servedAutomationLights.at("KROC");
  EXPECT_EQ(served.lights, (std::map<std::string, bool>{{"LEAD-L1", false}, {"REL-A1", true}, {"THL-22", true}}));
  EXPECT_EQ(served.readBegan, 10.0);
  EXPECT_EQ(served.answeredAt, 10.5);
  EXPECT_EQ(Wakes(), before + 1) << "the lights changed";

  // The same lights again: the lane does not wait for a read, so it sleeps on.
  NoteServedAutomationLights("KROC", json::parse(R"({"REL-A1":true,"LEAD-L1":false,"THL-22":true})"), 11.0, 11.2);
  EXPECT_EQ(Wakes(), before + 1);
  EXPECT_EQ(servedAutomationLights.at("KROC").readBegan, 11.0);

  // An answer to a read begun earlier says nothing newer.
  NoteServedAutomationLights("KROC", json::parse(R"({"REL-A1":false})"), 10.8, 11.5);
  EXPECT_EQ(servedAutomationLights.at("KROC").lights.at("REL-A1"), true);
  EXPECT_EQ(servedAutomationLights.at("KROC").answeredAt, 11.2);

  // While the lane waits for a read, every read wakes it.
  servedAutomationLights.at("KROC").laneWaits = true;
  NoteServedAutomationLights("KROC", json::parse(R"({"REL-A1":true,"LEAD-L1":false,"THL-22":true})"), 12.0, 12.1);
  EXPECT_EQ(Wakes(), before + 2);

  // A light the document does not name is dark there.
  NoteServedAutomationLights("KROC", json::parse(R"({"LEAD-L1":false})"), 13.0, 13.1);
  EXPECT_EQ(servedAutomationLights.at("KROC").lights, (std::map<std::string, bool>{{"LEAD-L1", false}}));
  EXPECT_EQ(Wakes(), before + 3);
}

}  // namespace
