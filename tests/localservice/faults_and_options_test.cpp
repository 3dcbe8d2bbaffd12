// Fault rules and the command line: what is accepted, and what a mistake
// is told.
#include <gtest/gtest.h>

#include "localservice/faults.h"
#include "localservice/options.h"

namespace {

using nlohmann::json;

// Checks the fault rules and the option parser by calling them directly, without starting a
// service. ParseFaultRule turns JSON into a FaultRule, and a FaultTable then hands rules out
// request by request through Take, using up their counts. ParseServiceOptions is reached through
// the Parse helper, which builds an argv from plain strings. Both parsers return false and leave a
// text in error when the input is wrong.
TEST(FaultRules, ReadEveryMemberAndSendNonStringBodiesAsJson) {
  FaultRule rule;
  std::string error;
  ASSERT_TRUE(ParseFaultRule(json::parse(R"({"method": "post", "path": "/api/status/*", "count": 3,
      "status": 503, "headers": {"Retry-After": "5"}, "body": {"error": "x"}, "delayMs": 20,
      "drop": false, "truncate": true})"),
                             rule, error))
      << error;
  // The method was given in lower case and is kept in upper case.
  EXPECT_EQ(rule.method, "POST");
  EXPECT_EQ(rule.count, 3);
  EXPECT_EQ(rule.status, 503);
  EXPECT_EQ(rule.headers.at(0).second, "5");
  EXPECT_TRUE(rule.hasBody);
  // The object is kept as compact JSON text, without the space it had in the rule.
  EXPECT_EQ(rule.body, R"({"error":"x"})");
  EXPECT_EQ(rule.delayMs, 20);
  EXPECT_TRUE(rule.truncate);
}

TEST(FaultRules, MistakesSayWhatWasExpected) {
  // Each row pairs a faulty rule with the quoted name its message must contain. For a header with
  // a non-string value that is the header's own name, "X", not "headers".
  const std::pair<const char*, const char*> cases[] = {
      {R"({"status": 500})", "\"path\""},
      {R"({"path": "api"})", "\"path\""},
      {R"({"path": "/a", "count": 0})", "\"count\""},
      {R"({"path": "/a", "status": 42})", "\"status\""},
      {R"({"path": "/a", "status": "500"})", "\"status\""},
      {R"({"path": "/a", "drop": 1})", "\"drop\""},
      {R"({"path": "/a", "headers": {"X": 1}})", "\"X\""},
      {R"({"path": "/a", "delayMs": -1})", "\"delayMs\""},
  };
  for (const auto& [text, mention] : cases) {
    FaultRule rule;
    std::string error;
    EXPECT_FALSE(ParseFaultRule(json::parse(text), rule, error)) << text;
    EXPECT_NE(error.find(mention), std::string::npos) << text << " -> " << error;
  }
}

TEST(FaultRules, PathsMatchExactlyOrByPrefix) {
  EXPECT_TRUE(FaultPathMatches("/api/holds/KROC", "/api/holds/KROC"));
  EXPECT_FALSE(FaultPathMatches("/api/holds/KROC", "/api/holds/KROCX"));
  EXPECT_TRUE(FaultPathMatches("/api/holds/*", "/api/holds/LZIB"));
  // The part the star stands for may be empty, while a pattern without a star must match to the
  // last character.
  EXPECT_TRUE(FaultPathMatches("/api/*", "/api/"));
  EXPECT_FALSE(FaultPathMatches("/api/holds/*", "/api/runways/LZIB"));
  EXPECT_TRUE(FaultPathMatches("*", "/anything"));
}

TEST(FaultRules, TableUsesUpCountsInOrder) {
  FaultTable table;
  FaultRule first;
  first.path = "/a";
  first.count = 2;
  first.status = 500;
  // The copy keeps the path, so both rules compete for the same requests and only their order
  // decides which one answers.
  FaultRule second = first;
  second.count = 1;
  second.status = 503;
  table.Add(first);
  table.Add(second);
  // A request that matches no rule uses up no count: the first rule still answers twice after
  // this.
  EXPECT_EQ(table.Take("GET", "/b"), std::nullopt);
  EXPECT_EQ(table.Take("GET", "/a")->status, 500);
  // The rule names no method, so GET and POST draw on the same count. Its two uses give 500 and
  // 500, then the second rule gives 503 once, then nothing is left.
  EXPECT_EQ(table.Take("POST", "/a")->status, 500);
  EXPECT_EQ(table.Take("GET", "/a")->status, 503);
  EXPECT_EQ(table.Take("GET", "/a"), std::nullopt);
  table.Add(first);
  table.Clear();
  EXPECT_EQ(table.Take("GET", "/a"), std::nullopt);
}

// A rule for one light's posts leaves the airport's other posts alone; a
// share fails about that part of the matching requests, the same ones for
// the same seed.
TEST(FaultRules, BodyTextAndShareChooseTheRequests) {
  FaultRule rule;
  std::string error;
  // The count of 1000 lies above the 400 matching posts sent below, so the share alone decides
  // which of them fail.
  ASSERT_TRUE(ParseFaultRule(json::parse(R"({"path": "/s", "count": 1000, "status": 500,
                                             "bodyContains": "THL-22", "share": 0.25, "seed": 7})"),
                             rule, error))
      << error;
  EXPECT_EQ(rule.bodyContains, "THL-22");
  EXPECT_EQ(rule.share, 0.25);
  EXPECT_EQ(rule.seed, 7u);
  // A share must be above 0 and at most 1, a seed must not be negative, and the body text must be
  // a string.
  for (const char* text : {R"({"path": "/s", "share": 0})", R"({"path": "/s", "share": 1.5})",
                           R"({"path": "/s", "seed": -1})", R"({"path": "/s", "bodyContains": 3})"}) {
    FaultRule bad;
    EXPECT_FALSE(ParseFaultRule(json::parse(text), bad, error)) << text;
  }

  // Each run gets a fresh table and its own copy of the rule, so neither used counts nor earlier
  // draws carry over and two runs with one seed can be compared.
  const auto failed = [&](std::uint64_t seed) {
    FaultTable table;
    FaultRule seeded = rule;
    seeded.seed = seed;
    table.Add(seeded);
    std::vector<int> which;
    for (int i = 0; i < 400; ++i) {
      // A post for another light precedes every matching one and must never be failed, whatever
      // the seed.
      EXPECT_EQ(table.Take("POST", "/s", R"({"REL-A1":true})"), std::nullopt);
      if (table.Take("POST", "/s", R"({"id":"THL-22","on":true})")) which.push_back(i);
    }
    return which;
  };
  const std::vector<int> once = failed(7);
  // A quarter of 400 is 100. The bounds leave 40 either way, more than four standard deviations
  // (about 8.7) for independent draws, so a fair spread passes with any reasonable generator.
  EXPECT_GT(once.size(), 60u);
  EXPECT_LT(once.size(), 140u);
  EXPECT_EQ(failed(7), once);
  EXPECT_NE(failed(8), once);
}

bool Parse(std::vector<std::string> args, ServiceOptions& options, std::string& error) {
  // The parser expects the program's name in front, as main gets it. It is inserted before the
  // pointers are taken, since inserting may move the strings and leave earlier pointers dangling.
  args.insert(args.begin(), "varnoke-localservice");
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  return ParseServiceOptions(static_cast<int>(argv.size()), argv.data(), options, error);
}

TEST(CommandLine, ReadsEveryOption) {
  ServiceOptions o;
  std::string error;
  ASSERT_TRUE(Parse({"--data", "d", "--port", "4433", "--tls-dir", "t", "--print-port", "--log", "l"}, o,
                    error))
      << error;
  EXPECT_EQ(o.dataDir, "d");
  EXPECT_EQ(o.port, 4433);
  EXPECT_EQ(o.tlsDir, "t");
  EXPECT_TRUE(o.printPort);
  EXPECT_EQ(o.logFile, "l");
  EXPECT_FALSE(o.quietPolls);
  // A new object per command line, so that no value set by an earlier parse can make a later check
  // pass.
  ServiceOptions quiet;
  ASSERT_TRUE(Parse({"--data", "d", "--tls-dir", "t", "--quiet-polls"}, quiet, error)) << error;
  EXPECT_TRUE(quiet.quietPolls);
  ServiceOptions help;  // --help alone is enough
  ASSERT_TRUE(Parse({"--help"}, help, error)) << error;
  EXPECT_TRUE(help.help);
  ServiceOptions pair;
  // A certificate and key together stand in for the TLS folder; giving both forms at once is
  // refused in the next test.
  EXPECT_TRUE(Parse({"--data", "d", "--tls-cert", "c", "--tls-key", "k"}, pair, error)) << error;
}

TEST(CommandLine, RefusesWhatWouldNotWork) {
  // Among the rows without a note, the fourth gives both TLS forms at once, 70000 is above the
  // highest port 65535, and the last option lacks its value.
  const std::vector<std::vector<std::string>> cases = {
      {"--tls-dir", "t"},                                            // no data
      {"--data", "d"},                                               // no TLS at all
      {"--data", "d", "--tls-cert", "c"},                            // cert without key
      {"--data", "d", "--tls-dir", "t", "--tls-cert", "c", "--tls-key", "k"},
      {"--data", "d", "--tls-dir", "t", "--port", "70000"},
      {"--data", "d", "--tls-dir", "t", "--port", "x"},
      {"--data", "d", "--tls-dir", "t", "--verbose"},
      {"--data"},
  };
  for (const auto& args : cases) {
    ServiceOptions o;
    std::string error;
    EXPECT_FALSE(Parse(args, o, error)) << args.size();
    EXPECT_FALSE(error.empty());
  }
}

}  // namespace
