// The readers behind the worker's first steps: the lead-on tuning, the
// pilot-client roster, the device link's answers and the device label.
#include <gtest/gtest.h>

#include <string>
#include <unordered_set>

#include <nlohmann/json.hpp>

#include "platform/sys/system.h"
#include "service/device_label.h"
#include "service/device_link_replies.h"
#include "service/lead_on_tuning.h"
#include "service/pilot_roster.h"

namespace {

using nlohmann::json;

// The bounds themselves are accepted, and a value outside them is not clamped: 1500.5 gives the
// default reach, not 1500. Text and booleans are not converted to numbers.
TEST(LeadOnTuning, EachValueIsTakenOnlyAsANumberWithinItsOwnRange) {
  const LeadOnTuning defaults;
  struct Case {
    const char* name;
    json params;
    // The pointer to member lets each row name the one field it checks, so a value stored in the
    // wrong field shows up as a failure.
    double LeadOnTuning::*member;
    double expected;
  } cases[] = {
      {"lowest reach", {{"reachM", 100}}, &LeadOnTuning::reachM, 100},
      {"highest reach", {{"reachM", 1500}}, &LeadOnTuning::reachM, 1500},
      {"reach below", {{"reachM", 99}}, &LeadOnTuning::reachM, defaults.reachM},
      {"reach above", {{"reachM", 1500.5}}, &LeadOnTuning::reachM, defaults.reachM},
      {"integer", {{"reachM", 600}}, &LeadOnTuning::reachM, 600},
      {"text", {{"reachM", "600"}}, &LeadOnTuning::reachM, defaults.reachM},
      {"boolean", {{"reachM", true}}, &LeadOnTuning::reachM, defaults.reachM},
      {"lowest close", {{"closeMs", 0.2}}, &LeadOnTuning::closeMs, 0.2},
      {"close below", {{"closeMs", 0.19}}, &LeadOnTuning::closeMs, defaults.closeMs},
      {"side", {{"sideDeg", 30}}, &LeadOnTuning::sideDeg, 30},
      {"cone", {{"coneDeg", 181}}, &LeadOnTuning::coneDeg, defaults.coneDeg},
      {"maxGs", {{"maxGs", 80}}, &LeadOnTuning::maxGs, 80},
      {"atBar", {{"atBarM", 29}}, &LeadOnTuning::atBarM, defaults.atBarM},
      {"move", {{"moveGs", 0.5}}, &LeadOnTuning::moveGs, 0.5},
      {"ahead", {{"aheadDeg", 121}}, &LeadOnTuning::aheadDeg, defaults.aheadDeg},
      {"ahead min", {{"aheadMinM", 300}}, &LeadOnTuning::aheadMinM, 300},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ReadLeadOnTuning(c.params).*c.member, c.expected) << c.name;
  }
}

TEST(LeadOnTuning, OneSpoiltValueKeepsItsDefaultAndTheOthersAreTaken) {
  // 9999 lies above the reach limit and falls back to 400, while the other three values are taken.
  // The cone is not given at all and stays at 80.
  const LeadOnTuning t = ReadLeadOnTuning({{"reachM", 9999}, {"sideDeg", 120}, {"closeMs", 1.5}, {"aheadMinM", 50}});
  EXPECT_EQ(t.reachM, 400);
  EXPECT_EQ(t.sideDeg, 120);
  EXPECT_EQ(t.closeMs, 1.5);
  EXPECT_EQ(t.aheadMinM, 50);
  EXPECT_EQ(t.coneDeg, 80);
  for (const json& notAnObject : {json::array({1, 2}), json(5), json(nullptr)}) {
    // Parameters that are not an object count as none given: no exception, just the defaults.
    const LeadOnTuning all = ReadLeadOnTuning(notAnObject);
    EXPECT_EQ(all.reachM, 400);
    EXPECT_EQ(all.aheadMinM, 60);
  }
}

// The line rounds for display only: a move of 3.4 prints as 3, while close keeps one decimal and
// prints as 1.5.
TEST(LeadOnTuning, LogLine) {
  LeadOnTuning t;
  t.moveGs = 3.4;
  t.closeMs = 1.5;
  EXPECT_EQ(DescribeLeadOnTuning("r2", t),
            "lead-on tuning rev r2: reach 400  side 100  cone 80  maxGs 45  atBar 150  close 1.5  move 3  ahead 55/60m");
  // rfind with position 0 tests for a prefix. An empty revision is shown as "(defaults)", so the
  // log tells apart a tuning that came without one.
  EXPECT_EQ(DescribeLeadOnTuning("", LeadOnTuning{}).rfind("lead-on tuning rev (defaults): reach 400", 0), 0u);
  // A revision from the service can neither break the line nor fill it.
  const std::string line = DescribeLeadOnTuning("r\r\n2024-01-01 00:00:00 UTC  forged" + std::string(4000, 'x'), t);
  EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos);
  EXPECT_LE(line.size(), 239u);
  // The overlong revision is cut and marked with "...", and the values still follow it. Cutting
  // the finished line at its end instead would lose the numbers it is logged for.
  EXPECT_NE(line.find("...: reach 400"), std::string::npos) << line;
}

// A revision of the wrong type refuses the whole reply, even when its params are good. A missing
// revision is read as empty, and params that are not an object merely give the defaults.
TEST(LeadOnTuning, TheReplyIsTakenOnlyAsAnObjectWithATextRevision) {
  struct Case {
    const char* name;
    std::string body;
    bool read;
    std::string revision;
    double reachM;
  } cases[] = {
      {"revision and params", R"({"rev": "r7", "params": {"reachM": 700}})", true, "r7", 700},
      {"no revision", R"({"params": {"reachM": 700}})", true, "", 700},
      {"no params", R"({"rev": "r8"})", true, "r8", 400},
      {"params not an object", R"({"rev": "r9", "params": [1]})", true, "r9", 400},
      {"revision a number", R"({"rev": 7, "params": {"reachM": 700}})", false, "OLD", 999},
      {"an array", R"([{"rev": "r7"}])", false, "OLD", 999},
      {"not JSON", "{", false, "OLD", 999},
      {"nested too deep", R"({"rev": "r7", "x": )" + std::string(100, '[') + std::string(100, ']') + "}", false,
       "OLD", 999},
  };
  for (const Case& c : cases) {
    // "OLD" and 999 differ from anything a successful read gives here, so a refused reply is seen
    // to leave both outputs alone, and "no params" is seen to reset the reach to 400 rather than
    // keep 999.
    std::string revision = "OLD";
    LeadOnTuning tuning;
    tuning.reachM = 999;
    EXPECT_EQ(ReadLeadOnTuningReply(c.body, revision, tuning), c.read) << c.name;
    EXPECT_EQ(revision, c.revision) << c.name;
    EXPECT_EQ(tuning.reachM, c.reachM) << c.name;
  }
}

// A list that is not an array counts as empty, but one element that is not text refuses the whole
// reply. A readable document without lists, even a bare null, succeeds and empties both sets. The
// sets are independent: a capable callsign need not appear among the active ones.
TEST(PilotRoster, BothListsAreReadEachIntoItsOwnSet) {
  using Set = std::unordered_set<std::string>;
  struct Case {
    const char* name;
    std::string body;
    bool read;
    Set callsigns;
    Set capable;
  } cases[] = {
      {"both", R"({"callsigns": ["DLH1", "BAW2", "DLH1"], "ftgCapable": ["DLH1"], "x": 1})", true,
       {"DLH1", "BAW2"}, {"DLH1"}},
      {"capable not listed active", R"({"callsigns": [], "ftgCapable": ["AFR3"]})", true, {}, {"AFR3"}},
      {"case counts", R"({"callsigns": ["dlh1", "DLH1"]})", true, {"dlh1", "DLH1"}, {}},
      {"one list a text", R"({"callsigns": "DLH1", "ftgCapable": ["DLH1"]})", true, {}, {"DLH1"}},
      {"an array", R"(["DLH1"])", true, {}, {}},
      {"null", "null", true, {}, {}},
      {"a number in a list", R"({"callsigns": ["DLH1"], "ftgCapable": [1]})", false, {"OLD"}, {"OLD"}},
      {"null in a list", R"({"callsigns": [null]})", false, {"OLD"}, {"OLD"}},
      {"not JSON", "{", false, {"OLD"}, {"OLD"}},
      {"empty", "", false, {"OLD"}, {"OLD"}},
      {"comment", R"({"callsigns": []} // x)", false, {"OLD"}, {"OLD"}},
  };
  for (const Case& c : cases) {
    // The old entry shows that a successful read replaces the sets instead of adding to them, and
    // that a failed one changes neither.
    Set callsigns{"OLD"};
    Set capable{"OLD"};
    EXPECT_EQ(ReadPilotRoster(c.body, callsigns, capable), c.read) << c.name;
    EXPECT_EQ(callsigns, c.callsigns) << c.name;
    EXPECT_EQ(capable, c.capable) << c.name;
  }
}

TEST(DeviceLink, StartReplyIsReadWholeOrNotAtAll) {
  LinkStartReply reply;
  ASSERT_TRUE(ReadLinkStartReply(R"({"code": "c", "secret": "s", "short": "AB-12", "url": "https://x/l", "z": 1})",
                                 reply));
  EXPECT_EQ(reply.code, "c");
  EXPECT_EQ(reply.secret, "s");
  EXPECT_EQ(reply.shortCode, "AB-12");
  EXPECT_EQ(reply.url, "https://x/l");
  // The same struct is read into again on purpose: members missing from the new reply are emptied,
  // so no secret or code of an earlier link attempt lingers.
  ASSERT_TRUE(ReadLinkStartReply("{}", reply));
  EXPECT_TRUE(reply.code.empty() && reply.secret.empty() && reply.shortCode.empty() && reply.url.empty());

  // In the first body below, "code" is readable and only "short" is wrong. A reader that filled
  // the fields one by one would already have written "new" when it failed.
  reply.code = "kept";
  for (const char* body : {R"({"code": "new", "secret": "s", "short": 7})", R"({"url": null})", "[]", "", "{} x"}) {
    EXPECT_FALSE(ReadLinkStartReply(body, reply)) << body;
    EXPECT_EQ(reply.code, "kept") << body;
  }
}

// Three outcomes are kept apart. A readable reply without an approval, including "ready" with no
// token or an empty one, means keep waiting. A member of the wrong type or a body that is not an
// object is unreadable. The status is compared with case, and the token is handed over untrimmed.
TEST(DeviceLink, OnlyReadyWithATokenIsAnApproval) {
  struct Case {
    const char* body;
    LinkPollAnswer answer;
    const char* token;
  } cases[] = {
      {R"({"status": "ready", "token": "T9"})", LinkPollAnswer::ready, "T9"},
      {R"({"status": "ready", "token": " T9 "})", LinkPollAnswer::ready, " T9 "},
      {R"({"status": "ready"})", LinkPollAnswer::pending, ""},
      {R"({"status": "ready", "token": ""})", LinkPollAnswer::pending, ""},
      {R"({"status": "Ready", "token": "T9"})", LinkPollAnswer::pending, ""},
      {R"({"status": "pending"})", LinkPollAnswer::pending, ""},
      {R"({})", LinkPollAnswer::pending, ""},
      {R"({"status": 1})", LinkPollAnswer::unreadable, ""},
      {R"({"status": "ready", "token": 5})", LinkPollAnswer::unreadable, ""},
      {R"([])", LinkPollAnswer::unreadable, ""},
      {"not json", LinkPollAnswer::unreadable, ""},
  };
  for (const Case& c : cases) {
    std::string token;
    EXPECT_EQ(ReadLinkPollReply(c.body, token), c.answer) << c.body;
    // The token's content is checked for an approval only; for the other answers this test sets no
    // rule on what it holds.
    if (c.answer == LinkPollAnswer::ready) {
      EXPECT_EQ(token, c.token) << c.body;
    }
  }
}

// The address needs a lower-case https scheme, something after it, and only printable ASCII
// without spaces. Other schemes and plain file names are refused, since the system could open a
// file or start a program for them.
TEST(DeviceLink, OnlyAnHttpsPageIsOpened) {
  EXPECT_TRUE(IsSignInPageUrl("https://varnoke.example/link?short=AB-12"));
  for (const char* url : {"https://", "http://varnoke.example/link", "file:///etc/passwd", "C:\\Windows\\calc.exe",
                          "calc.exe", "https://varnoke.example/a b", "https://varnoke.example/\x01",
                          "https://varnoke.example/\xC3\xA9", "HTTPS://varnoke.example/"}) {
    EXPECT_FALSE(IsSignInPageUrl(url)) << url;
  }
}

TEST(DeviceLabel, ANameTheSixteenByteCallCannotHoldGivesPC) {
  EXPECT_EQ(ComputerNameOf("TOWER-PC"), "TOWER-PC");
  // Sixteen bytes include the terminating zero, so 15 characters are the longest name that fits.
  // One more gives an empty name, which the label then replaces with "PC".
  EXPECT_EQ(ComputerNameOf(std::string(15, 'N')), std::string(15, 'N'));
  EXPECT_EQ(ComputerNameOf(std::string(16, 'N')), "");
  EXPECT_EQ(DeviceLabelFor("TOWER-PC"), "TOWER-PC \xC2\xB7 RevaDirid");
  EXPECT_EQ(DeviceLabelFor(ComputerNameOf(std::string(16, 'N'))), "PC \xC2\xB7 RevaDirid");
  EXPECT_EQ(DeviceLabelFor(""), "PC \xC2\xB7 RevaDirid");
  // The count is in bytes, not characters: the middle dot takes two in UTF-8, so two spaces, the
  // dot and nine letters make 13.
  EXPECT_EQ(std::string(" \xC2\xB7 RevaDirid").size(), 13u);
}

}  // namespace
