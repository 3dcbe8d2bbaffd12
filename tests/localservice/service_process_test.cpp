// The service as a running process, spoken to over TLS: its documents and
// entity tags, light commands with their refusals, tokens, the test
// controls, and a clean end on SIGTERM.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sys/wait.h>

#include "platform/http/https_client.h"
#include "platform/http/service_address.h"
#include "support/local_service.h"
#include "support/test_paths.h"

namespace {

using nlohmann::json;

// T1 is never registered by these tests, so it counts as valid through the rule for unknown
// tokens. Get and Post send it by default; a test passes {} to send no token.
const std::vector<std::string> kToken = {"Authorization: Bearer T1"};

// GoogleTest builds a new fixture object for each test, so each one talks to its own freshly
// started service. Claims, faults and request numbers of one test cannot reach another.
class ServiceProcess : public ::testing::Test {
 protected:
  LocalService service_;

  LocalService::Answer Get(const std::string& path, std::vector<std::string> headers = kToken) {
    return service_.Call("GET", path, "", headers);
  }
  // The body is serialised from a json value and so is always valid JSON. Tests that need broken
  // text use service_.Call directly.
  LocalService::Answer Post(const std::string& path, const json& body,
                            std::vector<std::string> headers = kToken) {
    return service_.Call("POST", path, body.dump(), headers);
  }
};

TEST_F(ServiceProcess, MapAndRunwayDocumentsRevalidateByEntityTag) {
  const auto first = Get("/api/holds/KROC");
  ASSERT_EQ(first.status, 200);
  EXPECT_TRUE(first.Json().at("holds").is_array());
  EXPECT_EQ(first.Header("x-vrn-map-revision"), "m-ed934b791b30");
  const std::string etag = first.Header("etag");
  ASSERT_FALSE(etag.empty());

  std::vector<std::string> revalidate = kToken;
  // The tag is sent back exactly as received, quotes included, as If-None-Match requires.
  revalidate.push_back("If-None-Match: " + etag);
  const auto unchanged = Get("/api/holds/KROC", revalidate);
  EXPECT_EQ(unchanged.status, 304);
  EXPECT_EQ(unchanged.body, "");
  EXPECT_EQ(unchanged.Header("etag"), etag);

  // LVP is part of the map: declaring it gives a new tag and a new document.
  service_.act({{"action", "lvp"}, {"icao", "KROC"}, {"on", true}});
  // The old tag is sent again on purpose: a 304 here would leave a client with a map that lacks
  // the LVP change.
  const auto changed = Get("/api/holds/KROC", revalidate);
  ASSERT_EQ(changed.status, 200);
  EXPECT_EQ(changed.Json().at("lvp"), true);
  EXPECT_NE(changed.Header("etag"), etag);

  // Runway data needs no token and has its own tag.
  const auto runways = service_.Call("GET", "/api/runways/KROC");
  ASSERT_EQ(runways.status, 200);
  EXPECT_EQ(runways.Json().at("runways").size(), 3u);
  EXPECT_EQ(service_.Call("GET", "/api/runways/KROC", "", {"If-None-Match: " + runways.Header("etag")}).status,
            304);
  // A tag that does not match is no error; the whole document is sent.
  EXPECT_EQ(service_.Call("GET", "/api/runways/KROC", "", {"If-None-Match: \"other\""}).status, 200);
  EXPECT_EQ(service_.Call("GET", "/api/runways/ZZZZ").status, 404);
  // A name that cannot be an airport code gives 400, while a well-formed but unknown one, as
  // above, gives 404.
  EXPECT_EQ(service_.Call("GET", "/api/runways/K!").status, 400);
  EXPECT_EQ(Get("/api/holds/KROC", {}).status, 401);
}

TEST_F(ServiceProcess, LightCommandChangesTheStateAndEchoesIt) {
  // A body with "id" and "on" is one command. The state map further down uses light ids as its
  // keys instead.
  const auto answer = Post("/api/status/KROC", {{"id", "A1"}, {"on", false}, {"atc", "KROC_TWR"}});
  ASSERT_EQ(answer.status, 200) << answer.body;
  const json echoed = answer.Json();
  EXPECT_EQ(echoed.at("A1"), false);
  EXPECT_EQ(echoed.at("A-04"), true);
  EXPECT_EQ(echoed.at("mapRev"), "m-ed934b791b30");

  const json status = Get("/api/status/KROC").Json();
  EXPECT_EQ(status.at("A1"), false);
  // The answer to a command is the whole status document, equal to what a GET returns next, and
  // not just the light that changed.
  EXPECT_EQ(status, echoed);
  EXPECT_EQ(service_.state().at("airports").at("KROC").at("lights").at("A1"), false);
  // Another airport is untouched.
  EXPECT_EQ(Get("/api/status/LZIB").Json().at("A"), true);

  // A state map switches several lights at once.
  const auto map = Post("/api/status/KROC", {{"REL-A1", true}, {"LEAD-A1-04", true}});
  ASSERT_EQ(map.status, 200) << map.body;
  EXPECT_EQ(map.Json().at("REL-A1"), true);
  EXPECT_EQ(map.Json().at("LEAD-A1-04"), true);
}

// A fault rule without "status" lets the request be handled as normal and
// shapes only its answer: cut short, the light is switched all the same. One
// with a status answers in place of the service, which then changes nothing.
TEST_F(ServiceProcess, AFaultWithoutAStatusCutsTheRealAnswerOfARequestItHandled) {
  struct Case {
    const char* name;
    json fault;
    bool switched;
  };
  const Case cases[] = {
      {"the real answer cut short", {{"truncate", true}}, true},
      {"an answer of the rule's, cut short", {{"truncate", true}, {"status", 200}, {"body", R"({"ok":true})"}}, false},
  };
  // A1 starts lit and the flag is flipped before each request, so the command always asks for the
  // opposite of the current state. Without that, a handled command and an ignored one would look
  // the same.
  bool on = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    on = !on;
    // The cases are const, so the rule is completed in a copy with the method and path it should
    // match.
    json fault = c.fault;
    fault["method"] = "POST";
    fault["path"] = "/api/status/KROC";
    service_.addFault(fault);
    const auto answer = Post("/api/status/KROC", {{"id", "A1"}, {"on", on}, {"atc", "KROC_TWR"}});
    // Status 0 means the client received no complete answer, even where the rule itself says 200.
    EXPECT_EQ(answer.status, 0) << "cut short: " << answer.body;
    const bool now = service_.state().at("airports").at("KROC").at("lights").at("A1");
    // In the first case A1 goes from true to false and equals the request. In the second the
    // request asks for true, A1 stays false, and the comparison is false as expected.
    EXPECT_EQ(now == on, c.switched);
    // Switched for the next case.
    ASSERT_EQ(Post("/api/status/KROC", {{"id", "A1"}, {"on", on}, {"atc", "KROC_TWR"}}).status, 200);
  }
}

TEST_F(ServiceProcess, RunwayClaimedByAnotherAccountIsRefused) {
  // A claim made with a callsign belongs to another account than the one behind token T1; the act
  // further down names the token to claim for T1.
  service_.act({{"action", "claim"}, {"icao", "KROC"}, {"runway", "04/22"}, {"callsign", "KROC_GND"}});
  const auto refused = Post("/api/status/KROC", {{"id", "A1"}, {"on", false}});
  EXPECT_EQ(refused.status, 403);
  EXPECT_EQ(refused.Json(), json({{"error", "runway not claimed"}}));
  // The refused command left the light as it was.
  EXPECT_EQ(Get("/api/status/KROC").Json().at("A1"), true);

  // The same runway claimed for this token's account may be switched.
  service_.act({{"action", "claim"}, {"icao", "KROC"}, {"runway", "04/22"}, {"token", "T1"}});
  // The claim for T1 took the place of KROC_GND's on 04/22. Otherwise two foreign claims, not one,
  // would remain after the release below.
  EXPECT_EQ(Post("/api/status/KROC", {{"id", "A1"}, {"on", false}}).status, 200);

  // Releasing all claims frees only this account's.
  service_.act({{"action", "claim"}, {"icao", "KROC"}, {"runway", "10/28"}, {"callsign", "KROC_GND"}});
  const auto released = Post("/api/claims/releaseAll", {{"scope", "s1"}});
  ASSERT_EQ(released.status, 200);
  // T1 holds only 04/22 by now, so one claim is released and KROC_GND's on 10/28 stays.
  EXPECT_EQ(released.Json().at("released"), 1);
  const json claims = service_.state().at("claims");
  ASSERT_EQ(claims.size(), 1u);
  EXPECT_EQ(claims[0].at("runway"), "10/28");
}

TEST_F(ServiceProcess, LightOutOfServiceIsRefusedWithConflict) {
  service_.act({{"action", "inop"}, {"icao", "KROC"}, {"id", "A1"}, {"on", true}});
  const auto refused = Post("/api/status/KROC", {{"id", "A1"}, {"on", false}});
  EXPECT_EQ(refused.status, 409);
  EXPECT_TRUE(refused.Json().at("error").is_string());
  const json status = Get("/api/status/KROC").Json();
  // Being out of service is reported in "inop" and does not alter the light's own value, which
  // stays true.
  EXPECT_EQ(status.at("inop"), json({"A1"}));
  EXPECT_EQ(status.at("A1"), true);
  // The map document lists it too, under a new entity tag.
  EXPECT_EQ(Get("/api/holds/KROC").Json().at("inop"), json({"A1"}));
}

TEST_F(ServiceProcess, MalformedOrUnknownCommandsChangeNothing) {
  // The status is taken before any bad command and compared as a whole at the end, so a partly
  // applied command would show up in any light.
  const json before = Get("/api/status/KROC").Json();
  // Post would turn this text into a valid JSON string, so the broken body goes through Call.
  EXPECT_EQ(service_.Call("POST", "/api/status/KROC", "{not json", kToken).status, 400);
  EXPECT_EQ(Post("/api/status/KROC", {{"id", "NOPE"}, {"on", true}}).status, 404);
  EXPECT_EQ(Post("/api/status/KROC", {{"id", "A1"}, {"on", "yes"}}).status, 400);
  // A command without "on" is refused; no default value is assumed.
  EXPECT_EQ(Post("/api/status/KROC", {{"id", "A1"}}).status, 400);
  EXPECT_EQ(Post("/api/status/EDDF", {{"id", "A1"}, {"on", true}}).status, 404);
  // The ids of lead-off rows must be strings, so a number in the list makes the request malformed.
  EXPECT_EQ(Post("/api/lead/KROC/inhibit", {{"on", true}, {"ids", {1}}}).status, 400);
  EXPECT_EQ(Get("/api/status/KROC").Json(), before);
}

TEST_F(ServiceProcess, TokensAnswerByTheirState) {
  service_.tokens({{"token", "OLD"}, {"state", "revoked"}});
  service_.tokens({{"token", "BAD"}, {"state", "refused"}});
  const auto revoked = Get("/api/status/KROC", {"Authorization: Bearer OLD"});
  EXPECT_EQ(revoked.status, 401);
  // Both kinds of bad token get 401. Only the code AUTH_INVALID tells a revoked token from a
  // refused one, which is why the refused answer must not contain "code".
  EXPECT_EQ(revoked.Json(), json({{"code", "AUTH_INVALID"}}));
  const auto refused = Get("/api/status/KROC", {"Authorization: Bearer BAD"});
  EXPECT_EQ(refused.status, 401);
  EXPECT_FALSE(refused.Json().contains("code"));
  EXPECT_EQ(Get("/api/status/KROC", {}).status, 401);
  EXPECT_EQ(Get("/api/status/KROC").status, 200);
  // The version needs no token at all.
  EXPECT_EQ(service_.Call("GET", "/api/version?platform=revadirid").Json(), json({{"version", "1.6.2"}}));
  // The announced version can be changed while the service runs, and the next request sees it.
  service_.act({{"action", "version"}, {"version", "1.7.0"}});
  EXPECT_EQ(service_.Call("GET", "/api/version?platform=revadirid").Json().at("version"), "1.7.0");
}

TEST_F(ServiceProcess, LeadOffRowsAreSwitched) {
  const auto answer = Post("/api/lead/KROC/inhibit", {{"on", false}, {"ids", {"LO-A1-22", "LO-A2-22"}}});
  ASSERT_EQ(answer.status, 200) << answer.body;
  const json rows = service_.state().at("airports").at("KROC").at("leadOffRows");
  // Rows are stored with the value that was sent, so "on": false is kept as false. Only rows named
  // in a request appear here.
  EXPECT_EQ(rows, json({{"LO-A1-22", false}, {"LO-A2-22", false}}));
}

TEST_F(ServiceProcess, TheAirportMapListsTheInhibitedLeadOffRowsUnderANewTag) {
  const auto before = Get("/api/holds/KROC");
  const json listed = before.Json().at("leadOff");
  ASSERT_EQ(listed.size(), 26u) << "all of holds.json's";
  ASSERT_EQ(listed[1], "LO-A1-22");

  ASSERT_EQ(Post("/api/lead/KROC/inhibit", {{"on", false}, {"ids", {"LO-A1-22", "LO-A2-22"}}}).status, 200);
  // LO-NEW is not in the map's own list. It is accepted all the same and placed after the rows the
  // map knows.
  ASSERT_EQ(Post("/api/lead/KROC/inhibit", {{"on", true}, {"ids", {"LO-NEW"}}}).status, 200);
  std::vector<std::string> revalidate = kToken;
  revalidate.push_back("If-None-Match: " + before.Header("etag"));
  const auto after = Get("/api/holds/KROC", revalidate);
  ASSERT_EQ(after.status, 200);
  // The expected list is the original without the two rows switched off, in unchanged order, plus
  // LO-NEW: 26 - 2 + 1 = 25 entries.
  json expected = json::array();
  for (const json& id : listed)
    if (id != "LO-A1-22" && id != "LO-A2-22") expected.push_back(id);
  expected.push_back("LO-NEW");
  EXPECT_EQ(after.Json().at("leadOff"), expected);

  // Inhibited again, a row is listed in its place again.
  ASSERT_EQ(Post("/api/lead/KROC/inhibit", {{"on", true}, {"ids", {"LO-A1-22"}}}).status, 200);
  // The position comes from the order of the map and not from the order of the requests, so the
  // row is back at index 1 and not behind LO-NEW.
  EXPECT_EQ(Get("/api/holds/KROC").Json().at("leadOff")[1], "LO-A1-22");
}

TEST_F(ServiceProcess, RequestLogHasTheRecordShapeAndLeavesControlsOut) {
  // The query is added so that the record must show it apart from the path.
  service_.Call("POST", "/api/status/KROC?x=1", R"({"id":"A1","on":true})", kToken);
  const json log = service_.requests(0);
  ASSERT_EQ(log.size(), 1u);
  const json& record = log[0];
  std::vector<std::string> keys;
  for (const auto& [key, value] : record.items()) keys.push_back(key);
  // nlohmann::json keeps object keys sorted, so the expected names are in alphabetical order. A
  // new field in the record has to be inserted at its sorted place.
  EXPECT_EQ(keys, (std::vector<std::string>{"body", "headers", "method", "path", "query", "seq", "status",
                                            "t"}));
  EXPECT_EQ(record["seq"], 1);
  EXPECT_EQ(record["method"], "POST");
  EXPECT_EQ(record["path"], "/api/status/KROC");
  EXPECT_EQ(record["query"], "x=1");
  EXPECT_EQ(record["body"], R"({"id":"A1","on":true})");
  EXPECT_EQ(record["status"], 200);
  // Header names are recorded in lower case, though the request was given "Authorization".
  EXPECT_EQ(record["headers"]["authorization"], "Bearer T1");
  EXPECT_TRUE(record["t"].is_number());
  // The argument is exclusive: the record with seq 1 is not returned for 1. The empty answer also
  // shows that the earlier call to read the log was not recorded itself.
  EXPECT_TRUE(service_.requests(1).empty());
}

TEST_F(ServiceProcess, ControlMistakesAreAnsweredWithTheirReason) {
  const auto fault = service_.Call("POST", "/_test/faults", R"({"status": 500})");
  EXPECT_EQ(fault.status, 400);
  // The message has to name the field that is absent, so that a mistake in a test script can be
  // found from the answer.
  EXPECT_NE(fault.Json().at("error").get<std::string>().find("path"), std::string::npos);
  EXPECT_EQ(service_.Call("POST", "/_test/act", R"({"action": "dance"})").status, 400);
  EXPECT_EQ(service_.Call("POST", "/_test/act", R"({"action": "lvp", "icao": "EDDF", "on": true})").status,
            404);
  // The start number must be a whole number that is not negative; both text and -1 are refused.
  EXPECT_EQ(service_.Call("GET", "/_test/requests?since=x").status, 400);
  EXPECT_EQ(service_.Call("GET", "/_test/requests?since=-1").status, 400);
  // An unknown verdict is a malformed request and gives 400 although code C1 does not exist
  // either. With a valid verdict the same code gives 404.
  EXPECT_EQ(service_.Call("POST", "/_test/link", R"({"code": "C1", "verdict": "maybe"})").status, 400);
  EXPECT_EQ(service_.Call("POST", "/_test/link", R"({"code": "C1", "verdict": "approve"})").status, 404);
  const std::string code = service_.Call("POST", "/api/link/start", R"({"label": "PC"})").Json().at("code");
  service_.link({{"code", code}, {"verdict", "approve"}, {"token", "T9"}});
  EXPECT_EQ(service_.state().at("links").at(0).at("token"), "T9");
  // A link that has its verdict cannot be judged again, so the second one conflicts.
  EXPECT_EQ(service_.Call("POST", "/_test/link", json{{"code", code}, {"verdict", "refuse"}}.dump()).status, 409);
  EXPECT_EQ(service_.Call("GET", "/nowhere").status, 404);
}

TEST_F(ServiceProcess, PlugInConfigurationTuningAndRosterAreServedAsActed) {
  // Before any act, the documents exist with revision "1" and empty content, and they are served
  // without a token.
  EXPECT_EQ(service_.Call("GET", "/api/es/config").Json(), (json{{"rev", "1"}, {"config", json::object()}}));
  EXPECT_EQ(service_.Call("GET", "/api/es/leadparams").Json(), (json{{"rev", "1"}, {"params", json::object()}}));
  EXPECT_EQ(service_.Call("GET", "/api/varnoke-active").Json(),
            (json{{"callsigns", json::array()}, {"ftgCapable", json::array()}}));

  // Without a "config" key, the remaining fields of the act form the configuration, so
  // statePushSec ends up inside it. No "rev" is given either, and the service picks a new one.
  service_.act({{"action", "config"}, {"statePushSec", 10}});
  // Here the act brings its own revision, which is served unchanged.
  service_.act({{"action", "leadparams"}, {"rev", "t7"}, {"params", {{"reachM", 600}}}});
  service_.act({{"action", "pilots"}, {"callsigns", {"DLH1", "BAW2"}}, {"ftgCapable", {"DLH1"}}});
  const json config = service_.Call("GET", "/api/es/config").Json();
  EXPECT_EQ(config.at("config"), (json{{"statePushSec", 10}}));
  EXPECT_NE(config.at("rev"), "1") << "a new configuration takes a new revision";
  EXPECT_EQ(service_.Call("GET", "/api/es/leadparams").Json(), (json{{"rev", "t7"}, {"params", {{"reachM", 600}}}}));
  EXPECT_EQ(service_.Call("GET", "/api/varnoke-active").Json(),
            (json{{"callsigns", {"DLH1", "BAW2"}}, {"ftgCapable", {"DLH1"}}}));
  // A malformed document is served as given, for the plug-in's tests.
  service_.act({{"action", "config"}, {"rev", "x"}, {"config", nullptr}});
  EXPECT_EQ(service_.Call("GET", "/api/es/config").Json(), (json{{"rev", "x"}, {"config", nullptr}}));
  // Content may be malformed on purpose, but the revision must still be a string.
  EXPECT_EQ(service_.Call("POST", "/_test/act", R"({"action": "config", "rev": 3})").status, 400);
}

TEST_F(ServiceProcess, DeviceLinksAnswerTheirPollsByTheirVerdict) {
  auto start = [&] {
    const auto answer = service_.Call("POST", "/api/link/start", R"({"label": "PC \u00b7 RevaDirid"})");
    EXPECT_EQ(answer.status, 200);
    return answer.Json();
  };
  // An empty secret means the link's own. To poll with a truly empty one, a test has to write the
  // body by hand, as the last line does.
  auto poll = [&](const json& link, const std::string& secret = "") {
    return service_.Call("POST", "/api/link/poll",
                         json{{"code", link.at("code")}, {"secret", secret.empty() ? link.at("secret") : json(secret)}}
                             .dump());
  };
  const json approved = start();
  EXPECT_NE(approved.at("url").get<std::string>().find("/link?short=" + approved.at("short").get<std::string>()),
            std::string::npos);
  EXPECT_EQ(poll(approved).Json(), (json{{"status", "pending"}}));
  // A wrong secret is answered like an unknown code and does not use up the link, which can still
  // be approved below.
  EXPECT_EQ(poll(approved, "wrong").status, 404);
  // The verdict finds the link by its short code here and by its full code in the loop below; both
  // ways must work.
  service_.link({{"shortCode", approved.at("short")}, {"verdict", "approve"}, {"token", "T9"}});
  EXPECT_EQ(poll(approved).Json(), (json{{"status", "ready"}, {"token", "T9"}}));
  EXPECT_EQ(poll(approved).status, 410) << "the token is handed over once";

  for (const char* verdict : {"refuse", "expire"}) {
    const json link = start();
    service_.link({{"code", link.at("code")}, {"verdict", verdict}});
    // Refused, expired and already collected links all answer 410, so a client stops polling in
    // each case.
    EXPECT_EQ(poll(link).status, 410) << verdict;
  }
  EXPECT_EQ(service_.state().at("links").at(0).at("label"), "PC \u00b7 RevaDirid");
  // The label is required to start a link.
  EXPECT_EQ(service_.Call("POST", "/api/link/start", "{}").status, 400);
  EXPECT_EQ(service_.Call("POST", "/api/link/poll", R"({"code": "nope", "secret": ""})").status, 404);
}

TEST_F(ServiceProcess, ThlFramesOfTheRightShapeAreKept) {
  // One complete episode serves as the base; the bad ones below are copies of it with a single
  // change, so each is refused for that change.
  const json episode = {{"runway", "04"},
                        {"params", {{"ver", "1.6.2"}}},
                        {"spans", json::array({json::array({0.0, 3.5})})},
                        {"frames", {{"t0", 1767225600}, {"ac", json::array()}, {"f", json::array()}}}};
  EXPECT_EQ(Post("/api/thl/KROC/frames", episode).status, 200);
  EXPECT_EQ(Post("/api/thl/KROC/frames", episode, {}).status, 401);
  EXPECT_EQ(Post("/api/thl/ZZZZ/frames", episode).status, 404);
  json noFrames = episode;
  noFrames.erase("frames");
  json textT0 = episode;
  textT0["frames"]["t0"] = "now";
  // The three bodies lack "frames", have a text as "t0", and are an array instead of an object at
  // the top.
  for (const json& bad : {noFrames, textT0, json::array()}) {
    const auto answer = Post("/api/thl/KROC/frames", bad);
    EXPECT_EQ(answer.status, 400) << bad.dump();
    EXPECT_NE(answer.body.find("error"), std::string::npos);
  }
  // Only the accepted episode is kept, under its airport and exactly as sent. The posts refused
  // with 400, 401 and 404 left nothing behind.
  EXPECT_EQ(service_.state()["thlFrames"], json({{"KROC", json::array({episode})}}));
}

TEST_F(ServiceProcess, TheStatePushIsKeptAndAnswersWhatTheControlsSet) {
  const json state = {{"icaos", {"KROC"}}, {"primary", "KROC"}, {"v", "1.6.2"}};
  auto answer = Post("/api/es/state", state);
  ASSERT_EQ(answer.status, 200) << answer.body;
  EXPECT_EQ(answer.Json(), json({{"ok", true}}));
  EXPECT_EQ(Post("/api/es/state", state, {}).status, 401);
  // "icaos" is required in a state push.
  EXPECT_EQ(Post("/api/es/state", {{"primary", "KROC"}}).status, 400);

  service_.act({{"action", "hideBars"}, {"on", true}});
  service_.act({{"action", "vacc"}, {"rev", "12"}, {"forced", {{"barStyle", {{"value", 3}}}}},
                {"policies", {{{"name", "EDGG"}}}}});
  answer = Post("/api/es/state", state);
  // The extra fields appear only after the controls have set them; the first push was answered
  // with "ok" alone.
  EXPECT_EQ(answer.Json(), json({{"ok", true}, {"hideBars", true}, {"vaccRev", "12"}}));
  const json dump = service_.state();
  // Four pushes were sent before this point and two were accepted; those refused with 401 and 400
  // are not counted. The accepted ones came with the same token, and one state is kept for them.
  EXPECT_EQ(dump["esStatePosts"], 2);
  EXPECT_EQ(dump["esStates"].size(), 1u);
  EXPECT_EQ(dump["esStates"].begin().value(), state);

  // The pinned document revalidates by its revision.
  const auto vacc = Get("/api/es/vacc");
  ASSERT_EQ(vacc.status, 200);
  EXPECT_EQ(vacc.Json()["forced"]["barStyle"]["value"], 3);
  // The entity tag is the revision in quotes, so a client can form it from the vaccRev of a push
  // answer.
  EXPECT_EQ(vacc.Header("etag"), "\"12\"");
  std::vector<std::string> revalidate = kToken;
  revalidate.push_back("If-None-Match: \"12\"");
  EXPECT_EQ(Get("/api/es/vacc", revalidate).status, 304);
  EXPECT_EQ(Get("/api/es/vacc", {}).status, 401);

  // Lifted: no revision announced, none served.
  service_.act({{"action", "vacc"}, {"rev", nullptr}});
  service_.act({{"action", "hideBars"}, {"on", nullptr}});
  // Null removes a setting, and its field disappears from the answer instead of being sent as null
  // or false.
  EXPECT_EQ(Post("/api/es/state", state).Json(), json({{"ok", true}}));
  EXPECT_EQ(Get("/api/es/vacc").Json(), json({{"rev", nullptr}}));
  // The helper throws when the service refuses a control. hideBars takes a boolean or null, and
  // the revision below takes a string or null.
  EXPECT_THROW(service_.act({{"action", "hideBars"}, {"on", "yes"}}), std::runtime_error);
  EXPECT_THROW(service_.act({{"action", "vacc"}, {"rev", 12}}), std::runtime_error);
}

TEST_F(ServiceProcess, EndsCleanlyOnSigtermWhileAConnectionIsOpen) {
  // The client's pool keeps its connection open; that must not hold the service up.
  ScopedServiceRoute route(service_);
  std::string body;
  // The program's own client asks for the default host on port 443, and the route above leads it
  // to the local service. service_.Call is not used because the test needs this client's pooled
  // connection.
  ASSERT_TRUE(HttpGet(kDefaultApiHost, 443, "/api/version?platform=revadirid", body, ""));
  // Stop returns the exit status of the process; 0 means that it ended by itself in good order.
  EXPECT_EQ(service_.Stop(), 0);
}

TEST(ServiceStart, CertificateCarriesConfiguredHostNames) {
  // One variable holds a plain host name and the other a whole URL. From the URL only
  // site.other.example may go into the certificate, without scheme, port or path.
  LocalService service(LocalService::Options{"", {{"VARNOKE_API_HOST", "api.other.example"},
                                                  {"VARNOKE_SITE_URL", "https://site.other.example:8443/x"}}});
  // With host and port left empty before the target, --connect-to sends every request to the
  // service, while curl still checks the certificate against the name in the URL.
  const std::string tls = "--cacert " + service.caFile() + " --connect-to ::" + service.connectTo();
  // The last two names are not configured here, but the certificate has to carry them as well.
  for (const char* host : {"api.other.example", "site.other.example", "api.varnoke.example", "localhost"}) {
    const std::string command = "curl -sf -o /dev/null " + tls + " https://" + std::string(host) +
                                "/api/version 2>/dev/null";
    EXPECT_EQ(std::system(command.c_str()), 0) << host;
  }
  // This request reaches the same service; it has to fail because the certificate does not carry
  // the name.
  const std::string wrong = "curl -sf -o /dev/null " + tls + " https://other.example/api/version 2>/dev/null";
  EXPECT_NE(std::system(wrong.c_str()), 0);
}

TEST(ServiceStart, LogFileGetsOneLinePerRequest) {
  TempDir dir;
  LocalService service(LocalService::Options{"", {}, dir.File("requests.log")});
  service.Call("GET", "/api/version?platform=revadirid");
  service.Call("GET", "/_test/state");
  service.Call("GET", "/api/holds/KROC");
  // The process has ended before its log is read, so no line can still be on its way.
  ASSERT_EQ(service.Stop(), 0);
  const std::string log = ReadFileOrEmpty(dir.File("requests.log"));
  // The text searched for runs to the line end, so nothing may follow the status. The query is
  // logged as sent.
  EXPECT_NE(log.find(" GET /api/version?platform=revadirid 200\n"), std::string::npos) << log;
  EXPECT_NE(log.find(" GET /api/holds/KROC 401\n"), std::string::npos) << log;
  EXPECT_EQ(log.find("/_test/"), std::string::npos) << log;
}

TEST(ServiceStart, QuietPollsCountRepeatedReadsAndKeepEverythingElse) {
  TempDir dir;
  LocalService service(LocalService::Options{"", {}, dir.File("requests.log"), "", {"--quiet-polls"}});
  // Five reads that differ only in their query count as the same poll: n=0 is written, and the
  // other four are summed up as "x4 more" under the path without a query.
  for (int i = 0; i < 5; ++i) service.Call("GET", "/api/status/KROC?n=" + std::to_string(i), "", kToken);
  // Commands are written each time, even when one follows another to the same path.
  service.Call("POST", "/api/status/KROC", R"({"id":"A1","on":false})", kToken);
  service.Call("POST", "/api/status/KROC", R"({"id":"A1","on":true})", kToken);
  service.Call("GET", "/api/status/KROC", "", {});  // another status: written
  ASSERT_EQ(service.Stop(), 0);
  const std::string log = ReadFileOrEmpty(dir.File("requests.log"));
  EXPECT_NE(log.find(" GET /api/status/KROC?n=0 200\n"), std::string::npos) << log;
  EXPECT_EQ(log.find("?n=1"), std::string::npos) << log;
  EXPECT_NE(log.find(" GET /api/status/KROC 200 x4 more since "), std::string::npos) << log;
  EXPECT_NE(log.find(" GET /api/status/KROC 401\n"), std::string::npos) << log;
  std::size_t posts = 0;
  // The search goes on one character after each hit, so each POST line is counted once.
  for (std::size_t at = log.find(" POST /api/status/KROC "); at != std::string::npos;
       at = log.find(" POST /api/status/KROC ", at + 1))
    ++posts;
  EXPECT_EQ(posts, 2u) << log;
}

TEST(ServiceStart, HelpPrintsTheUsageAndEndsWell) {
  for (const char* program : {"varnoke-localservice", "revadirid-sim"}) {
    TempDir dir;
    // Both output streams go into one file, so the usage is found whichever of them the program
    // writes to.
    const std::string command =
        std::string(VARNOKE_BIN_DIR) + "/" + program + " --help >" + dir.File("out.txt") + " 2>&1";
    const int status = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << program;
    const std::string text = ReadFileOrEmpty(dir.File("out.txt"));
    // A search with rfind at position 0 can match only at the start, so the usage must be the
    // first thing printed.
    EXPECT_EQ(text.rfind(std::string("usage: ") + program, 0), 0u) << text;
    EXPECT_NE(text.find("--help"), std::string::npos) << text;
  }
}

TEST(ServiceStart, BadDataOrArgumentsEndWithUsageStatus) {
  const std::string binary = std::string(VARNOKE_BIN_DIR) + "/varnoke-localservice";
  TempDir dir;
  const auto run = [](const std::string& command) {
    const int status = std::system((command + " >/dev/null 2>&1").c_str());
    // std::system returns a wait status that has to be decoded. A process ended by a signal gives
    // -1 here and cannot pass for exit status 2.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  EXPECT_EQ(run(binary + " --data " + dir.File("missing") + " --tls-dir " + dir.File("tls")), 2);
  // No --tls-dir is given here. The directory is still empty at this point; the airport folder is
  // made only afterwards.
  EXPECT_EQ(run(binary + " --data " + dir.path()), 2);
  std::filesystem::create_directories(dir.File("KROC"));
  // The folder has the right shape, so it is the broken JSON that has to stop the start.
  WriteFileOrDie(dir.File("KROC/holds.json"), "{broken");
  EXPECT_EQ(run(binary + " --data " + dir.path() + " --tls-dir " + dir.File("tls")), 2);
}

// Starts the service on the sample airports with `option` naming a file of
// `text` in `dir`; its exit status (standard error in dir/err.txt). Only for
// files it refuses: a service that starts runs until it is stopped.
int RunServiceWithFile(const TempDir& dir, const std::string& option, const std::string& text) {
  const std::string binary = std::string(VARNOKE_BIN_DIR) + "/varnoke-localservice";
  WriteFileOrDie(dir.File("start.json"), text);
  // Standard error goes to err.txt, which each run overwrites, so a test must read it before it
  // starts the next run.
  const std::string command = binary + " --data " + std::string(VARNOKE_SOURCE_DIR) + "/data/airports --tls-dir " +
                              dir.File("tls") + " " + option + " " + dir.File("start.json") + " >/dev/null 2>" +
                              dir.File("err.txt");
  // The call waits until the process ends, so a file that the service accepts would block the test
  // here.
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(ServiceStart, ActionsOfTheActFileAreInPlaceBeforeTheFirstRequest) {
  TempDir dir;
  // The light is switched although KROC_GND's claim comes first in the file: actions do not pass
  // through the rules for client commands. The same claim then refuses the client's POST with 403.
  WriteFileOrDie(dir.File("act.json"),
                 R"([{"action": "claim", "icao": "KROC", "runway": "04/22", "kind": "bar", "callsign": "KROC_GND"},
                     {"action": "light", "icao": "KROC", "id": "A1", "on": false}])");
  LocalService service(LocalService::Options{"", {}, "", dir.File("act.json")});
  const json status = service.Call("GET", "/api/status/KROC", "", kToken).Json();
  EXPECT_EQ(status.at("A1"), false);
  EXPECT_EQ(service.Call("POST", "/api/status/KROC", R"({"id":"A1","on":true})", kToken).status, 403);
}

// A soak starts the service with its faults in force: a rule of the file
// answers the first request it matches; a file that is not an array of
// rules ends the service with usage status.
TEST(ServiceStart, RulesOfTheFaultsFileAreInForceFromTheFirstRequest) {
  TempDir dir;
  // The rule is limited to one use and to bodies that contain "A1" with its quotes.
  WriteFileOrDie(dir.File("faults.json"),
                 R"([{"method": "POST", "path": "/api/status/KROC", "count": 1, "bodyContains": "\"A1\"", "status": 503}])");
  LocalService::Options options;
  options.arguments = {"--faults", dir.File("faults.json")};
  LocalService service(options);
  // This body names A3, so the rule does not match and its single use is kept for the next
  // request.
  EXPECT_EQ(service.Call("POST", "/api/status/KROC", R"({"id":"A3","on":true})", kToken).status, 200);
  EXPECT_EQ(service.Call("POST", "/api/status/KROC", R"({"id":"A1","on":true})", kToken).status, 503);
  // The same command now succeeds because the count of 1 is used up.
  EXPECT_EQ(service.Call("POST", "/api/status/KROC", R"({"id":"A1","on":true})", kToken).status, 200);

  const auto run = [&](const std::string& rules) { return RunServiceWithFile(dir, "--faults", rules); };
  // A single rule without the surrounding array is refused, even though the rule itself has a
  // path.
  EXPECT_EQ(run(R"({"path": "/x"})"), 2);
  EXPECT_NE(ReadFileOrEmpty(dir.File("err.txt")).find("expected a JSON array of fault rules"), std::string::npos);
  // A share of 2 is out of range. The message counts rules from 1 and names the field, so the
  // entry can be found in a longer file.
  EXPECT_EQ(run(R"([{"path": "/x", "share": 2}])"), 2);
  EXPECT_NE(ReadFileOrEmpty(dir.File("err.txt")).find("rule 1: fault: \"share\""), std::string::npos);
}

TEST(ServiceStart, AnActFileThatCannotBeAppliedEndsWithUsageStatus) {
  TempDir dir;
  const auto run = [&](const std::string& actions) { return RunServiceWithFile(dir, "--act", actions); };
  // Text that is not JSON gets the same message as JSON of the wrong shape.
  EXPECT_EQ(run("{broken"), 2);
  EXPECT_NE(ReadFileOrEmpty(dir.File("err.txt")).find("expected a JSON array of actions"), std::string::npos);
  EXPECT_EQ(run(R"([{"action": "dance"}])"), 2);
  // Actions are numbered from 1 in the message. An action that cannot be applied ends the start;
  // it is not skipped.
  EXPECT_NE(ReadFileOrEmpty(dir.File("err.txt")).find("action 1 refused"), std::string::npos);
}

}  // namespace
