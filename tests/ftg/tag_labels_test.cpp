// The FTG tag labels: the precedence of an active flight's status, requests,
// refusals, drafts and the route being edited, the route texts and their
// colours' kinds, controller names, and the tag checks of the pilot roster.
#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "../state/state_fixture.h"
#include "ftg/actions/ftg_tags.h"
#include "ftg/builder/open_menu_and_pick_join.h"
#include "ftg/session/ftg_radar.h"
#include "ftg/session/upkeep.h"
#include "ftg/status/tag_labels.h"
#include "platform/gdi/wintypes.h"
#include "scope/ftg_overlay.h"
#include "session_fixture.h"
#include "state/shared_state.h"
#include "support/fake_host.h"
#include "util/log.h"

namespace {

// Checks the tag labels at three levels: small text helpers on plain values, the label rules on
// inputs filled in by hand, and the update that works from the shared tables. LabelScene owns the
// tables its inputs point at, so a test changes a table and builds again to see the effect.
// LabelTick fills the global tables under stateMutex, lets the lock go, calls
// UpdateFtgStatusLabels and reads the global results, so shared state is reset before and after
// its tests. Drafts, saved stops, end times and off-network notes are keyed by airport, a bar and
// callsign, as in KROC|ASA1.
constexpr COLORREF kRed = RGB(230, 60, 60);
constexpr COLORREF kAmber = RGB(230, 170, 40);
constexpr COLORREF kGreen = RGB(60, 200, 90);

// The second argument caps the length after the prefix is cut off: APRON_E is exactly 7 characters
// and stays whole, while OBSERVER has no underscore and loses its last letter. A name ending at
// its first underscore gives an empty text.
TEST(ShortAtcName, KeepsWhatFollowsTheFirstUnderscore) {
  EXPECT_EQ(ShortAtcName("EDDF_N_GND", 7), "N_GND");
  EXPECT_EQ(ShortAtcName("LOWW_TWR", 7), "TWR");
  EXPECT_EQ(ShortAtcName("OBSERVER", 7), "OBSERVE");
  EXPECT_EQ(ShortAtcName("EDDF_APRON_E", 7), "APRON_E");
  EXPECT_EQ(ShortAtcName("EDDF_", 7), "");
}

// A name is dropped on any repeat, not just beside its twin: edges 1 to 5 read N1 N1 N2 A N1, and
// the last N1 is gone although N2 and A stand between. The limit counts the spaces and may cut
// inside a name: TAXIWAY1, a space and TAXIWA make 8 + 1 + 6 = 15, which leaves no room for B.
TEST(FtgRouteText, NamesEachTaxiwayOnceUpTo15Characters) {
  const AirportEdgeNames names{{"EDDF",
                                {{1, "N1"}, {2, "N1"}, {3, "N2"}, {4, "A"}, {5, "N1"}, {6, "TAXIWAY1"},
                                 {7, "TAXIWAY2"}, {8, "B"}}}};
  EXPECT_EQ(BuildFtgRouteText(names, "EDDF", {1, 2, 3, 4, 5}), "N1 N2 A");
  EXPECT_EQ(BuildFtgRouteText(names, "EDDF", {6, 7, 8}), "TAXIWAY1 TAXIWA");
  EXPECT_EQ(BuildFtgRouteText(names, "EDDF", {99, 4, 98}), "A") << "edges without names are passed over";
  EXPECT_EQ(BuildFtgRouteText(names, "KROC", {1}), "") << "no network";
  EXPECT_EQ(BuildFtgRouteText(names, "EDDF", {}), "");
}

// Inputs of one airport with one active flight ASA1 and this controller
// KROC_TWR.
struct LabelScene {
  // The inputs hold pointers to this object's own tables, so a copied scene would still read the
  // tables of the one it was copied from. Build scenes in place.
  LabelScene() : texts_(names_) {
    names_["KROC"] = {{1, "A"}, {2, "B"}, {3, "C"}, {9, "Z"}};
    in_.myCallsign = "KROC_TWR";
    in_.drafts = &drafts_;
    in_.stops = &stops_;
    in_.atEndSince = &atEnd_;
    in_.offNetwork = &offNetwork_;
    // Two clocks are in play: end times are measured against this one, the age of a draft against
    // wallClock. The table's 997.0 is therefore 3 s ago here, and 100000 - 30 is 30 s ago there.
    in_.now = 1000.0;
    in_.wallClock = 100000;
    FtgLabelAirport airport;
    airport.icao = "KROC";
    FtgLabelFlight flight;
    flight.callsign = "ASA1";
    airport.active.push_back(flight);
    in_.airports.push_back(airport);
  }
  FtgLabelFlight& Flight() { return in_.airports[0].active[0]; }
  FtgSession& Session() { return Flight().session; }
  // The last argument stands for the revision of the edge names. It stays 1 here, so a test that
  // renames an edge has to call the builder itself with another number.
  std::unordered_map<std::string, FtgStatusLabel> Build() { return BuildFtgStatusLabels(in_, texts_, 1); }
  // A flight without a label comes back with the text "(none)", so a missing label shows up as a
  // readable text mismatch instead of an exception.
  FtgStatusLabel Of(const std::string& callsign) {
    const auto labels = Build();
    const auto label = labels.find(callsign);
    return label == labels.end() ? FtgStatusLabel{"(none)"} : label->second;
  }

  AirportEdgeNames names_;
  // Constructed from names_, so it must stay declared after it: members are initialised in the
  // order of declaration.
  FtgRouteTexts texts_;
  std::unordered_map<std::string, FtgDraft> drafts_;
  std::unordered_map<std::string, FtgStopSaved> stops_;
  std::unordered_map<std::string, double> atEnd_;
  std::unordered_map<std::string, std::string> offNetwork_;
  FtgLabelInputs in_;
};

// Gives each TEST_F its own scene and direct access to the scene's members. The table test below
// uses LabelScene without this fixture because it needs a new scene for every row.
class LabelBuild : public ::testing::Test, public LabelScene {};

// Several rows set two or more conditions at once, and the expected text shows which one wins. A
// new status needs such rows against its neighbours in the order, since a row with a single
// condition proves nothing about precedence.
TEST(LabelBuildTable, AnActiveFlightTakesTheFirstRowThatHolds) {
  struct Case {
    const char* what;
    std::function<void(LabelScene&)> set;
    const char* text;
    // Compared only when coloured is true, just as blinkColour counts only when blinks is true.
    // The zeros in the other rows are fillers, not expected colours.
    COLORREF colour;
    bool coloured;
    bool blinks;
    COLORREF blinkColour;
  };
  const Case cases[] = {
      {"accepted, nothing sent", [](LabelScene&) {}, "ACC", kGreen, true, false, 0},
      {"a route sent", [](LabelScene& t) { t.Flight().route = {1, 2}; }, "SENT", kGreen, true, false, 0},
      {"disconnected wins over a stop",
       [](LabelScene& t) {
         t.Session().disc = true;
         t.Session().stop = "stop";
       },
       "DISC", kRed, true, false, 0},
      {"stopped", [](LabelScene& t) { t.Session().stop = "stop"; }, "STOP", kRed, true, false, 0},
      {"stopped for a reason", [](LabelScene& t) { t.Session().stop = "left the route"; }, "OFFRTE", kRed, true,
       false, 0},
      {"orphaned",
       [](LabelScene& t) {
         // The flight is also offered to this controller, which alone would give HO?, so this row
         // puts the orphaned state above the handover.
         t.Session().orphan = true;
         t.Session().ho = "KROC_TWR";
       },
       "ADOPT?", kAmber, true, false, 0},
      {"offered to me", [](LabelScene& t) { t.Session().ho = "KROC_TWR"; }, "HO?", RGB(220, 70, 220), true, true,
       RGB(238, 240, 243)},
      {"offered to another", [](LabelScene& t) { t.Session().ho = "KROC_APRON_E"; }, "HO>APRON_E", kAmber, true,
       false, 0},
      {"run by another",
       [](LabelScene& t) {
         // Editing is set for the same flight and airport, yet the other controller's name is
         // shown: who runs the flight counts before what is being edited here.
         t.Session().by = "KROC_GND_1";
         t.in_.editing = {true, "ASA1", "KROC"};
       },
       "@GND_1", 0, false, false, 0},
      {"run by me, edited here",
       [](LabelScene& t) {
         t.Session().by = "KROC_TWR";
         t.Flight().route = {1};
         t.in_.editing = {true, "ASA1", "KROC"};
       },
       "EDIT", RGB(80, 200, 220), true, false, 0},
      {"edited at another airport",
       [](LabelScene& t) {
         // The callsign matches but the airport does not, so the edit is not taken for this flight
         // and the sent route shows through.
         t.Flight().route = {1};
         t.in_.editing = {true, "ASA1", "LZIB"};
       },
       "SENT", kGreen, true, false, 0},
      {"its greens cannot follow it",
       [](LabelScene& t) {
         // The end time is 3 s old, enough for AT END by itself, so this row shows that OFFNET
         // comes first. The next row sets an edit against the same note, and there the edit wins.
         t.Flight().route = {1, 77};
         t.offNetwork_["KROC|ASA1"] = "note";
         t.atEnd_["KROC|ASA1"] = 997.0;
       },
       "OFFNET", kAmber, true, false, 0},
      {"edited while its greens cannot follow it",
       [](LabelScene& t) {
         t.Flight().route = {1, 77};
         t.offNetwork_["KROC|ASA1"] = "note";
         t.in_.editing = {true, "ASA1", "KROC"};
       },
       "EDIT", RGB(80, 200, 220), true, false, 0},
      {"at its end for 3 s",
       [](LabelScene& t) {
         t.Flight().route = {1};
         t.atEnd_["KROC|ASA1"] = 997.0;
       },
       "AT END", RGB(255, 140, 0), true, true, kGreen},
      {"at its end for 2 s",
       [](LabelScene& t) {
         // One second less than the row above: 1000 - 998 = 2 s at the end is too short, and the
         // label stays SENT.
         t.Flight().route = {1};
         t.atEnd_["KROC|ASA1"] = 998.0;
       },
       "SENT", kGreen, true, false, 0},
      {"a draft never sent", [](LabelScene& t) { t.drafts_["KROC|ASA1"].edges = {1}; }, "SEND?", kGreen, true, false,
       0},
      {"a draft on its way",
       [](LabelScene& t) {
         // At 40 s this draft is older than the one in the next row, which already asks to be sent
         // again. The onItsWay flag is what keeps the label at ACC.
         FtgDraft& draft = t.drafts_["KROC|ASA1"];
         draft.sendId = 4;
         draft.createdAt = 100000 - 40;
         draft.onItsWay = true;
       },
       "ACC", kGreen, true, false, 0},
      {"a draft the worker did not take in 30 s",
       [](LabelScene& t) {
         FtgDraft& draft = t.drafts_["KROC|ASA1"];
         draft.sendId = 4;
         draft.createdAt = 100000 - 30;
       },
       "SEND?", kGreen, true, false, 0},
  };
  for (const Case& c : cases) {
    // A new scene for each row keeps the drafts, notes and edits of one row from deciding the
    // label of the next.
    LabelScene fresh;
    c.set(fresh);
    const FtgStatusLabel label = fresh.Of("ASA1");
    EXPECT_EQ(label.text, c.text) << c.what;
    EXPECT_EQ(label.applyColour, c.coloured) << c.what;
    if (c.coloured) {
      EXPECT_EQ(label.colour, c.colour) << c.what;
    }
    EXPECT_EQ(label.blinks, c.blinks) << c.what;
    if (c.blinks) {
      EXPECT_EQ(label.blinkColour, c.blinkColour) << c.what;
    }
    EXPECT_EQ(label.airport, "KROC") << c.what;
  }
}

// Sources are added from the weakest to the strongest and none is removed, so each step shows the
// new one overriding those before it: the draft gives C as kind 2, the saved stop B C as kind 3,
// the service's route A B as kind 1.
TEST_F(LabelBuild, TheRouteTextComesFromTheServiceThenTheStopThenTheDraft) {
  drafts_["KROC|ASA1"].edges = {3};
  EXPECT_EQ(Of("ASA1").route, "C");
  EXPECT_EQ(Of("ASA1").routeKind, 2);
  stops_["KROC|ASA1"].edges = {2, 3};
  EXPECT_EQ(Of("ASA1").route, "B C");
  EXPECT_EQ(Of("ASA1").routeKind, 3);
  Flight().route = {1, 2, 1};
  EXPECT_EQ(Of("ASA1").route, "A B");
  EXPECT_EQ(Of("ASA1").routeKind, 1);
  // Only the route changes here, while the names revision stays 1, so a text remembered for the
  // earlier route must not be reused.
  Flight().route = {1, 9};
  EXPECT_EQ(Of("ASA1").route, "A Z") << "a changed route is named again";
  // Now the route stays {1, 9} and the name changes, so the builder is called with revision 2 to
  // tell it that the names are new.
  names_["KROC"][9] = "Y";
  EXPECT_EQ(BuildFtgStatusLabels(in_, texts_, 2).at("ASA1").route, "A Y") << "and after the names changed";
}

TEST_F(LabelBuild, RequestsRefusalsDraftsAndTheEditedFlight) {
  // Each entry pairs a callsign with whoever asked. ASA1 is already active and REQ1 is also
  // declined below, so both test which of two labels is kept: ACC over the request, and REQ over
  // the refusal.
  in_.airports[0].requests = {{"REQ1", ""}, {"REQ2", "KROC_TWR"}, {"REQ3", "KROC_DEL"}, {"ASA1", "KROC_DEL"}};
  in_.airports[0].declined = {"REJ1", "REQ1"};
  drafts_["KROC|REQ2"].edges = {2};
  drafts_["LZIB|DRF1"].edges = {1};
  // A key without the bar names no airport, so this draft must produce no label at all.
  drafts_["NOKEY"].edges = {1};
  in_.editing = {true, "EDT1", "LZIB"};
  const auto labels = Build();
  EXPECT_EQ(labels.at("REQ1").text, "REQ");
  EXPECT_EQ(labels.at("REQ1").colour, kAmber);
  EXPECT_EQ(labels.at("REQ2").text, "REQ") << "asked by this controller";
  EXPECT_EQ(labels.at("REQ2").route, "B");
  EXPECT_EQ(labels.at("REQ2").routeKind, 2) << "its draft, in blue tones";
  EXPECT_EQ(labels.at("REQ3").text, "REQ@DEL");
  EXPECT_EQ(labels.at("ASA1").text, "ACC") << "the first label made wins";
  EXPECT_EQ(labels.at("REJ1").text, "REJ");
  EXPECT_EQ(labels.at("REJ1").colour, kRed);
  EXPECT_EQ(labels.at("DRF1").text, "DRAFT");
  EXPECT_EQ(labels.at("DRF1").colour, RGB(90, 140, 255));
  EXPECT_EQ(labels.at("DRF1").airport, "LZIB");
  EXPECT_EQ(labels.at("DRF1").route, "") << "LZIB has no names here";
  EXPECT_EQ(labels.at("EDT1").text, "EDIT");
  EXPECT_EQ(labels.at("EDT1").airport, "LZIB");
  EXPECT_EQ(labels.count("NOKEY"), 0u);
  // Three requests, ASA1, REJ1, DRF1 and EDT1 make seven. The total would reveal an extra label
  // that the lookups above do not ask for.
  EXPECT_EQ(labels.size(), 7u);
}

// The same callsign is active at two airports with different states. Swapping the two entries
// changes the answer from ACC to STOP, so the order of the list decides, not which state is more
// urgent.
TEST_F(LabelBuild, TheFirstAirportToListAFlightLabelsIt) {
  FtgLabelAirport second;
  second.icao = "LZIB";
  FtgLabelFlight flight;
  flight.callsign = "ASA1";
  flight.session.stop = "stop";
  second.active.push_back(flight);
  in_.airports.push_back(second);
  EXPECT_EQ(Of("ASA1").text, "ACC");
  EXPECT_EQ(Of("ASA1").airport, "KROC");
  std::swap(in_.airports[0], in_.airports[1]);
  EXPECT_EQ(Of("ASA1").text, "STOP");
}

// The tick's adapter on the shared tables.
class LabelTick : public ::testing::Test {
 protected:
  // The scope takes the fake host, so host_ is declared first and is destroyed last.
  LabelTick() : scope_(host_) { ResetSharedState(); }
  ~LabelTick() override {
    // The preview globals mark a flight as being edited. Left set, they would add an EDIT label to
    // whichever test runs next.
    ftgPreviewShown = false;
    ftgPreviewCallsign.clear();
    ftgPreviewIcao.clear();
    ResetSharedState();
  }
  FakeHost host_;
  FakeHostScope scope_;
  BareHostPlugIn plugin_;
};

TEST_F(LabelTick, ThePilotRosterAndTheNetworksNamesReachTheTags) {
  {
    // The block ends before the update is called: a std::mutex cannot be locked twice by one
    // thread, so the update must be free to take it.
    std::lock_guard<std::mutex> lock(stateMutex);
    myCallsign = "KROC_TWR";
    pilotClientCallsigns = {"ASA1", "ASA2", "ASA3"};
    ftgCapableCallsigns = {"ASA1", "ASA3", "ASA9"};
    taxiNetworks["KROC"] = ftgtest::KrocNetwork();
    FtgServerState& state = ftgStateByAirport["KROC"];
    state.active = {"ASA1"};
    state.routes["ASA1"] = ftgtest::kRouteToF28;
  }
  UpdateFtgStatusLabels(plugin_);
  // A connected pilot gets 2 when also listed as capable and 1 when not. ASA9 is capable but not
  // among the pilot clients, so it has no entry.
  EXPECT_EQ(ftgTagChecks, (std::unordered_map<std::string, std::int32_t>{{"ASA1", 2}, {"ASA2", 1}, {"ASA3", 2}}));
  ASSERT_EQ(ftgStatusLabels.size(), 1u);
  EXPECT_EQ(ftgStatusLabels.at("ASA1").text, "SENT");
  EXPECT_EQ(ftgStatusLabels.at("ASA1").route, "F2 F");
  EXPECT_EQ(ftgStatusLabels.at("ASA1").routeKind, 1);

  {
    std::lock_guard<std::mutex> lock(stateMutex);
    ftgCapableCallsigns.erase("ASA3");
    // The revision is raised under the same lock as the change to the set. Code that alters the
    // roster without raising it gives readers that compare revisions nothing to notice.
    ++pilotRosterRevision;
    // Drops ASA1's session, so the single label expected next can come only from the preview of
    // ASA2.
    ftgStateByAirport.clear();
  }
  ftgPreviewShown = true;
  ftgPreviewCallsign = "ASA2";
  ftgPreviewIcao = "KROC";
  UpdateFtgStatusLabels(plugin_);
  EXPECT_EQ(ftgTagChecks.at("ASA3"), 1) << "the roster changed";
  ASSERT_EQ(ftgStatusLabels.size(), 1u);
  EXPECT_EQ(ftgStatusLabels.at("ASA2").text, "EDIT");
}

// Beyond kFtgAskEachUpTo flights listed, only the aircraft on the radar are
// labelled (the host asks for no other tag). With 70 more sessions whose
// aircraft never show, each flight of the table on the radar must get the
// label it gets among few flights, and the others none.
TEST_F(LabelTick, ManyFlightsAreLabelledAsFewAreOnTheRadar) {
  enum Kind { kActive, kRequest, kDeclined, kDraft };
  const struct {
    const char* icao;
    const char* callsign;
    Kind kind;
    const char* by;  // the session's controller, or who asked
    const char* stop;
    const char* ho;
    bool routed;
    bool onRadar;
  } flights[] = {
      {"KROC", "SENT1", kActive, "KROC_TWR", "", "", true, true},
      {"KROC", "ACC1", kActive, "KROC_TWR", "", "", false, true},
      {"KROC", "STOP1", kActive, "KROC_TWR", "stop", "", true, true},
      {"KROC", "OFF1", kActive, "KROC_TWR", "left the route", "", true, true},
      {"KROC", "HO1", kActive, "KROC_GND", "", "KROC_TWR", true, true},
      {"KROC", "OTHER1", kActive, "KROC_GND", "", "", true, true},
      {"KROC", "AWAY1", kActive, "KROC_TWR", "", "", true, false},
      {"KROC", "REQ1", kRequest, "KROC_GND", "", "", false, true},
      {"KROC", "REQ2", kRequest, "", "", "", false, false},
      {"KROC", "REJ1", kDeclined, "", "", "", false, true},
      {"KROC", "DRAFT1", kDraft, "", "", "", false, true},
      {"KROC", "DRAFT2", kDraft, "", "", "", false, false},
      {"LZIB", "SENT1", kActive, "LZIB_TWR", "", "", true, true},  // a second airport lists it too
      {"LZIB", "STOPPED", kActive, "KROC_TWR", "stop", "", false, true},
  };
  // Fills everything from the table and returns the labels by value, so the first result survives
  // the reset at the start of the second run. The label memory is cleared as well, or the second
  // run could begin with what the first one left.
  const auto build = [&](bool padded) {
    ResetSharedState();
    ResetFtgStatusLabelMemory();
    host_.targets.clear();
    {
      std::lock_guard<std::mutex> lock(stateMutex);
      myCallsign = "KROC_TWR";
      taxiNetworks["KROC"] = ftgtest::KrocNetwork();
      ftgStateByAirport["KROC"];
      ftgStateByAirport["LZIB"];
      for (const auto& f : flights) {
        FtgServerState& state = ftgStateByAirport[f.icao];
        const std::string key = std::string(f.icao) + "|" + f.callsign;
        if (f.kind == kActive) {
          state.active.push_back(f.callsign);
          FtgSession& session = state.sessions[f.callsign];
          session.by = f.by;
          session.stop = f.stop;
          session.ho = f.ho;
          if (f.routed) state.routes[f.callsign] = ftgtest::kRouteToF28;
        }
        if (f.kind == kRequest) {
          state.requests.push_back(f.callsign);
          // An empty name leaves no entry in reqBy, so REQ2 is a request whose asker is not known.
          if (*f.by) state.reqBy[f.callsign] = f.by;
        }
        if (f.kind == kDeclined) state.declined.push_back(f.callsign);
        // REQ1 gets a draft on top of its request, which gives it a route text of kind 2. STOPPED
        // has no route from the service, so its saved one on the next line shows as kind 3.
        if (f.kind == kDraft || std::string(f.callsign) == "REQ1") ftgDrafts[key].edges = ftgtest::kRouteToF28;
        if (std::string(f.callsign) == "STOPPED") ftgStopSavedByKey[key].edges = ftgtest::kRouteToF28;
      }
      // The idle sessions are added only in the padded run, and they get no radar target below.
      // They raise the number of flights listed without adding an expected label.
      for (int i = 0; padded && i < 70; ++i) ftgStateByAirport["LZIB"].active.push_back("IDLE" + std::to_string(i));
    }
    for (const auto& f : flights) {
      if (!f.onRadar) continue;
      FakeTarget target;
      target.callsign = f.callsign;
      host_.targets.push_back(target);
    }
    UpdateFtgStatusLabels(plugin_);
    return ftgStatusLabels;
  };
  const auto few = build(false);
  const auto many = build(true);
  for (const auto& f : flights) {
    SCOPED_TRACE(std::string(f.icao) + "|" + f.callsign);
    ASSERT_EQ(few.count(f.callsign), 1u) << "among few flights every one is labelled";
    // AWAY1 and REQ2 must lose their labels in the padded run, while DRAFT2 keeps its own although
    // it is off the radar too.
    if (!f.onRadar) {
      // A draft is labelled wherever its aircraft is.
      EXPECT_EQ(many.count(f.callsign), f.kind == kDraft ? 1u : 0u);
      continue;
    }
    ASSERT_EQ(many.count(f.callsign), 1u);
    const FtgStatusLabel& a = few.at(f.callsign);
    const FtgStatusLabel& b = many.at(f.callsign);
    EXPECT_EQ(b.text, a.text);
    EXPECT_EQ(b.route, a.route);
    EXPECT_EQ(b.routeKind, a.routeKind);
    EXPECT_EQ(b.colour, a.colour);
    EXPECT_EQ(b.applyColour, a.applyColour);
    EXPECT_EQ(b.blinks, a.blinks);
    EXPECT_EQ(b.blinkColour, a.blinkColour);
    EXPECT_EQ(b.airport, a.airport);
  }
  EXPECT_EQ(few.at("REQ1").routeKind, 2) << "a request with a draft";
  EXPECT_EQ(few.at("STOPPED").routeKind, 3) << "a stopped session's saved route";
  // The table has 14 rows but 13 callsigns, since SENT1 is listed at two airports. Without AWAY1
  // and REQ2 that leaves 11.
  EXPECT_EQ(many.size(), 11u) << "the idle sessions off the radar are not labelled";
  // Guards the test itself: if the limit were raised to 70 or more, the padding alone would no
  // longer be sure to pass it, and the comparison could hold without the radar-only path being
  // used.
  ASSERT_GT(70u, kFtgAskEachUpTo);
}

}  // namespace
