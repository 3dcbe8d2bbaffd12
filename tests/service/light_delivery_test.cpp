// The light lane's keeping of what the service did not take: light states
// read from documents and put back together, the words of its log and chat
// lines, which answers are refusals, and the failure streaks told once.
#include "service/light_delivery.h"

#include <gtest/gtest.h>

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

TEST(LightDeliveryWords, WhatFailedAndWhy) {
  const auto entries = [](const char* document) {
    LightStateEntries read;
    ReadLightStateEntries(json::parse(document), read);
    return read;
  };
  EXPECT_EQ(DescribeLightStates(entries(R"({"REL-A1":true,"REL-N":true})")), "runway entrance lights");
  EXPECT_EQ(DescribeLightStates(entries(R"({"id":"LEAD-L1","on":true})")), "lead-on lights");
  EXPECT_EQ(DescribeLightStates(entries(R"({"LEAD-L1":false,"REL-N":true})")), "runway entrance and lead-on lights");
  EXPECT_EQ(DescribeLightStates(entries(R"({"THL-22":true})")), "automatic lights");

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

}  // namespace
