// The service's follow-the-greens as a running process: the taxi network and
// standard routes served as stored, and the FTG operations changing the
// airport's FTG state as the model says (request, accept, route, window,
// handoff, cancel), each change answering the airport's held polls.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "support/local_service.h"
#include "support/test_paths.h"

namespace {

using nlohmann::json;

// Posts FTG operations for KROC to a running service and reads the airport's FTG document back to
// see what they did. Operation adds the version and the token, ExpectOk insists on a 200, and
// State fetches the document. What the pilot or the publisher does goes in through act() instead.
// The steps build on each other: a request opens a session or waits, a route needs an accepted
// session and the current network revision, and a window needs a route. Revision shows whether a
// change would also release held polls.
const std::vector<std::string> kBearer = {"Authorization: Bearer T1"};

// Reads the stored file from the source tree, so served documents are compared with their origin.
// If the file cannot be opened there is nothing to parse, and json::parse throws instead of
// returning an empty document.
json DataFile(const std::string& file) {
  std::ifstream in(std::string(VARNOKE_SOURCE_DIR) + "/data/airports/KROC/" + file);
  return json::parse(in);
}

class FtgModel : public ::testing::Test {
 protected:
  LocalService service_;

  // The body is taken by value, so adding the version leaves the caller's object as it was.
  LocalService::Answer Operation(const std::string& operation, json body) {
    body["v"] = "1.6.2";
    return service_.Call("POST", "/api/ftg/KROC/" + operation, body.dump(), kBearer);
  }
  void ExpectOk(const std::string& operation, const json& body) {
    const LocalService::Answer answer = Operation(operation, body);
    EXPECT_EQ(answer.status, 200) << operation << " " << body.dump() << ": " << answer.body;
  }
  // The state "/api/ftg/KROC" serves.
  json State() {
    // Sent without a token: the state can be read by anyone, whereas the operations that change it
    // need one.
    const LocalService::Answer answer = service_.Call("GET", "/api/ftg/KROC?paths=0");
    EXPECT_EQ(answer.status, 200);
    return answer.Json();
  }
  // With wait=0 the event lane answers at once, so this reads the airport's current revision
  // without being held.
  std::uint64_t Revision() {
    return service_.Call("GET", "/api/es/poll/KROC?wait=0", "", kBearer).Json().at("rev").get<std::uint64_t>();
  }
  // Builds the form the document uses for lit edges: the ids 2 and 4 become {"2": true, "4":
  // true}. Starting from json::object() makes an empty list compare equal to {} and not to null.
  static json Greens(std::vector<int> ids) {
    json greens = json::object();
    for (const int id : ids) greens[std::to_string(id)] = true;
    return greens;
  }
  // The revision of the stored network. A route that names edges must carry the current one, or it
  // is refused with 409.
  std::string pubRev_ = DataFile("taxinet.json").at("pubRev");
};

TEST_F(FtgModel, TheNetworkAndStandardRoutesAreServedAsStored) {
  const LocalService::Answer network = service_.Call("GET", "/api/ftg/KROC/net?platform=revadirid");
  ASSERT_EQ(network.status, 200);
  EXPECT_EQ(network.Json(), DataFile("taxinet.json"));
  EXPECT_EQ(service_.Call("GET", "/api/ftg/KROC/std").status, 401) << "the standard routes need a token";
  const LocalService::Answer routes = service_.Call("GET", "/api/ftg/KROC/std", "", kBearer);
  ASSERT_EQ(routes.status, 200);
  EXPECT_EQ(routes.Json(), DataFile("stdroutes.json"));
  // The state names the network's revisions, so a plug-in keeps its copy.
  EXPECT_EQ(State().at("rev"), pubRev_);
  // The network calls this value geomRev, the state calls it esGeom; pubRev likewise appears there
  // as plain "rev".
  EXPECT_EQ(State().at("esGeom"), DataFile("taxinet.json").at("geomRev"));
}

TEST_F(FtgModel, ARequestIsAcceptedAtOnceByDefaultAndCancelledWithEverything) {
  // Taken before the request, since the checks compare revisions and not their absolute values.
  const std::uint64_t before = Revision();
  ExpectOk("request", {{"callsign", "ASA1"}, {"atc", "KROC_TWR"}});
  EXPECT_GT(Revision(), before) << "held polls answer the change";
  json state = State();
  // Accepted at once, the callsign goes straight to "active" and never stays in "requests".
  EXPECT_EQ(state.at("active"), json::array({"ASA1"}));
  EXPECT_EQ(state.at("requests"), json::array());
  EXPECT_EQ(state.at("sessions").at("ASA1").at("by"), "KROC_TWR");
  EXPECT_EQ(state.at("reqBy").at("ASA1"), "KROC_TWR");

  ExpectOk("route", {{"callsign", "ASA1"}, {"edges", {2, 4, 5}}, {"rev", pubRev_}, {"end", 120.5}});
  state = State();
  EXPECT_EQ(state.at("routes").at("ASA1"), json::array({2, 4, 5}));
  // Without a window the whole route is lit.
  EXPECT_EQ(state.at("greens"), Greens({2, 4, 5}));
  EXPECT_EQ(state.at("ends").at("ASA1"), 120.5);
  EXPECT_EQ(state.at("sessions").at("ASA1").at("stop"), "");

  // A window lights the edges whose stretch along the route meets it: edge 2
  // runs from 0 to about 84 m, edge 4 on to about 179 m.
  ExpectOk("window", {{"callsign", "ASA1"}, {"s0", 90.0}, {"s1", 150.0}, {"holdBar", "A3"}});
  // The window from 90 to 150 lies inside edge 4's stretch of about 84 to 179, so edge 2 ends
  // before it and edge 5 begins after it. Both go dark.
  EXPECT_EQ(State().at("greens"), Greens({4}));
  EXPECT_EQ(service_.state().at("airports").at("KROC").at("ftgModel").at("windows").at("ASA1").at("holdBar"), "A3");

  // A stop names no edge, so it needs no network revision.
  ExpectOk("route", {{"callsign", "ASA1"}, {"edges", json::array()}, {"rev", ""}, {"stop", "stop"}});
  state = State();
  // An empty edge list removes the route and its greens, but the session stays and now carries the
  // stop.
  EXPECT_FALSE(state.at("routes").contains("ASA1"));
  EXPECT_EQ(state.at("sessions").at("ASA1").at("stop"), "stop");
  EXPECT_EQ(state.at("greens"), json::object());

  // Cancelling uses the same operation as asking. It takes the session, its route and its greens
  // away together, so no light is left burning for a flight that is gone.
  ExpectOk("request", {{"callsign", "ASA1"}, {"cancel", true}});
  state = State();
  EXPECT_EQ(state.at("active"), json::array());
  EXPECT_FALSE(state.at("sessions").contains("ASA1"));
  EXPECT_FALSE(state.at("routes").contains("ASA1"));
  EXPECT_EQ(state.at("greens"), json::object());
}

TEST_F(FtgModel, RequestsWaitOrAreDeclinedAsTheControlsSay) {
  // From here on a request stays in "requests" until the test plays the pilot and accepts or
  // declines it.
  service_.act({{"action", "ftgRequests"}, {"icao", "KROC"}, {"mode", "wait"}});
  ExpectOk("request", {{"callsign", "BAW2"}, {"atc", "KROC_GND"}});
  EXPECT_EQ(State().at("requests"), json::array({"BAW2"}));
  EXPECT_EQ(Operation("route", {{"callsign", "BAW2"}, {"edges", {2}}, {"rev", pubRev_}}).status, 409)
      << "no route before the pilot accepted";

  const std::uint64_t before = Revision();
  service_.act({{"action", "ftgAccept"}, {"icao", "KROC"}, {"callsign", "BAW2"}});
  EXPECT_GT(Revision(), before);
  json state = State();
  EXPECT_EQ(state.at("active"), json::array({"BAW2"}));
  // The accepting act names no controller, so this value can only come from the earlier request.
  EXPECT_EQ(state.at("sessions").at("BAW2").at("by"), "KROC_GND") << "the controller who asked";

  // A decline also works on a session that is already active: the callsign moves from "active" to
  // "declined".
  service_.act({{"action", "ftgDecline"}, {"icao", "KROC"}, {"callsign", "BAW2"}});
  state = State();
  EXPECT_EQ(state.at("declined"), json::array({"BAW2"}));
  EXPECT_EQ(state.at("active"), json::array());

  service_.act({{"action", "ftgRequests"}, {"icao", "KROC"}, {"mode", "decline"}});
  ExpectOk("request", {{"callsign", "DAL3"}, {"atc", "KROC_GND"}});
  // In decline mode the request itself still answers 200; the refusal shows only in the state,
  // where earlier declines are kept in order.
  EXPECT_EQ(State().at("declined"), json::array({"BAW2", "DAL3"}));
}

TEST_F(FtgModel, RefusedOperationsChangeNothing) {
  ExpectOk("request", {{"callsign", "ASA1"}, {"atc", "KROC_TWR"}});
  // The session is opened before this snapshot, so that rows about routes and windows fail for
  // their own reason and not for want of a session.
  const json before = State();
  struct Case {
    const char* operation;
    json body;
    int status;
    // Only a part of the expected message, searched for in the answer's error text.
    const char* error;
  };
  // Each row has one thing wrong. The first names a valid edge with an old revision, the second
  // mixes the known edge 2 with an unknown one, and the window row has a session but no route yet.
  const Case cases[] = {
      {"route", {{"callsign", "ASA1"}, {"edges", {2}}, {"rev", "old"}}, 409, "rev mismatch"},
      {"route", {{"callsign", "ASA1"}, {"edges", {2, 99999}}, {"rev", pubRev_}}, 400, "unknown edge 99999"},
      {"route", {{"callsign", "ASA1"}, {"edges", "2"}, {"rev", pubRev_}}, 400, "edges"},
      {"route", {{"callsign", "NOPE"}, {"edges", {2}}, {"rev", pubRev_}}, 409, "NOPE has no FTG session"},
      {"window", {{"callsign", "ASA1"}, {"s0", 0}, {"s1", 10}}, 409, "no route for ASA1"},
      {"request", {{"atc", "KROC_TWR"}}, 400, "callsign"},
      {"handoff/respond", {{"callsign", "ASA1"}, {"accept", true}, {"atc", "KROC_GND"}}, 409, "no handoff"},
      {"greens", {{"two", true}}, 400, "greens"},
  };
  for (const Case& c : cases) {
    const LocalService::Answer answer = Operation(c.operation, c.body);
    EXPECT_EQ(answer.status, c.status) << c.operation << " " << c.body.dump();
    // An object without an "error" member yields an empty text here, so the search fails as an
    // ordinary expectation instead of throwing.
    EXPECT_NE(answer.Json().value("error", "").find(c.error), std::string::npos) << answer.body;
  }
  // The whole document is compared, which also shows that the route with edges 2 and 99999 was not
  // applied in part.
  EXPECT_EQ(State(), before);
  // Bypasses Operation, which would have added the token.
  EXPECT_EQ(service_.Call("POST", "/api/ftg/KROC/request", R"({"callsign":"X"})").status, 401) << "token required";
}

TEST_F(FtgModel, HandoffsAndAdoptionMoveTheSession) {
  ExpectOk("request", {{"callsign", "ASA1"}, {"atc", "KROC_TWR"}});
  // An offer only fills "ho" with the controller asked. The session changes hands when that
  // controller accepts: "by" becomes KROC_GND and "ho" is emptied.
  ExpectOk("handoff", {{"callsign", "ASA1"}, {"atc", "KROC_TWR"}, {"to", "KROC_GND"}});
  EXPECT_EQ(State().at("sessions").at("ASA1").at("ho"), "KROC_GND");
  ExpectOk("handoff/respond", {{"callsign", "ASA1"}, {"accept", true}, {"atc", "KROC_GND"}});
  json session = State().at("sessions").at("ASA1");
  EXPECT_EQ(session.at("by"), "KROC_GND");
  EXPECT_EQ(session.at("ho"), "");

  // The same kind of offer, made by the test control this time, so that the cancel below has
  // something to withdraw.
  service_.act({{"action", "ftgHandoff"}, {"icao", "KROC"}, {"callsign", "ASA1"}, {"to", "KROC_TWR"}});
  EXPECT_EQ(State().at("sessions").at("ASA1").at("ho"), "KROC_TWR");
  ExpectOk("handoff", {{"callsign", "ASA1"}, {"atc", "KROC_GND"}, {"cancel", true}});
  EXPECT_EQ(State().at("sessions").at("ASA1").at("ho"), "");
  // Adopting moves the session at once, with no offer or answer before it.
  ExpectOk("adopt", {{"callsign", "ASA1"}, {"atc", "KROC_DEL"}});
  EXPECT_EQ(State().at("sessions").at("ASA1").at("by"), "KROC_DEL");

  // Sets the greens directly; no route was sent in this test, so edge 17 comes from this operation
  // alone.
  ExpectOk("greens", {{"17", true}});
  EXPECT_EQ(State().at("greens"), Greens({17}));
  const json operations = service_.state().at("ftgOperations");
  // Six posts were made: request, handoff, its response, the cancel, the adoption and the greens.
  // The handoff made through act() is not recorded. This is an ASSERT because indexing a const
  // json array past its end is undefined.
  ASSERT_EQ(operations.size(), 6u);
  EXPECT_EQ(operations[1].at("operation"), "handoff");
  EXPECT_EQ(operations[1].at("body").at("to"), "KROC_GND");
  EXPECT_EQ(operations[1].at("status"), 200);
}

TEST_F(FtgModel, APilotsClientDropsAndComesBackWithinItsSession) {
  ExpectOk("request", {{"callsign", "ASA1"}, {"atc", "KROC_TWR"}});
  // The stop is set first so there is something in the session that the pilot's disconnect could
  // wrongly disturb.
  ExpectOk("route", {{"callsign", "ASA1"}, {"edges", {2}}, {"rev", pubRev_}, {"stop", "stop"}});
  service_.act({{"action", "ftgPilot"}, {"icao", "KROC"}, {"callsign", "ASA1"}, {"disc", true}});
  json session = State().at("sessions").at("ASA1");
  EXPECT_EQ(session.at("disc"), true);
  EXPECT_EQ(session.at("stop"), "stop") << "only the pilot's client changes";
  service_.act({{"action", "ftgPilot"}, {"icao", "KROC"}, {"callsign", "ASA1"}, {"disc", false}});
  EXPECT_EQ(State().at("sessions").at("ASA1").at("disc"), false);
  const json before = State();
  // An unknown callsign and a "disc" that is not a boolean.
  for (const json& refused : {json{{"callsign", "NOPE"}, {"disc", true}}, json{{"callsign", "ASA1"}, {"disc", "yes"}}}) {
    json act = refused;
    act["action"] = "ftgPilot";
    act["icao"] = "KROC";
    // Posted directly because act() throws when the service refuses, and the status is wanted
    // here.
    EXPECT_EQ(service_.Call("POST", "/_test/act", act.dump()).status, 409) << act.dump();
  }
  EXPECT_EQ(State(), before);
}

TEST_F(FtgModel, TheWholeStateActStillSetsTheDocumentAndOperationsRepairOnlyWhatTheyTouch) {
  // The act stores the document as given, even with a text where a list belongs. The following
  // request needs "requests" as a list and replaces it, while OLD1 in the intact "active" list
  // survives.
  service_.act({{"action", "ftg"}, {"icao", "KROC"}, {"state", {{"requests", "broken"}, {"active", {"OLD1"}}}}});
  ExpectOk("request", {{"callsign", "ASA1"}, {"atc", "KROC_TWR"}});
  const json state = State();
  EXPECT_EQ(state.at("active"), json::array({"OLD1", "ASA1"}));
  EXPECT_EQ(state.at("requests"), json::array()) << "the broken list was repaired";
}

TEST_F(FtgModel, ARepublishedNetworkIsServedAndRoutesAreCheckedAgainstItWhileSessionsKeepTheirs) {
  ExpectOk("request", {{"callsign", "ASA1"}, {"atc", "KROC_TWR"}});
  ExpectOk("route", {{"callsign", "ASA1"}, {"edges", {2, 4}}, {"rev", pubRev_}});
  json network = DataFile("taxinet.json");
  // Renumbers every edge, so 2 becomes 2000 and 4 becomes 4000, and old ids can be told from new
  // ones.
  for (json& edge : network.at("edges")) edge["id"] = edge.at("id").get<int>() * 1000;
  network["pubRev"] = "p-renumbered";
  network["geomRev"] = "g-renumbered";
  const std::uint64_t before = Revision();
  service_.act({{"action", "ftgNetwork"}, {"icao", "KROC"}, {"network", network}});
  EXPECT_GT(Revision(), before) << "held polls answer the republication";

  EXPECT_EQ(service_.Call("GET", "/api/ftg/KROC/net?platform=revadirid").Json(), network);
  json state = State();
  EXPECT_EQ(state.at("rev"), "p-renumbered");
  EXPECT_EQ(state.at("esGeom"), "g-renumbered");
  EXPECT_EQ(state.at("routes").at("ASA1"), json::array({2, 4})) << "the session keeps the ids it was sent";
  // The revision is checked before the edges: an old revision with an old id gives 409, and the
  // same id under the new revision gives 400. Only the new id with the new revision passes.
  EXPECT_EQ(Operation("route", {{"callsign", "ASA1"}, {"edges", {2}}, {"rev", pubRev_}}).status, 409);
  EXPECT_EQ(Operation("route", {{"callsign", "ASA1"}, {"edges", {2}}, {"rev", "p-renumbered"}}).status, 400)
      << "an id of the old publication";
  ExpectOk("route", {{"callsign", "ASA1"}, {"edges", {2000, 4000}}, {"rev", "p-renumbered"}});

  // Withdrawn: served as given, and the state names its revision.
  service_.act({{"action", "ftgNetwork"}, {"icao", "KROC"}, {"network", {{"available", false}, {"pubRev", "p-gone"}}}});
  EXPECT_EQ(service_.Call("GET", "/api/ftg/KROC/net?platform=revadirid").Json(),
            (json{{"available", false}, {"pubRev", "p-gone"}}));
  state = State();
  EXPECT_EQ(state.at("rev"), "p-gone");
  // The withdrawn network names no geomRev, so the state carries null and not the value of the
  // previous publication.
  EXPECT_EQ(state.at("esGeom"), nullptr);
  // The revision matches, so this is not a 409. There are no edges left to find 2000 in, though it
  // was valid a moment before.
  EXPECT_EQ(Operation("route", {{"callsign", "ASA1"}, {"edges", {2000}}, {"rev", "p-gone"}}).status, 400);
}

}  // namespace
