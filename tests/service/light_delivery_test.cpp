// The light lane's keeping of what the service did not take: light states
// read from documents and put back together, the words of its log and chat
// lines, which answers are refusals, the failure streaks told once, and the
// pace and streaks of the re-sends of lights the service shows otherwise.
#include "service/light_delivery.h"

#include <gtest/gtest.h>

#include "service/light_records.h"

#include <limits>
#include <optional>

namespace {

using nlohmann::json;

TEST(LightStateEntries, DocumentsSplitIntoLightsAndComeBackTogether) {
  struct Case {
    const char* name;
    std::vector<const char*> documents;  // read in this order into one set
    std::vector<const char*> expected;   // LightStateDocumentsOf of the set
  } cases[] = {
      {"a state map stays a state map", {R"({"REL-A1":true,"REL-N":false})"}, {R"({"REL-A1":true,"REL-N":false})"}},
      {"a command stays whole", {R"({"id":"LEAD-L1","on":true,"cut":2})"}, {R"({"id":"LEAD-L1","on":true,"cut":2})"}},
      {"the newer state of a light wins",
       {R"({"REL-A1":true,"REL-N":true})", R"({"REL-A1":false})"},
       {R"({"REL-A1":false,"REL-N":true})"}},
      {"a command replaces the map's member of its light, and the map's the command",
       {R"({"LEAD-L1":true,"LEAD-L2":true,"REL-R1":true})", R"({"id":"LEAD-L1","on":true,"cut":3})",
        R"({"LEAD-L2":false})", R"({"id":"LEAD-L2","on":false})", R"({"LEAD-L2":false})"},
       {R"({"LEAD-L2":false,"REL-R1":true})", R"({"id":"LEAD-L1","on":true,"cut":3})"}},
      {"an empty map keeps nothing", {"{}"}, {}},
      {"an id that is no name makes a map", {R"({"id":5,"on":true})"}, {R"({"id":5,"on":true})"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LightStateEntries entries;
    for (const char* document : c.documents) EXPECT_TRUE(ReadLightStateEntries(json::parse(document), entries));
    std::vector<json> expected;
    for (const char* document : c.expected) expected.push_back(json::parse(document));
    EXPECT_EQ(LightStateDocumentsOf(entries), expected);
  }
  LightStateEntries none;
  for (const char* other : {"[1,2]", "true", "null", "\"REL-A1\""}) {
    EXPECT_FALSE(ReadLightStateEntries(json::parse(other), none)) << other;
  }
  EXPECT_TRUE(none.empty());
}

TEST(LightStateEntries, WhatEachLightWasDecidedToShow) {
  struct Case {
    const char* document;
    const char* name;
    std::optional<bool> on;
  } cases[] = {
      {R"({"REL-A1":true})", "REL-A1", true},
      {R"({"LEAD-L1":false})", "LEAD-L1", false},
      {R"({"id":"THL-22","on":true,"len":938,"armed":"DAL1"})", "THL-22", true},
      {R"({"id":"LEAD-L1","on":false,"cut":2})", "LEAD-L1", false},
      {R"({"id":"THL-22","len":938})", "THL-22", std::nullopt},
      {R"({"REL-A1":1})", "REL-A1", std::nullopt},
      {R"({"REL-A1":null})", "REL-A1", std::nullopt},
  };
  for (const Case& c : cases) {
    LightStateEntries entries;
    ASSERT_TRUE(ReadLightStateEntries(json::parse(c.document), entries));
    EXPECT_EQ(DecidedOn(entries.at(c.name)), c.on) << c.document;
  }
  EXPECT_EQ(DescribeLightKind("REL-A1"), "runway entrance lights");
  EXPECT_EQ(DescribeLightKind("LEAD-A-04-04"), "lead-on lights");
  EXPECT_EQ(DescribeLightKind("THL-22"), "take-off hold lights");
  EXPECT_EQ(DescribeLightKind("A1"), "automatic lights");
}

LightStateEntry Entry(const char* document) {
  LightStateEntries entries;
  ReadLightStateEntries(json::parse(document), entries);
  return entries.begin()->second;
}

// A decision shows a light as another does when both put it on, or both
// out: a THL red is the same red whatever its length.
TEST(LightRecords, TheSameDecisionIsTheSameOnOrOff) {
  struct Case {
    const char* a;
    const char* b;
    bool same;
  } cases[] = {
      {R"({"REL-N":true})", R"({"REL-N":true})", true},
      {R"({"REL-N":true})", R"({"REL-N":false})", false},
      {R"({"id":"THL-22","on":true,"len":938,"armed":"DAL1"})", R"({"id":"THL-22","on":true,"len":1500})", true},
      {R"({"id":"THL-22","on":true,"len":938})", R"({"id":"THL-22","on":false})", false},
      {R"({"REL-N":null})", R"({"REL-N":null})", true},
      {R"({"REL-N":null})", R"({"REL-N":false})", false},
  };
  for (const Case& c : cases) EXPECT_EQ(SameDecision(Entry(c.a), Entry(c.b)), c.same) << c.a << " " << c.b;
}

// A new decision keeps what the light went through (failures, re-sends,
// its refusal); only a decision not tried yet keeps the time of the oldest
// untried one it replaces, and the same decision again is no new one.
TEST(LightRecords, ANewDecisionCarriesTheLightsPastAndTheTimeOfTheOldestUntried) {
  const LightStateEntry on = Entry(R"({"REL-N":true})");
  const LightStateEntry off = Entry(R"({"REL-N":false})");
  LightRecord fresh = Redecided(nullptr, on, 100.0);
  EXPECT_TRUE(fresh.kept);
  EXPECT_FALSE(fresh.tried);
  EXPECT_EQ(fresh.madeAt, 100.0);
  EXPECT_EQ(fresh.refusedAt, -1.0);

  struct Case {
    const char* name;
    bool kept;
    bool tried;
    LightStateEntry next;
    double madeAt;  // of the new record
    bool newTried;
  } cases[] = {
      {"replaces an untried decision: the oldest's time", true, false, off, 100.0, false},
      {"follows a tried one: its own time", true, true, off, 130.0, false},
      {"follows a taken one: its own time", false, true, off, 130.0, false},
      {"the same decision again, tried: not new", true, true, on, 100.0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LightRecord older = fresh;
    older.kept = c.kept;
    older.tried = c.tried;
    older.failing = true;
    older.refusedAt = 90.0;
    older.refused = off;
    older.resend.count = 3;
    const LightRecord next = Redecided(&older, c.next, 130.0);
    EXPECT_EQ(next.decided, c.next);
    EXPECT_TRUE(next.kept);
    EXPECT_EQ(next.madeAt, c.madeAt);
    EXPECT_EQ(next.tried, c.newTried);
    EXPECT_TRUE(next.failing);
    EXPECT_EQ(next.refusedAt, 90.0);
    EXPECT_EQ(next.refused, off);
    EXPECT_EQ(next.resend.count, 3);
    EXPECT_EQ(next.takenAt, -1.0);
  }
}

// How a decision goes: a light refused on its own goes alone for a minute
// whatever its decision, the refused decision left out that minute; a
// kind's back-off holds re-sends, but a new decision goes once within
// kNewDecisionWait of being made.
TEST(LightRecords, ARefusedLightGoesAloneForAMinuteAndANewDecisionNeverWaitsLongForABackOff) {
  const LightStateEntry on = Entry(R"({"REL-N":true})");
  const LightStateEntry off = Entry(R"({"REL-N":false})");
  const LightStateEntry red = Entry(R"({"id":"THL-22","on":true,"len":938})");
  const LightStateEntry longerRed = Entry(R"({"id":"THL-22","on":true,"len":1500})");
  struct Case {
    const char* name;
    double refusedAt;  // -1: never
    LightStateEntry refused;
    LightStateEntry decided;
    double madeAt;
    bool tried;
    bool kindDue;
    double now;
    LightWay way;
  } cases[] = {
      {"never refused, kind due", -1, {}, on, 0, true, true, 100, LightWay::kWithItsKind},
      {"never refused, backing off, tried", -1, {}, on, 0, true, false, 100, LightWay::kWaits},
      {"a new decision waits for a back-off", -1, {}, on, 95, false, false, 100, LightWay::kWaits},
      {"... no longer than 10 s", -1, {}, on, 90, false, false, 100, LightWay::kWithItsKind},
      {"refused, the same decision", 70, on, on, 80, false, true, 100, LightWay::kLeftOut},
      {"refused, the same red of another length", 70, red, longerRed, 80, false, true, 100, LightWay::kLeftOut},
      {"refused, another decision: alone", 70, on, off, 80, false, true, 100, LightWay::kAlone},
      {"refused, another decision, backing off", 70, on, off, 95, false, false, 100, LightWay::kWaits},
      {"refused, another decision, first try due", 70, on, off, 85, false, false, 100, LightWay::kAlone},
      {"refused a minute ago: offered with its kind", 40, on, on, 80, true, true, 100, LightWay::kWithItsKind},
      {"refused a minute ago, backing off", 40, on, on, 80, true, false, 100, LightWay::kWaits},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LightRecord record;
    record.decided = c.decided;
    record.refusedAt = c.refusedAt;
    record.refused = c.refused;
    record.madeAt = c.madeAt;
    record.tried = c.tried;
    EXPECT_EQ(WayOf(&record, c.decided, c.kindDue, c.now), c.way);
  }
  EXPECT_EQ(WayOf(nullptr, on, true, 100), LightWay::kWithItsKind);
  EXPECT_EQ(WayOf(nullptr, on, false, 100), LightWay::kWaits);
}

// A decision refused on its own is offered again once its minute is over,
// unless the service took one since; the lane wakes for that, and for a
// new decision's first try.
TEST(LightRecords, ARefusedDecisionIsOfferedAgainAfterAMinute) {
  LightRecord refused;
  refused.decided = Entry(R"({"REL-N":true})");
  refused.kept = false;
  refused.tried = true;
  refused.refusedAt = 100.0;
  refused.refused = refused.decided;
  EXPECT_FALSE(OfferAgainDue(refused, 159.9));
  EXPECT_TRUE(OfferAgainDue(refused, 160.0));
  EXPECT_EQ(RecordDueAt(refused), 160.0);

  LightRecord taken = refused;
  taken.refusedAt = -1.0;
  taken.takenAt = 120.0;
  EXPECT_FALSE(OfferAgainDue(taken, 500.0));
  EXPECT_EQ(RecordDueAt(taken), std::numeric_limits<double>::infinity());

  LightRecord waiting = refused;  // its new decision waits to go
  waiting.kept = true;
  waiting.tried = false;
  waiting.madeAt = 130.0;
  EXPECT_FALSE(OfferAgainDue(waiting, 500.0));
  EXPECT_EQ(RecordDueAt(waiting), 130.0 + kNewDecisionWait);
  waiting.tried = true;
  EXPECT_EQ(RecordDueAt(waiting), std::numeric_limits<double>::infinity()) << "the back-off is the lane's";
}

TEST(LightDeliveryWords, WhatFailedAndWhy) {
  EXPECT_EQ(DescribePostFailure(0, ""), "no answer");
  EXPECT_EQ(DescribePostFailure(500, ""), "HTTP 500");
  EXPECT_EQ(DescribePostFailure(403, "runway not claimed"), "HTTP 403: runway not claimed");
  EXPECT_EQ(DescribePostFailure(200, ""), "HTTP 200, not the service's answer");

  // One chat line per kind and airport: the light's name, every THL's, or
  // how many.
  EXPECT_EQ(DescribeRefusal("runway entrance lights", "KROC", {"REL-N"}, "HTTP 409"),
            "runway entrance lights at KROC: REL-N refused by the service (HTTP 409)");
  EXPECT_EQ(DescribeRefusal("runway entrance lights", "KROC", {"REL-N", "REL-A1", "REL-A3"}, "HTTP 409: INOP"),
            "runway entrance lights at KROC: 3 lights refused by the service (HTTP 409: INOP)");
  EXPECT_EQ(DescribeRefusal("take-off hold lights", "KROC", {"THL-04", "THL-22"}, "HTTP 403"),
            "take-off hold lights at KROC: THL-04, THL-22 refused by the service (HTTP 403)");

  struct Case {
    int status;
    bool refused;
  } cases[] = {{0, false},   {200, false}, {400, true},  {401, false}, {403, true},  {404, true},
               {408, false}, {409, true},  {429, false}, {499, true},  {500, false}, {503, false}};
  for (const Case& c : cases) EXPECT_EQ(IsRefusedPost(c.status), c.refused) << c.status;
}

// A streak is told only once it outlasts a mend: the send after its first
// failure fails too, or it lasts kStreakTellAfter; and only a told streak's
// end is told.
TEST(FailureStreaks, AStreakIsToldOnlyOnceItOutlastsTheNextSendOrThreeSeconds) {
  FailureStreaks streaks;
  EXPECT_FALSE(streaks.End("KROC")) << "a success without a streak tells nothing";

  EXPECT_EQ(streaks.Fail("KROC", "first", 10.0), "") << "the next send may mend it";
  EXPECT_EQ(streaks.NextDue(), 10.0 + kStreakTellAfter);
  EXPECT_TRUE(streaks.Due(12.9).empty());
  EXPECT_FALSE(streaks.End("KROC")) << "mended by the next send: never told";
  EXPECT_TRUE(streaks.Due(20.0).empty());

  EXPECT_EQ(streaks.Fail("KROC", "first", 30.0), "");
  EXPECT_EQ(streaks.Fail("KROC", "second", 31.0), "first") << "not mended by the next send: told, as it began";
  EXPECT_EQ(streaks.Fail("KROC", "third", 33.0), "") << "once per streak";
  EXPECT_TRUE(streaks.Due(40.0).empty());
  EXPECT_TRUE(streaks.End("KROC")) << "its end is told";

  EXPECT_EQ(streaks.Fail("KROC", "slow", 50.0), "");
  EXPECT_EQ(streaks.Fail("EDDF", "other", 51.0), "") << "keys have streaks of their own";
  EXPECT_EQ(streaks.Due(53.0), (std::vector<std::string>{"slow"})) << "three seconds without a mend";
  EXPECT_EQ(streaks.NextDue(), 51.0 + kStreakTellAfter);
  EXPECT_EQ(streaks.Fail("KROC", "again", 54.0), "") << "told already";
  EXPECT_TRUE(streaks.End("KROC"));
  EXPECT_FALSE(streaks.End("EDDF"));
  EXPECT_EQ(streaks.NextDue(), std::numeric_limits<double>::infinity());
}

// A light the service keeps showing otherwise waits 1, 2, 4 ... 32 s, then
// a minute each time, however long it stays so; the log tells each step of
// the wait once, then at most every 10 minutes.
TEST(ResendPace, TheWaitStaysAtItsCeilingAndTheLogThinsOutThere) {
  struct Case {
    int resends;
    double wait;
    double sinceLogged;  // seconds since the light's last logged re-send
    bool logged;
  } cases[] = {
      {1, 1, 1e9, true},    {2, 2, 1, true},     {3, 4, 2, true},   {6, 32, 16, true},
      {7, 60, 32, true},    {8, 60, 60, false},  {9, 60, 120, false}, {17, 60, 599, false},
      {18, 60, 600, true},  {500, 60, 60, false}, {100000, 60, 700, true},
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(ResendDelayAfter(c.resends), c.wait) << c.resends;
    EXPECT_EQ(LogsResend(c.resends, 1000.0 - c.sinceLogged, 1000.0), c.logged) << c.resends;
  }
  EXPECT_EQ(DescribeResend("REL-N", true, 1, 1), "REL-N served ON, decided OFF - sent again");
  EXPECT_EQ(DescribeResend("LEAD-A-22", false, 9, 60),
            "LEAD-A-22 served OFF, decided ON - sent again (9 times in a row, next wait 60 s)");
}

// One chat line per streak of a kind of light at an airport, naming the
// lights sent again twice or more, whatever else joins or repeats; one more
// when the service shows them all as decided; nothing for a streak a single
// re-send mended, or one whose lights left untold.
TEST(ResendStreaks, ToldOncePerStreakNamingItsLightsAndOnceMoreWhenShownAsDecided) {
  const std::string rel = "runway entrance lights";
  ResendStreaks streaks;
  streaks.Resent("KROC", rel, "REL-A1", 1);
  EXPECT_TRUE(streaks.TakeLines().empty()) << "a first re-send may mend it";
  streaks.Shown("KROC", rel, "REL-A1");
  EXPECT_TRUE(streaks.TakeLines().empty()) << "mended: never told";

  streaks.Resent("KROC", rel, "REL-A1", 1);
  streaks.Resent("KROC", rel, "REL-N", 1);
  streaks.Resent("KROC", "lead-on lights", "LEAD-A-22", 1);
  streaks.Resent("KROC", rel, "REL-A1", 2);
  streaks.Resent("KROC", rel, "REL-N", 2);
  EXPECT_EQ(streaks.TakeLines(),
            (std::vector<std::string>{
                "runway entrance lights at KROC: the service keeps showing REL-A1 and REL-N otherwise than decided"
                " - sending again"}));
  for (int resends = 3; resends < 40; ++resends) streaks.Resent("KROC", rel, "REL-A1", resends);
  streaks.Resent("KROC", rel, "REL-E-22", 2);
  EXPECT_TRUE(streaks.TakeLines().empty()) << "once per streak, however long";
  streaks.Shown("KROC", rel, "REL-A1");
  streaks.Shown("KROC", rel, "REL-N");
  EXPECT_TRUE(streaks.TakeLines().empty()) << "REL-E-22 is still shown otherwise";
  streaks.Shown("KROC", rel, "REL-E-22");
  EXPECT_EQ(streaks.TakeLines(),
            (std::vector<std::string>{"runway entrance lights at KROC: the service shows REL-A1 and REL-N as decided again"}));

  streaks.Resent("KROC", rel, "REL-A1", 2);
  streaks.Resent("EDDF", rel, "REL-B", 2);
  EXPECT_EQ(streaks.TakeLines().size(), 2u) << "a new streak, and another airport's own";
  streaks.Retain({{"EDDF", "REL-B"}, {"KROC", "LEAD-A-22"}});
  streaks.Shown("KROC", rel, "REL-A1");
  EXPECT_TRUE(streaks.TakeLines().empty()) << "REL-A1 left its streak without being shown";
  streaks.Resent("KROC", rel, "REL-A1", 2);
  EXPECT_EQ(streaks.TakeLines().size(), 1u) << "its streak is over: a new one is told";
  streaks.Shown("EDDF", rel, "REL-B");
  EXPECT_EQ(streaks.TakeLines(),
            (std::vector<std::string>{"runway entrance lights at EDDF: the service shows REL-B as decided again"}));
}

// Lights handed back to their engine for a new token leave their streak: a
// told streak says so of the lights it named, once; a light not named yet
// leaves it without a word, and a streak left with lights shown otherwise
// goes on.
TEST(ResendStreaks, AToldStreakWhoseLightsAreHandedBackSaysItEnded) {
  const std::string rel = "runway entrance lights";
  ResendStreaks streaks;
  streaks.Resent("KROC", rel, "REL-A1", 2);
  streaks.Resent("KROC", rel, "REL-N", 2);
  ASSERT_EQ(streaks.TakeLines().size(), 1u);
  streaks.Resent("KROC", rel, "REL-E-22", 2);  // joins the told streak, unnamed
  streaks.HandedBack("KROC", rel, "REL-A1");
  streaks.HandedBack("KROC", rel, "REL-E-22");
  EXPECT_EQ(streaks.TakeLines(), (std::vector<std::string>{"runway entrance lights at KROC: REL-A1 no longer sent again"
                                                            " - decided again now that a token is set"}));
  streaks.HandedBack("KROC", rel, "REL-N");
  EXPECT_EQ(streaks.TakeLines(),
            (std::vector<std::string>{
                "runway entrance lights at KROC: REL-N no longer sent again - decided again now that a token is set"}));
  streaks.Shown("KROC", rel, "REL-N");
  EXPECT_TRUE(streaks.TakeLines().empty()) << "the streak is over";

  streaks.Resent("KROC", rel, "REL-A1", 1);
  streaks.HandedBack("KROC", rel, "REL-A1");
  EXPECT_TRUE(streaks.TakeLines().empty()) << "never told";

  streaks.Resent("KROC", rel, "REL-A1", 2);
  streaks.Resent("KROC", rel, "REL-N", 2);
  ASSERT_EQ(streaks.TakeLines().size(), 1u);
  streaks.HandedBack("KROC", rel, "REL-A1");
  streaks.HandedBack("KROC", rel, "REL-N");
  EXPECT_EQ(streaks.TakeLines(),
            (std::vector<std::string>{"runway entrance lights at KROC: REL-A1 and REL-N no longer sent again - decided"
                                      " again now that a token is set"}));
}

}  // namespace
