// The pinned-settings cache: which state-push answers make a fetch due, what
// a fetch asks for, how its answer is taken or backed off, and the document
// reader.
#include "state/vacc_cache.h"

#include "state_fixture.h"

namespace {

using nlohmann::json;

class VaccCache : public LockedStateTest {
 protected:
  // Begins a fetch at `now`; false when none is due.
  bool Begin(double now, VaccFetchStart* out = nullptr) {
    VaccFetchStart start;
    const bool due = BeginVaccFetch(now, start);
    if (out) *out = start;
    return due;
  }
  static VaccSettingsDoc Doc(const std::string& rev) {
    return VaccSettingsDoc{rev, json::parse(R"({"barStyle": {"value": 3}})"), {}};
  }
};

TEST_F(VaccCache, AnAnnouncedRevisionIsFetchedOnceAndRevalidatedByItsTag) {
  EXPECT_FALSE(Begin(0)) << "nothing announced";
  NoteVaccAnnouncement("12");
  VaccFetchStart start;
  ASSERT_TRUE(Begin(0, &start));
  EXPECT_EQ(start.rev, "12");
  EXPECT_EQ(start.ifNoneMatch, "");
  EXPECT_FALSE(Begin(0)) << "one fetch at a time";
  EXPECT_TRUE(SettleVaccFetch(start.id, 200, Doc("12"), false, 0, 0));
  EXPECT_EQ(vaccSettings.docGeneration, 1);
  NoteVaccAnnouncement("12");
  EXPECT_FALSE(Begin(0)) << "the document in force has that revision";

  // Withdrawn, then announced again: asked with its tag; a 304 puts it back.
  NoteVaccAnnouncement(std::nullopt);
  EXPECT_FALSE(vaccSettings.hasCurrent);
  EXPECT_EQ(vaccSettings.docGeneration, 2);
  NoteVaccAnnouncement("12");
  ASSERT_TRUE(Begin(0, &start));
  EXPECT_EQ(start.ifNoneMatch, "\"12\"");
  EXPECT_TRUE(SettleVaccFetch(start.id, 304, std::nullopt, false, 0, 0));
  EXPECT_TRUE(vaccSettings.hasCurrent);
  EXPECT_EQ(vaccSettings.current.forced["barStyle"]["value"], 3);
  EXPECT_EQ(vaccSettings.docGeneration, 3);
}

TEST_F(VaccCache, ARefusedOrOtherDocumentBlocksFetchingUntilTheNextPush) {
  struct Case {
    const char* name;
    std::optional<VaccSettingsDoc> doc;
    bool refused;
  } cases[] = {{"rev null", std::nullopt, true}, {"another revision", Doc("13"), false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    vaccSettings = VaccSettingsState{};
    NoteVaccAnnouncement("12");
    VaccFetchStart start;
    ASSERT_TRUE(Begin(0, &start));
    EXPECT_FALSE(SettleVaccFetch(start.id, 200, c.doc, c.refused, 0, 0));
    EXPECT_FALSE(vaccSettings.hasCurrent);
    EXPECT_FALSE(Begin(1000));
    NoteVaccAnnouncement("12");
    EXPECT_TRUE(Begin(1000));
  }
}

TEST_F(VaccCache, FailuresBackOffUpToFiveMinutesAndHonourACappedRetryAfter) {
  NoteVaccAnnouncement("12");
  double now = 100;
  const double waits[] = {5, 10, 20, 40, 80, 160, 300, 300};
  for (const double wait : waits) {
    SCOPED_TRACE(wait);
    VaccFetchStart start;
    ASSERT_TRUE(Begin(now, &start));
    // 0: no answer, or a body cut short; a 304 without a document to put
    // back is no better.
    EXPECT_FALSE(SettleVaccFetch(start.id, wait == 20 ? 304 : 0, std::nullopt, false, 0, now));
    EXPECT_FALSE(Begin(now + wait - 0.001));
    now += wait;
  }
  VaccFetchStart start;
  ASSERT_TRUE(Begin(now, &start));
  // A service asking for a day is asked again after five minutes at most.
  SettleVaccFetch(start.id, 503, std::nullopt, false, 86400, now);
  EXPECT_EQ(vaccSettings.retryAfterUntil, now + kVaccMaxWaitSeconds);
  EXPECT_FALSE(Begin(now + 299));
  EXPECT_TRUE(Begin(now + 300));
}

TEST_F(VaccCache, AnAnswerOvertakenByANewAnnouncementOrTokenIsDropped) {
  NoteVaccAnnouncement("12");
  VaccFetchStart start;
  ASSERT_TRUE(Begin(0, &start));
  NoteVaccAnnouncement("13");
  EXPECT_FALSE(SettleVaccFetch(start.id, 200, Doc("12"), false, 0, 0));
  EXPECT_FALSE(vaccSettings.hasCurrent);
  ASSERT_TRUE(Begin(0, &start));
  EXPECT_EQ(start.rev, "13");
  ResetVaccSettings();
  EXPECT_FALSE(SettleVaccFetch(start.id, 200, Doc("13"), false, 0, 0));
  EXPECT_FALSE(vaccSettings.hasCurrent);
  EXPECT_FALSE(Begin(0)) << "the new account's revision comes with its first push";
}

TEST_F(VaccCache, TheDocumentReaderTakesOnlyItsForm) {
  // A pinned value nested far deeper than any setting: refused before the
  // value is copied (the copy recurses once per level).
  const std::string deep = R"({"rev": "4", "forced": {"minZoom": {"value": )" + std::string(100000, '[') +
                           std::string(100000, ']') + "}}}";
  struct Case {
    std::string body;
    bool ok;
    bool refused;
  } cases[] = {
      {R"({"rev": "4", "forced": {"minZoom": {"value": 10}}, "policies": [{"name": "EDGG"}, 7, {"name": 1}]})", true, false},
      {R"({"rev": null})", true, true},
      {R"({"rev": "4", "forced": {"minZoom": 10}})", false, false},
      {R"({"rev": "4", "forced": {"minZoom": {"val": 10}}})", false, false},
      {R"({"rev": "4"})", false, false},
      {R"({"rev": 4, "forced": {}})", false, false},
      {R"({"forced": {}})", false, false},
      {R"([{"rev": "4"}])", false, false},
      {R"({"rev": "4", "forced": {}} trailing)", false, false},
      {R"({"rev": "4", /* note */ "forced": {}})", false, false},
      {"", false, false},
      {deep, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body.substr(0, 80));
    VaccSettingsDoc doc;
    bool refused = true;
    EXPECT_EQ(ParseVaccSettings(c.body, doc, refused), c.ok);
    if (c.ok) {
      EXPECT_EQ(refused, c.refused);
    }
  }
  VaccSettingsDoc doc;
  bool refused = false;
  ASSERT_TRUE(ParseVaccSettings(cases[0].body, doc, refused));
  EXPECT_EQ(doc.rev, "4");
  EXPECT_EQ(doc.forced, json::parse(R"({"minZoom": {"value": 10}})"));
  EXPECT_EQ(doc.policies, std::vector<std::string>{"EDGG"});
}

}  // namespace
