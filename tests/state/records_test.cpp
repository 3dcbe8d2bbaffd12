// The small shared records: the service's configuration, the claim list's
// claims and runways, the lead-on carry-over and the poll lane seed.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "state/es_config.h"
#include "state/map_records.h"
#include "state/poll_records.h"

namespace {

using nlohmann::json;

// Menu links are accepted only below this address, so the menu tests build their good URLs from
// it.
const std::string kSite = "https://varnoke.example";

// Starts from a default configuration, so a member that the reply leaves out shows its default. A
// refused reply is noted with EXPECT, as ASSERT cannot be used in a function that returns a value.
EsConfig Read(const json& reply) {
  EsConfig config;
  EXPECT_TRUE(ReadEsConfig(reply, kSite, config)) << reply.dump();
  return config;
}

TEST(EsConfig, PushPeriodIsClampedTo5To120) {
  struct Case {
    // Numbers are held within 5 to 120 and lose their fraction, so 7.9 gives 7. 1e300 does not fit
    // an int, so it has to be limited before it is converted. The value true is no number and gets
    // the default, which is also 5.
    json value;
    int period;
  } cases[] = {{3, 5}, {2, 5}, {6, 6}, {7.9, 7}, {500, 120}, {600, 120}, {-1, 5}, {true, 5}, {1e300, 120},
               {-1e300, 5}};
  for (const Case& c : cases) {
    EXPECT_EQ(Read({{"config", {{"statePushSec", c.value}}}}).statePushSec, c.period) << c.value.dump();
  }
  EXPECT_EQ(Read(json::object()).statePushSec, 5);
}

TEST(EsConfig, AuthorityUploadRevisionAndDefaults) {
  // The reply has a revision and no "config", so all the other members show their defaults.
  const EsConfig defaults = Read({{"rev", "7"}});
  EXPECT_EQ(defaults.revision, "7");
  EXPECT_EQ(defaults.leadOffAuthority, "scope");
  EXPECT_TRUE(defaults.groundUpload);
  EXPECT_TRUE(defaults.menu.empty());
  // The comparison is exact: "PANEL" in capitals is not a known authority and falls back to
  // "scope".
  EXPECT_EQ(Read({{"config", {{"leadOffAuthority", "PANEL"}}}}).leadOffAuthority, "scope");
  EXPECT_EQ(Read({{"config", {{"leadOffAuthority", "off"}}}}).leadOffAuthority, "off");
  EXPECT_FALSE(Read({{"config", {{"groundUpload", false}}}}).groundUpload);
  EXPECT_TRUE(Read({{"config", {{"menu", "not a list"}}}}).menu.empty());
}

// Rows that are refused do not use up any of the eight places, and the rows that pass keep their
// order.
TEST(EsConfig, MenuRowsMustLinkIntoTheSiteAtMostEight) {
  json menu = json::array();
  menu.push_back({{"label", std::string(60, 'x')}, {"url", kSite + "/long"}});
  menu.push_back({{"label", "elsewhere"}, {"url", "https://other.example/x"}});
  // The site address alone does not count as a link into the site; a path has to follow it.
  menu.push_back({{"label", "bare site"}, {"url", kSite}});
  menu.push_back({{"label", ""}, {"url", kSite + "/empty-label"}});
  for (int i = 0; i < 8; ++i) menu.push_back({{"label", "row" + std::to_string(i)}, {"url", kSite + "/r"}});
  const EsConfig config = Read({{"config", {{"menu", menu}}}});
  ASSERT_EQ(config.menu.size(), 8u);
  EXPECT_EQ(config.menu[0].label, std::string(40, 'x'));
  // The long label and row0 to row7 make nine good rows. The first takes place 0, so row6 lands in
  // place 7 and row7 is dropped.
  EXPECT_EQ(config.menu[7].label, "row6");
}

TEST(EsConfig, MenuLabelsAreCutBetweenCharactersAndUrlsArePlainAscii) {
  // 39 ASCII bytes, then a two-byte character that does not fit the 40.
  const std::string split = std::string(39, 'a') + "\xC3\xA9" + "tail";
  json menu = json::array();
  menu.push_back({{"label", split}, {"url", kSite + "/split"}});
  // Control characters, the line break and 0x7F among them, are taken out of a label and the rest
  // is joined, which leaves "Forms".
  menu.push_back({{"label", "Fo\x01rm\n\x7Fs"}, {"url", kSite + "/controls"}});
  // Nothing is left of this label once its control characters are gone, so the row is refused like
  // one with an empty label.
  menu.push_back({{"label", "\x01\x02"}, {"url", kSite + "/only-controls"}});
  // A space in the URL refuses the row, and so do the bytes beyond ASCII in the next one; URLs are
  // not repaired the way labels are.
  menu.push_back({{"label", "blank"}, {"url", kSite + "/a b"}});
  menu.push_back({{"label", "wide"}, {"url", kSite + "/\xC3\xA9"}});
  menu.push_back({{"label", "ok \xE2\x9C\x93"}, {"url", kSite + "/ok?x=1"}});
  const EsConfig config = Read({{"config", {{"menu", menu}}}});
  ASSERT_EQ(config.menu.size(), 3u);
  // The two-byte character would end at byte 41, so it is left out whole; a cut at exactly 40
  // would keep half of it.
  EXPECT_EQ(config.menu[0].label, std::string(39, 'a'));
  EXPECT_EQ(config.menu[1].label, "Forms");
  EXPECT_EQ(config.menu[2].label, "ok \xE2\x9C\x93");
  EXPECT_EQ(config.menu[2].url, kSite + "/ok?x=1");
}

// Each member is read by its own rule: one that is unusable gets its default
// and is named as refused; the others are still taken. Only a reply that is
// no object leaves the configuration in force.
TEST(EsConfig, AnUnusableMemberGetsItsDefaultAndTheOthersAreStillTaken) {
  const json row = {{"label", "Stands"}, {"url", kSite + "/stands"}};
  const json good = {{"leadOffAuthority", "panel"}, {"statePushSec", 30}, {"groundUpload", false},
                     {"menu", json::array({row})}};
  // Replaces one member of the good configuration, so each row shows that the fault stays with its
  // own member.
  const auto with = [&](const char* key, const json& value) {
    json config = good;
    config[key] = value;
    return json{{"rev", "r1"}, {"config", config}};
  };
  struct Case {
    const char* name;
    json reply;
    std::string revision;
    std::string authority;
    int period;
    bool upload;
    std::size_t menu;
    // The expected names are in reading order, "rev" first and "menu" last, as the row with
    // everything wrong shows. "menu" is named once even when two of its rows are bad, and its good
    // row is still taken.
    std::vector<std::string> refused;
  } cases[] = {
      {"all good", {{"rev", "r1"}, {"config", good}}, "r1", "panel", 30, false, 1, {}},
      {"revision a number", {{"rev", 7}, {"config", good}}, "", "panel", 30, false, 1, {"rev"}},
      {"authority a number", with("leadOffAuthority", 1), "r1", "scope", 30, false, 1, {"leadOffAuthority"}},
      {"authority another text", with("leadOffAuthority", "PANEL"), "r1", "scope", 30, false, 1,
       {"leadOffAuthority"}},
      {"period a text", with("statePushSec", "10"), "r1", "panel", 5, false, 1, {"statePushSec"}},
      {"upload a number", with("groundUpload", 0), "r1", "panel", 30, true, 1, {"groundUpload"}},
      {"menu a text", with("menu", "rows"), "r1", "panel", 30, false, 0, {"menu"}},
      {"a menu row a text", with("menu", json::array({row, "ninth", {{"label", 1}, {"url", kSite + "/x"}}})), "r1",
       "panel", 30, false, 1, {"menu"}},
      {"all wrong",
       {{"rev", false},
        {"config", {{"leadOffAuthority", json::array()}, {"statePushSec", nullptr}, {"groundUpload", "yes"},
                    {"menu", 3}}}},
       "", "scope", 5, true, 0, {"rev", "leadOffAuthority", "statePushSec", "groundUpload", "menu"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EsConfig config;
    std::vector<std::string> refused;
    // The list of refused names is optional: Read() above leaves that argument out.
    ASSERT_TRUE(ReadEsConfig(c.reply, kSite, config, &refused));
    EXPECT_EQ(config.revision, c.revision);
    EXPECT_EQ(config.leadOffAuthority, c.authority);
    EXPECT_EQ(config.statePushSec, c.period);
    EXPECT_EQ(config.groundUpload, c.upload);
    EXPECT_EQ(config.menu.size(), c.menu);
    EXPECT_EQ(refused, c.refused);
  }
  // A reply that is no object has no members to name, so the refused list stays empty here, unlike
  // for a bad "config" below.
  for (const json& notAnObject : {json::array(), json("config"), json(5), json(nullptr)}) {
    EsConfig config;
    config.revision = "kept";
    std::vector<std::string> refused;
    EXPECT_FALSE(ReadEsConfig(notAnObject, kSite, config, &refused)) << notAnObject.dump();
    EXPECT_EQ(config.revision, "kept");
    EXPECT_TRUE(refused.empty());
  }
}

// A "config" that is no object says nothing of any member: the configuration
// in force stays whole (a panel's lead-off authority is not handed back to
// the scope), and the step has its reason for the log.
TEST(EsConfig, AConfigThatIsNoObjectLeavesTheOneInForce) {
  for (const json& config : {json(nullptr), json::array(), json("panel"), json(5), json(true)}) {
    SCOPED_TRACE(config.dump());
    EsConfig held;
    held.revision = "r0";
    held.leadOffAuthority = "panel";
    held.statePushSec = 30;
    std::vector<std::string> refused;
    const json reply = {{"rev", "r1"}, {"config", config}};
    EXPECT_FALSE(ReadEsConfig(reply, kSite, held, &refused));
    // The revision is not taken over either, although "r1" is readable: the held revision keeps
    // matching the settings that are in force.
    EXPECT_EQ(held.revision, "r0");
    EXPECT_EQ(held.leadOffAuthority, "panel");
    EXPECT_EQ(held.statePushSec, 30);
    EXPECT_EQ(refused, std::vector<std::string>{"config"});
    EXPECT_EQ(DescribeConfigNotAnObject(reply),
              "es config rev r1: \"config\" is not an object - the configuration in force stays");
  }
  // The line break is removed from the revision, so the message stays on one line and reads "r2".
  EXPECT_EQ(DescribeConfigNotAnObject({{"rev", "r\n2"}, {"config", nullptr}}),
            "es config rev r2: \"config\" is not an object - the configuration in force stays");
}

TEST(EsConfig, LogText) {
  EsConfig config;
  config.revision = "12";
  config.leadOffAuthority = "panel";
  config.statePushSec = 10;
  config.groundUpload = false;
  // The log gives only the number of menu rows, so neither labels nor URLs get into it.
  config.menu = {{"a", "u"}, {"b", "v"}};
  EXPECT_EQ(DescribeEsConfig(config),
            "es config rev 12: leadOffAuthority=panel statePushSec=10 groundUpload=0 menu=2");
  // A revision cannot forge a second log line or fill the log.
  config.revision = "12\n2024-01-01 00:00:00 UTC  forged" + std::string(500, 'r');
  const std::string text = DescribeEsConfig(config);
  EXPECT_EQ(text.find('\n'), std::string::npos);
  // The revision alone has more than 500 characters, so staying below 300 shows that it is
  // shortened for the log.
  EXPECT_LT(text.size(), 300u);
  config.revision = "12";
  EXPECT_EQ(DescribeRefusedMembers(config, {"leadOffAuthority", "menu"}),
            "es config rev 12: refused leadOffAuthority, menu - their defaults hold");
}

// The airport and the runway must both be present as texts; "kind" may be missing. The same entry
// is passed to the failing reads, to show that they write nothing into it.
TEST(ClaimEntry, KindDefaultsToBarAndBothPlacesAreNeeded) {
  ClaimEntry entry;
  ASSERT_TRUE(ReadClaimEntry({{"icao", "EDDF"}, {"runway", "25C"}, {"callsign", "EDDF_TWR"}}, entry));
  EXPECT_EQ(entry.kind, "bar");
  EXPECT_EQ(entry.callsign, "EDDF_TWR");
  EXPECT_FALSE(ReadClaimEntry({{"icao", "EDDF"}}, entry));
  EXPECT_FALSE(ReadClaimEntry({{"icao", "EDDF"}, {"runway", 25}}, entry));
  EXPECT_FALSE(ReadClaimEntry("EDDF", entry));
  EXPECT_EQ(entry.runway, "25C");  // untouched by the failures
}

// The airport and both ends are required, while the name may be left out, as in the second
// document. A missing width becomes 45 and a missing displacement 0.
TEST(RunwayGeometry, RequiredEndsAndDefaults) {
  RunwayGeometry runway;
  ASSERT_TRUE(ReadRunwayGeometry({{"icao", "EDDF"}, {"name", "07C/25C"}, {"a", {50.04, 8.53}}, {"b", {50.03, 8.58}}},
                                 runway));
  EXPECT_EQ(runway.width, 45.0);
  EXPECT_EQ(runway.dispA, 0.0);
  EXPECT_EQ(runway.dispB, 0.0);
  EXPECT_EQ(runway.a, (LatLon{50.04, 8.53}));
  // The same object is read into again, so the values of the first document must give way to the
  // new ones.
  ASSERT_TRUE(ReadRunwayGeometry({{"icao", "EDDF"}, {"a", {1, 2}}, {"b", {3, 4}}, {"width", 60}, {"dispB", 300}},
                                 runway));
  EXPECT_EQ(runway.width, 60.0);
  EXPECT_EQ(runway.dispB, 300.0);
  // The rows fail in turn for a missing airport, an end with one number, a missing end and a width
  // that is a text. A wrong type is not replaced by the default.
  const json bad[] = {{{"a", {1, 2}}, {"b", {3, 4}}},
                      {{"icao", "EDDF"}, {"a", {1}}, {"b", {3, 4}}},
                      {{"icao", "EDDF"}, {"a", {1, 2}}},
                      {{"icao", "EDDF"}, {"a", {1, 2}}, {"b", {3, 4}}, {"width", "wide"}}};
  for (const json& element : bad) EXPECT_FALSE(ReadRunwayGeometry(element, runway)) << element.dump();
}

// A reloaded line is matched by airport and id together. EDDM also has an L1, and by the id alone
// it would wrongly take over EDDF's evaluation.
TEST(LeadOnLines, AReloadKeepsTheEvaluationOfTheSameLine) {
  LeadOnLine old;
  old.airport = "EDDF";
  old.id = "L1";
  old.evalOn = true;
  old.evalCode = 4;
  // The new lines start without an evaluation, so what the first one shows afterwards can only
  // come from the old line.
  std::vector<LeadOnLine> fresh(2);
  fresh[0].airport = "EDDF";
  fresh[0].id = "L1";
  fresh[1].airport = "EDDM";
  fresh[1].id = "L1";
  CarryOverLeadOnEvaluation(fresh, {old});
  EXPECT_TRUE(fresh[0].evalOn);
  EXPECT_EQ(fresh[0].evalCode, 4);
  EXPECT_FALSE(fresh[1].evalOn);
}

TEST(PollLane, SeedIsTheStableHashOfItsAirport) {
  EXPECT_EQ(Fnv1a32(""), 0x811c9dc5u);
  EXPECT_EQ(Fnv1a32("a"), 0xe40c292cu);
  // This text is chosen because its hash is exactly 0, the one result that LaneJitterSeed has to
  // replace.
  EXPECT_EQ(Fnv1a32("!l`V[["), 0u);
  EXPECT_EQ(LaneJitterSeed("!l`V[["), 1u);  // a zero state would never move
  const PollLane lane("EDDF");
  // A hash other than 0 is used as it is, so the same airport gets the same seed in every run.
  EXPECT_EQ(lane.jitterState, Fnv1a32("EDDF"));
  EXPECT_EQ(lane.rev, -1);
  EXPECT_EQ(lane.subscriptionGen, 1);
  EXPECT_TRUE(lane.active);
  // A new lane is active from the start but not yet healthy, and its document is null.
  EXPECT_FALSE(lane.healthy);
  EXPECT_TRUE(lane.document.is_null());
}

}  // namespace
