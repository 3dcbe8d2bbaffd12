// The proxy rule: the system's proxy settings as the environment gives them,
// for each scheme, with the bypass list only beside a named proxy.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "platform/http/session_rules.h"

namespace {

// The environment holds just the variables set in that case. Where no proxy is named, the proxy
// and bypass texts are expected to be empty too, so a bypass list alone leaves no trace in the
// result.
struct ProxyCase {
  const char* name;
  std::map<std::string, std::string> environment;
  const char* scheme;
  bool named;
  const char* proxy;
  const char* bypass;
};

TEST(SessionRules, ProxyChoiceFollowsTheEnvironment) {
  // Taken together, the cases fix the order: the scheme's own variable goes before all_proxy, and
  // lower case before upper. Plain http is the exception, with no upper-case form, since a CGI
  // server hands a request's Proxy header on as HTTP_PROXY.
  const ProxyCase cases[] = {
      {"nothing set: no proxy", {}, "https", false, "", ""},
      {"https_proxy", {{"https_proxy", "http://p:3128"}}, "https", true, "http://p:3128", ""},
      {"HTTPS_PROXY", {{"HTTPS_PROXY", "http://P:1"}}, "https", true, "http://P:1", ""},
      {"lower case first", {{"https_proxy", "http://a:1"}, {"HTTPS_PROXY", "http://b:1"}}, "https", true,
       "http://a:1", ""},
      {"all_proxy when no scheme proxy", {{"all_proxy", "socks5://s:1080"}}, "https", true, "socks5://s:1080", ""},
      {"ALL_PROXY", {{"ALL_PROXY", "http://A:2"}}, "https", true, "http://A:2", ""},
      {"scheme proxy wins over all_proxy", {{"all_proxy", "http://all:1"}, {"https_proxy", "http://s:1"}},
       "https", true, "http://s:1", ""},
      {"bypass list beside the proxy",
       {{"https_proxy", "http://p:1"}, {"no_proxy", "localhost,.internal"}}, "https", true, "http://p:1",
       "localhost,.internal"},
      {"NO_PROXY", {{"https_proxy", "http://p:1"}, {"NO_PROXY", "a"}}, "https", true, "http://p:1", "a"},
      {"bypass list alone: no proxy", {{"no_proxy", "localhost"}}, "https", false, "", ""},
      {"empty proxy value: no proxy", {{"https_proxy", ""}}, "https", false, "", ""},
      {"http_proxy is not for https", {{"http_proxy", "http://h:1"}}, "https", false, "", ""},
      {"plain http reads http_proxy", {{"http_proxy", "http://h:1"}}, "http", true, "http://h:1", ""},
      {"HTTP_PROXY is never read", {{"HTTP_PROXY", "http://evil:1"}}, "http", false, "", ""},
  };
  for (const ProxyCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The lookup reads the case's map instead of the process environment, so proxy settings on the
    // machine cannot change the outcome.
    const ProxyChoice choice = ReadSystemProxy(c.scheme, [&c](const char* name) {
      auto it = c.environment.find(name);
      // An unset variable reads as an empty string, the same as one set to nothing, so both must
      // lead to no proxy.
      return it == c.environment.end() ? std::string() : it->second;
    });
    EXPECT_EQ(choice.named, c.named);
    EXPECT_EQ(choice.proxy, c.proxy);
    EXPECT_EQ(choice.bypass, c.bypass);
  }
}

}  // namespace
