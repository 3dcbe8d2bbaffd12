// What every request of the plug-in carries, blocking or on an asynchronous
// lane: the user agent and the proxy rule. libcurl has no session object of
// its own, so these rules are applied to each transfer's handle.
//
// The proxy rule follows the system's settings as libcurl reads them from the
// environment for the request's scheme: https_proxy or HTTPS_PROXY (http_proxy
// for a plain-HTTP test peer), then all_proxy or ALL_PROXY; the first
// non-empty value names the proxy, and no_proxy or NO_PROXY, when not empty,
// lists the hosts that bypass it. The environment has no automatic
// detection or configuration script, so without a named proxy there is none.
#pragma once

#include <functional>
#include <string>

typedef void CURL;

inline constexpr const char* kUserAgent = "Varnoke/1.0";

struct ProxyChoice {
  bool named = false;  // false: no proxy at all
  std::string proxy;   // the proxy list, when named
  std::string bypass;  // hosts that bypass it; "" for none

  bool operator==(const ProxyChoice&) const = default;
};

// The choice for a request of `scheme` ("https" or "http"), reading each
// variable through `environment` ("" when it is not set).
ProxyChoice ReadSystemProxy(const std::string& scheme,
                            const std::function<std::string(const char*)>& environment);

// The same from the process environment.
ProxyChoice ReadSystemProxy(const std::string& scheme);

// The proxy of a request of `scheme`: the system's, or none for a request
// routed elsewhere for tests (VARNOKE_CONNECT_TO, `routed`).
ProxyChoice SessionProxy(const std::string& scheme, bool routed);

// Sets the user agent and `proxy` (SessionProxy) on `handle`.
void ApplySessionRules(CURL* handle, const ProxyChoice& proxy);
