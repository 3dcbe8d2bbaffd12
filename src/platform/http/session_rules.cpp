#include "platform/http/session_rules.h"

#include <curl/curl.h>

#include <cstdlib>

namespace {

std::string FirstSet(const std::function<std::string(const char*)>& environment,
                     std::initializer_list<const char*> names) {
  for (const char* name : names) {
    std::string value = environment(name);
    if (!value.empty()) return value;
  }
  return {};
}

std::string ProcessEnvironment(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::string(value) : std::string();
}

}  // namespace

ProxyChoice ReadSystemProxy(const std::string& scheme,
                            const std::function<std::string(const char*)>& environment) {
  ProxyChoice choice;
  // libcurl ignores the upper-case HTTP_PROXY: a web server's CGI sets it
  // from a request header.
  choice.proxy = scheme == "https" ? FirstSet(environment, {"https_proxy", "HTTPS_PROXY"})
                                   : FirstSet(environment, {"http_proxy"});
  if (choice.proxy.empty()) choice.proxy = FirstSet(environment, {"all_proxy", "ALL_PROXY"});
  choice.named = !choice.proxy.empty();
  if (choice.named) choice.bypass = FirstSet(environment, {"no_proxy", "NO_PROXY"});
  return choice;
}

ProxyChoice ReadSystemProxy(const std::string& scheme) {
  return ReadSystemProxy(scheme, ProcessEnvironment);
}

ProxyChoice SessionProxy(const std::string& scheme, bool routed) {
  return routed ? ProxyChoice{} : ReadSystemProxy(scheme);
}

void ApplySessionRules(CURL* handle, const ProxyChoice& choice) {
  curl_easy_setopt(handle, CURLOPT_USERAGENT, kUserAgent);
  // Both are set explicitly (an empty text means none), so libcurl does not
  // read the environment a second time on its own terms.
  curl_easy_setopt(handle, CURLOPT_PROXY, choice.named ? choice.proxy.c_str() : "");
  curl_easy_setopt(handle, CURLOPT_NOPROXY, choice.named ? choice.bypass.c_str() : "");
}
