// Comparing version texts the way the service and the plug-in write them.
#include "host/version_notice.h"

#include <gtest/gtest.h>

namespace {

// Compares version texts and cuts site addresses down to host names through plain value checks,
// with no service running.
TEST(IsNewerVersion, ComparesNumbersNotTexts) {
  // Each part counts as an integer: 1.10.0 beats 1.6.2 because 10 is greater than 6, though as
  // text "1.1" sorts before "1.6". The test is strict, so equal versions are not newer.
  struct Case {
    const char* candidate;
    const char* reference;
    bool newer;
  } cases[] = {
      {"1.10.0", "1.6.2", true},
      {"1.6", "1.6.2", false},
      {"1.6.2", "1.6.2", false},
      {"2", "1.6.2", true},
      {"1.6.3", "1.6.2", true},
      {"1.5.9", "1.6.2", false},
      {"", "1.6.2", false},
      {"v2.0.0", "1.6.2", false},  // does not start with a digit: 0.0.0
      {"1.7.0-beta", "1.6.2", true},
      {"1.6.2.9", "1.6.2", false},
      {"1..9", "1.6.2", false},
      {"99999999999.0.0", "1.6.2", false},  // beyond int: never newer
      {"1.99999999999999999999", "1.6.2", false},
      {"2147483647.0.0", "1.6.2", true},
      {"1.6.2", "99999999999", false},
  };
  for (const Case& c : cases) {
    // The loop shares one assertion, so the pair is printed to tell which row failed.
    EXPECT_EQ(IsNewerVersion(c.candidate, c.reference), c.newer) << c.candidate << " vs " << c.reference;
  }
}

// Scheme, port and path may each be absent.
TEST(SiteHostName, KeepsOnlyTheHost) {
  EXPECT_EQ(SiteHostName("https://varnoke.example"), "varnoke.example");
  EXPECT_EQ(SiteHostName("https://varnoke.example:8443/download"), "varnoke.example");
  EXPECT_EQ(SiteHostName("varnoke.example/x"), "varnoke.example");
}

}  // namespace
