// The FTG tag items as the host asks for them (OnTagItemRequest) and where
// tag functions go.
#include <cstring>
#include <mutex>
#include <ostream>
#include <string>

#include "config/settings.h"
#include "ftg/actions/ftg_tags.h"
#include "ftg/status/tag_labels.h"
#include "host/tags.h"
#include "scope/blink.h"
#include "state/shared_state.h"
#include "timer_fixture.h"

namespace {

using RevaDiridPlugIn::CFlightPlan;
using RevaDiridPlugIn::CRadarTarget;

// No case in this file expects this colour, so finding it in the output proves that the plug-in
// left the colour alone.
constexpr COLORREF kUntouched = 0xABCDEF;

// What OnTagItemRequest left in the host's outputs.
struct TagOutput {
  std::string text;
  int colorCode = -7;  // untouched
  COLORREF rgb = kUntouched;
  double fontSize = -1;
};

// Puts two aircraft on the fake host, one with a flight plan and one without, and asks for tag
// items the way the host would. The tests fill the FTG tables directly, so the destructor empties
// them again and puts the blink phase back.
class TagItems : public TimerTest {
 protected:
  TagItems() {
    FakeTarget withPlan{"ASA123"};
    withPlan.hasFlightPlan = true;
    host_.targets.push_back(withPlan);
    host_.targets.push_back(FakeTarget{"N512RC"});  // radar target, no flight plan
    tagBlinkPhase = false;
  }
  ~TagItems() override {
    ftgStatusLabels.clear();
    ftgTagChecks.clear();
    ftgShownRoutes.clear();
    tagBlinkPhase = false;
  }

  // Index 0 is ASA123, whichever callsign a case asks about. A state given to an N512RC case
  // therefore lands on the other aircraft's plan.
  void SetGroundState(const std::string& state) { host_.targets[0].plan.groundState = state; }

  // Asks as the host does: the flight plan when the aircraft has one, and
  // the radar target.
  TagOutput Ask(const std::string& callsign, int itemCode) {
    RevaDiridPlugIn::HostHandle target = host_.RadarTargetByCallsign(callsign.c_str());
    // A null target ends the test before the host is asked for its plan, so an unknown callsign
    // goes to the plug-in as two empty wrappers.
    const bool hasPlan = target && host_.TargetFlightPlan(target);
    TagOutput out;
    // Sixteen bytes hold fifteen characters and the terminator, which is where the cut at fifteen
    // in the tests below comes from. Zeroing the buffer makes an unwritten one read as an empty
    // string.
    char buffer[16];
    std::memset(buffer, 0, sizeof buffer);
    // The same handle is passed as flight plan and as radar target; without a plan, the callsign
    // can come from the radar target alone.
    plugin_->OnTagItemRequest(CFlightPlan(hasPlan ? target : nullptr), CRadarTarget(target), itemCode, 0, buffer,
                              &out.colorCode, &out.rgb, &out.fontSize);
    out.text = buffer;
    return out;
  }
};

struct CheckCase {
  const char* name;
  int check;
  const char* callsign;
  const char* groundState;
  const char* text;
  COLORREF colour;
};

// googletest finds this overload by argument-dependent lookup and prints the case name in failures
// instead of the raw bytes of the struct.
void PrintTo(const CheckCase& c, std::ostream* os) { *os << c.name; }

class TagChecks : public TagItems, public ::testing::WithParamInterface<CheckCase> {};

TEST_P(TagChecks, ShowTheCheckBoxInItsColour) {
  const CheckCase& c = GetParam();
  SetGroundState(c.groundState);
  ftgTagChecks[c.callsign] = c.check;
  const TagOutput out = Ask(c.callsign, kTagItemFtgStatus);
  EXPECT_EQ(out.text, c.text);
  EXPECT_EQ(out.colorCode, RevaDiridPlugIn::TAG_COLOR_RGB_DEFINED);
  EXPECT_EQ(out.rgb, c.colour);
  EXPECT_EQ(out.fontSize, -1) << "the font size is never written";
}

// Checks 0 and 1 give an empty box, 2 and 5 a ticked one. A ticked box is bright green for PUSH,
// TAXI, ARR and TAXIIN, compared case-sensitively, so "taxi" gets the darker green, as do DEPA and
// an aircraft without a plan. The lambda turns the names into test names, which must be unique and
// free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Cases, TagChecks,
    ::testing::Values(CheckCase{"Unchecked", 1, "ASA123", "TAXI", "[ ]", RGB(120, 120, 120)},
                      CheckCase{"UncheckedZero", 0, "ASA123", "", "[ ]", RGB(120, 120, 120)},
                      CheckCase{"CheckedPushing", 2, "ASA123", "PUSH", "[x]", RGB(120, 255, 150)},
                      CheckCase{"CheckedTaxiing", 5, "ASA123", "TAXI", "[x]", RGB(120, 255, 150)},
                      CheckCase{"CheckedArriving", 2, "ASA123", "ARR", "[x]", RGB(120, 255, 150)},
                      CheckCase{"CheckedTaxiingIn", 2, "ASA123", "TAXIIN", "[x]", RGB(120, 255, 150)},
                      CheckCase{"CheckedDeparting", 2, "ASA123", "DEPA", "[x]", RGB(60, 200, 90)},
                      CheckCase{"CheckedLowerCaseState", 2, "ASA123", "taxi", "[x]", RGB(60, 200, 90)},
                      CheckCase{"CheckedWithoutAPlan", 2, "N512RC", "TAXI", "[x]", RGB(60, 200, 90)}),
    [](const ::testing::TestParamInfo<CheckCase>& info) { return std::string(info.param.name); });

TEST_F(TagItems, ALabelWinsOverTheCheckAndIsCutToFifteenCharacters) {
  ftgTagChecks["ASA123"] = 2;
  // The fields in order are the status text, the route text, the colour, the flag that applies the
  // colour, the blink flag, the blink colour and the route kind. The text here is longer than the
  // buffer: "ROUTE SENT TO A" is exactly its first fifteen characters.
  ftgStatusLabels["ASA123"] = FtgStatusLabel{"ROUTE SENT TO A3 VIA B", "", RGB(1, 2, 3), true, false, 0, 0};
  TagOutput out = Ask("ASA123", kTagItemFtgStatus);
  EXPECT_EQ(out.text, "ROUTE SENT TO A");
  EXPECT_EQ(out.colorCode, 1);
  EXPECT_EQ(out.rgb, RGB(1, 2, 3));

  // Fifteen fit whole; without the apply flag only the text is written.
  ftgStatusLabels["ASA123"] = FtgStatusLabel{"EXACTLY 15 CHAR", "", RGB(1, 2, 3), false, false, 0, 0};
  out = Ask("ASA123", kTagItemFtgStatus);
  EXPECT_EQ(out.text, "EXACTLY 15 CHAR");
  // Ask starts from a fresh TagOutput, so -7 here shows that this request wrote no colour code,
  // rather than being left over from the one before.
  EXPECT_EQ(out.colorCode, -7);
  EXPECT_EQ(out.rgb, kUntouched);
}

// "Show VRN status on traffic" governs the dots beside the traffic, not the
// tag items: with it off the tags still show the FTG status.
TEST_F(TagItems, TheTrafficDotsSwitchLeavesTheTagItemsAlone) {
  ftgStatusLabels["ASA123"] = FtgStatusLabel{"ROUTE SENT", "", RGB(1, 2, 3), true, false, 0, 0};
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    showVrnTags = false;
  }
  // The answer is taken between two short lock scopes, so stateMutex is not held while the plug-in
  // runs, and the switch is on again before the checks.
  const TagOutput out = Ask("ASA123", kTagItemFtgStatus);
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    showVrnTags = true;
  }
  EXPECT_EQ(out.text, "ROUTE SENT");
  EXPECT_EQ(out.rgb, RGB(1, 2, 3));
}

TEST_F(TagItems, ABlinkingLabelTakesItsBlinkColourInTheBlinkPhase) {
  ftgStatusLabels["ASA123"] = FtgStatusLabel{"WAIT", "", RGB(10, 10, 10), true, true, RGB(250, 250, 0), 0};
  EXPECT_EQ(Ask("ASA123", kTagItemFtgStatus).rgb, RGB(10, 10, 10));
  // The blink colour needs both the phase and the label's own flag: with the phase still on,
  // clearing the flag two lines below brings the plain colour back.
  tagBlinkPhase = true;
  EXPECT_EQ(Ask("ASA123", kTagItemFtgStatus).rgb, RGB(250, 250, 0));
  ftgStatusLabels["ASA123"].blinks = false;
  EXPECT_EQ(Ask("ASA123", kTagItemFtgStatus).rgb, RGB(10, 10, 10));
}

TEST_F(TagItems, TheRouteItemIsColouredByRouteKindAndWhetherItIsShown) {
  // Kind 2 is blue, kind 3 amber, and kinds 1 and 0 green; a route that is being shown has the
  // brighter shade of its kind.
  const struct {
    int kind;
    bool shown;
    COLORREF colour;
  } cases[] = {{2, true, RGB(90, 140, 255)},  {2, false, RGB(55, 80, 140)}, {3, true, RGB(230, 170, 40)},
               {3, false, RGB(120, 95, 35)},  {1, true, RGB(60, 200, 90)},  {0, false, RGB(40, 110, 60)}};
  for (const auto& c : cases) {
    // The apply flag is false, yet a colour is expected: the route item takes its colour from kind
    // and shown state, not from the label. Eight letters and seven spaces make the fifteen
    // characters that fit.
    ftgStatusLabels["ASA123"] = FtgStatusLabel{"FTG", "A B C D E F G H J K", RGB(1, 1, 1), false, false, 0, c.kind};
    ftgShownRoutes.clear();
    if (c.shown) ftgShownRoutes.insert("ASA123");
    const TagOutput out = Ask("ASA123", kTagItemFtgRoute);
    EXPECT_EQ(out.text, "A B C D E F G H") << c.kind << c.shown;
    EXPECT_EQ(out.colorCode, 1);
    EXPECT_EQ(out.rgb, c.colour) << c.kind << " shown=" << c.shown;
  }
}

TEST_F(TagItems, NothingIsWrittenWithoutSomethingToShow) {
  ftgTagChecks["ASA123"] = 2;
  // This label has a status text and a route kind but an empty route text, which is enough to keep
  // the route item blank.
  ftgStatusLabels["N512RC"] = FtgStatusLabel{"LABEL", "", RGB(1, 1, 1), true, false, 0, 2};
  const struct {
    const char* why;
    const char* callsign;
    int item;
  } cases[] = {{"an empty route text", "N512RC", kTagItemFtgRoute},
               {"a check but no label for the route", "ASA123", kTagItemFtgRoute},
               {"another item code", "ASA123", 4},
               {"an aircraft the tables do not list", "NOBODY", kTagItemFtgStatus}};
  for (const auto& c : cases) {
    const TagOutput out = Ask(c.callsign, c.item);
    EXPECT_EQ(out.text, "") << c.why;
    EXPECT_EQ(out.colorCode, -7) << c.why;
    EXPECT_EQ(out.rgb, kUntouched) << c.why;
  }
  // Neither flight plan nor radar target: no callsign.
  char buffer[16] = "";
  int code = -7;
  COLORREF rgb = kUntouched;
  // With both wrappers empty there is no callsign to look up, so the outputs keep their starting
  // values.
  plugin_->OnTagItemRequest(CFlightPlan(), CRadarTarget(), kTagItemFtgStatus, 0, buffer, &code, &rgb, nullptr);
  EXPECT_STREQ(buffer, "");
  EXPECT_EQ(code, -7);
}

TEST(TagFunctions, IdsFrom7121To7139AreFollowTheGreensAndTheRestPopupAnswers) {
  // Both ends of the range are inclusive. 7120 and 7140 sit just outside, and -7121 shows that the
  // sign is not ignored.
  const struct {
    int id;
    bool ftg;
  } cases[] = {{7120, false}, {7121, true}, {7130, true}, {7139, true}, {7140, false}, {0, false}, {-7121, false}};
  for (const auto& c : cases) EXPECT_EQ(IsFtgTagFunction(c.id), c.ftg) << c.id;
}

}  // namespace
