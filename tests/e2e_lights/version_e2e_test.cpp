// The service's version answer as the controller sees it: one notice per
// load, nothing for an answer that is not a version, and no second question
// once one was answered.
#include "lights_fixture.h"

namespace {

using nlohmann::json;

class VersionEndToEnd : public LightsEndToEnd {
 protected:
  // Waits until the worker has made `passes` light-status reads after its
  // last version request since `since` (so the version answer has been
  // handled), then lets the timer run.
  void LetWorkerPassAfterVersion(std::uint64_t since, int passes) {
    ASSERT_TRUE(WaitFor([&] {
      bool asked = false;
      int reads = 0;
      for (const auto& r : service_.requests(since)) {
        if (r["path"] == "/api/version") {
          asked = true;
          reads = 0;
        }
        if (asked && r["path"] == "/api/status/EDDF" && r["method"] == "GET") ++reads;
      }
      return reads >= passes;
    }));
    Tick(3);
  }

  std::vector<FakeChatLine> VersionLines() const {
    std::vector<FakeChatLine> lines;
    for (const FakeChatLine& line : host_.chat) {
      if (line.text.find("version") != std::string::npos || line.text.find("available") != std::string::npos) {
        lines.push_back(line);
      }
    }
    return lines;
  }
};

TEST_F(VersionEndToEnd, TheAnswerIsShownOncePerLoad) {
  struct Case {
    const char* name;
    json act;    // the version the service offers
    json fault;  // or what it answers instead
    const char* notice;  // "" none
    Flags5 flags;
  } cases[] = {
      {"newer", {{"action", "version"}, {"version", "1.10.0"}}, nullptr,
       "v1.10.0 available, download it varnoke.example", {true, true, false, true, false}},
      {"older", {{"action", "version"}, {"version", "1.6"}}, nullptr, "you have the latest version v1.6.2",
       {false, false, false, false, false}},
      {"not a version", nullptr, {{"status", 200}, {"body", "oops"}}, "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.act.is_null()) service_.act(c.act);
    if (!c.fault.is_null()) {
      json rule = c.fault;
      rule.update({{"method", "GET"}, {"path", "/api/version"}, {"count", 1}});
      service_.addFault(rule);
    }
    const std::size_t asked = service_.RequestsTo("GET", "/api/version").size();
    const std::uint64_t since = service_.lastSeq();
    Start({.token = "T1", .waitForVersionNotice = false});
    LetWorkerPassAfterVersion(since, 3);
    const std::vector<FakeChatLine> lines = VersionLines();

    if (*c.notice) {
      ASSERT_EQ(lines.size(), 1u);
      EXPECT_EQ(lines[0].text, c.notice);
      EXPECT_EQ(FlagsOf(lines[0]), c.flags);
    } else {
      EXPECT_TRUE(lines.empty());
      EXPECT_FALSE(serverVersionKnown.load());
    }
    EXPECT_EQ(service_.RequestsTo("GET", "/api/version").size(), asked + 1) << "asked again after an answer";
    EXPECT_EQ(service_.RequestsTo("GET", "/api/version").back()["query"], "platform=revadirid");
    EXPECT_EQ(service_.RequestsTo("GET", "/api/version").back()["headers"].count("authorization"), 0u);
    StopPlugin();
    host_.chat.clear();
  }
}

TEST_F(VersionEndToEnd, AFailedQuestionIsAskedAgainAtTheNextPass) {
  service_.addFault({{"method", "GET"}, {"path", "/api/version"}, {"count", 1}, {"status", 503}});
  Start({.token = "T1", .waitForVersionNotice = false});
  ASSERT_TRUE(WaitFor([] { return serverVersionKnown.load(); }));
  LetWorkerPassAfterVersion(0, 2);
  EXPECT_EQ(service_.RequestsTo("GET", "/api/version").size(), 2u);
  ASSERT_EQ(VersionLines().size(), 1u);
  EXPECT_EQ(VersionLines()[0].text, "you have the latest version v1.6.2");
}

}  // namespace
