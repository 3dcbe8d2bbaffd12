// The HTTPS client against the local service, beside the same requests on a
// bare libcurl easy handle. Both trust the same CA set (the system's bundle
// and the service's throw-away CA, added the way the client adds it), ask for
// the same encodings and read with libcurl's default buffer, so the
// difference is the client's own work per request (the pool, the options,
// the header and time-out bookkeeping, its multi-handle loop).
//
// Each benchmark makes one request through our client and one on the bare
// handle in turn, which of them first alternating, and times each on its
// own: both sides see the same moment of a machine whose load drifts. Its
// counters are each side's median in microseconds, the ratio of the medians
// (ours / bare) and the median of each pair's ratio; the time is that of both
// requests.
//
// On a kept connection, the same one for both sides (the bare handle runs in
// libcurl's multi loop on our pool's connection, so the service answers both
// on one connection and one of its threads; on connections of their own the
// two sides drifted apart by up to 10 % from run to run with the threads'
// places): the version GET, a light-command POST, the KROC airport map
// (36.5 KB once decoded) and its 304 revalidation. On a cold connection (a
// TCP connect and a TLS handshake per request): the version GET, with the
// pool emptied before each request on our side and a new easy handle and
// curl_easy_perform on the bare side.
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <strings.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "platform/http/connection_pool.h"
#include "platform/http/http_route.h"
#include "platform/http/https_client.h"
#include "platform/http/service_address.h"
#include "support/local_service.h"

namespace {

const char* const kVersionPath = "/api/version?platform=revadirid";
const char* const kMapPath = "/api/holds/KROC";
const char* const kCommandPath = "/api/status/KROC";
const char* const kToken = "BENCH-TOKEN";
const char* const kCommandOff = R"({"id":"A1","on":false})";
const char* const kCommandOn = R"({"id":"A1","on":true})";

size_t Collect(char* data, size_t size, size_t count, void* user) {
  static_cast<std::string*>(user)->append(data, size * count);
  return size * count;
}

size_t KeepEtag(char* data, size_t size, size_t count, void* user) {
  const std::string line(data, size * count);
  const std::string name = "etag:";
  if (line.size() > name.size() && strncasecmp(line.c_str(), name.c_str(), name.size()) == 0) {
    std::string value = line.substr(name.size());
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.erase(0, 1);
    while (!value.empty() && (value.back() == '\r' || value.back() == '\n' || value.back() == ' ')) value.pop_back();
    *static_cast<std::string*>(user) = value;
  }
  return size * count;
}

// The service's CA added to the store libcurl filled with the system's CAs,
// as the client does it.
CURLcode AddServiceCa(CURL*, void* sslContext, void* user) {
  X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(sslContext));
  const auto* caFile = static_cast<const std::string*>(user);
  return store && X509_STORE_load_file(store, caFile->c_str()) == 1 ? CURLE_OK : CURLE_SSL_CACERT_BADFILE;
}

// A bare easy handle set up once for one request, as an application that
// keeps one handle would set it up.
class BareHandle {
 public:
  BareHandle(const LocalService& service, const std::string& path, const std::string& body = "",
             const std::string& ifNoneMatch = "")
      : url_(std::string("https://") + kDefaultApiHost + ":443" + path),
        ca_(service.caFile()),
        connectTo_(curl_slist_append(nullptr, ("::" + service.connectTo()).c_str())),
        curl_(curl_easy_init()) {
    curl_easy_setopt(curl_, CURLOPT_URL, url_.c_str());
    curl_easy_setopt(curl_, CURLOPT_SSL_CTX_FUNCTION, AddServiceCa);
    curl_easy_setopt(curl_, CURLOPT_SSL_CTX_DATA, &ca_);
    curl_easy_setopt(curl_, CURLOPT_CONNECT_TO, connectTo_);
    // The bundle alone, as the client trusts it (and so one connection
    // serves both).
    curl_easy_setopt(curl_, CURLOPT_CAPATH, nullptr);
    curl_easy_setopt(curl_, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl_, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
    curl_easy_setopt(curl_, CURLOPT_USERAGENT, "Varnoke/1.0");
    curl_easy_setopt(curl_, CURLOPT_ACCEPT_ENCODING, "gzip, deflate");
    curl_easy_setopt(curl_, CURLOPT_WRITEFUNCTION, Collect);
    curl_easy_setopt(curl_, CURLOPT_WRITEDATA, &body_);
    curl_easy_setopt(curl_, CURLOPT_HEADERFUNCTION, KeepEtag);
    curl_easy_setopt(curl_, CURLOPT_HEADERDATA, &etag_);
    headers_ = curl_slist_append(headers_, (std::string("Authorization: Bearer ") + kToken).c_str());
    if (!ifNoneMatch.empty()) headers_ = curl_slist_append(headers_, ("If-None-Match: " + ifNoneMatch).c_str());
    if (!body.empty()) {
      headers_ = curl_slist_append(headers_, "Content-Type: application/json");
      SetBody(body);
    }
    curl_easy_setopt(curl_, CURLOPT_HTTPHEADER, headers_);
  }
  ~BareHandle() {
    curl_easy_cleanup(curl_);
    curl_slist_free_all(headers_);
    curl_slist_free_all(connectTo_);
  }
  BareHandle(const BareHandle&) = delete;
  BareHandle& operator=(const BareHandle&) = delete;

  void SetBody(const std::string& body) {
    postBody_ = body;
    curl_easy_setopt(curl_, CURLOPT_POSTFIELDSIZE, static_cast<long>(postBody_.size()));
    curl_easy_setopt(curl_, CURLOPT_POSTFIELDS, postBody_.c_str());
  }

  // The status of one request; 0 when it failed.
  long Perform() {
    body_.clear();
    long status = 0;
    if (curl_easy_perform(curl_) != CURLE_OK) return 0;
    curl_easy_getinfo(curl_, CURLINFO_RESPONSE_CODE, &status);
    return status;
  }
  // The same request on the kept connection of our client's pool: the handle
  // runs in libcurl's own multi loop on the pooled connection's multi handle,
  // which holds that connection. 0 also when it had to open one of its own.
  long PerformOnPooledConnection() {
    body_.clear();
    const HttpRoute route = ReadHttpRoute();
    const PooledConnection pooled =
        AcquireConnection(ConnectionKey{kDefaultApiHost, 443, route.connectTo, route.caFile});
    if (!pooled) return 0;
    CURLcode result = CURLE_FAILED_INIT;
    if (curl_multi_add_handle(pooled.multi, curl_) == CURLM_OK) {
      for (bool done = false; !done;) {
        int running = 0;
        curl_multi_perform(pooled.multi, &running);
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(pooled.multi, &left)) {
          if (message->msg == CURLMSG_DONE && message->easy_handle == curl_) {
            result = message->data.result;
            done = true;
          }
        }
        if (!done && running == 0) break;
        if (!done) curl_multi_poll(pooled.multi, nullptr, 0, 1000, nullptr);
      }
      curl_multi_remove_handle(pooled.multi, curl_);
    }
    ReleaseConnection(pooled, false);
    long connects = 0;
    long status = 0;
    curl_easy_getinfo(curl_, CURLINFO_NUM_CONNECTS, &connects);
    if (result != CURLE_OK || connects != 0) return 0;
    curl_easy_getinfo(curl_, CURLINFO_RESPONSE_CODE, &status);
    return status;
  }
  std::string& body() { return body_; }
  const std::string& etag() const { return etag_; }

 private:
  const std::string url_;
  const std::string ca_;
  curl_slist* const connectTo_;
  curl_slist* headers_ = nullptr;
  CURL* const curl_;
  std::string body_;
  std::string postBody_;
  std::string etag_;
};

// A freshly started service answers its first requests markedly slower
// (threads and allocator warming up); without this, whichever loop ran
// first paid for it.
void WarmUp(const LocalService& service) {
  BareHandle handle(service, kVersionPath);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (std::chrono::steady_clock::now() < until && handle.Perform() == 200) {
  }
}

// The repository's sample airports, KROC among them.
const LocalService& Service() {
  static const LocalService service;
  static const bool warm = (WarmUp(service), true);
  (void)warm;
  return service;
}

// The map's entity tag, as the first read gives it.
std::string MapEtag() {
  BareHandle handle(Service(), kMapPath);
  return handle.Perform() == 200 ? handle.etag() : std::string();
}

// ------------------------------------------------------------ side by side

std::int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

double Median(std::vector<double> values) {
  if (values.empty()) return 0.0;
  const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
  std::nth_element(values.begin(), middle, values.end());
  return *middle;
}

// One request of each side per iteration, `ours` first in every other one;
// each returns false when its request failed. One untimed request of each
// side first opens the connections a kept-connection benchmark keeps.
void SideBySide(benchmark::State& state, const std::function<bool()>& ours, const std::function<bool()>& bare) {
  if (!ours() || !bare()) {
    state.SkipWithError("the service did not answer");
    return;
  }
  std::vector<double> oursUs;
  std::vector<double> bareUs;
  std::vector<double> pairRatios;
  bool oursFirst = true;
  for (auto _ : state) {
    double pair = 0.0;
    for (int turn = 0; turn < 2; ++turn) {
      const bool ourTurn = (turn == 0) == oursFirst;
      const std::int64_t start = NowNs();
      const bool ok = ourTurn ? ours() : bare();
      const double us = static_cast<double>(NowNs() - start) / 1000.0;
      if (!ok) {
        state.SkipWithError(ourTurn ? "our request failed" : "the bare request failed");
        return;
      }
      (ourTurn ? oursUs : bareUs).push_back(us);
      pair += us;
    }
    oursFirst = !oursFirst;
    pairRatios.push_back(oursUs.back() / bareUs.back());
    state.SetIterationTime(pair / 1e6);
  }
  const double ourMedian = Median(oursUs);
  const double bareMedian = Median(bareUs);
  state.counters["ours_us"] = ourMedian;
  state.counters["bare_us"] = bareMedian;
  state.counters["ratio"] = bareMedian > 0.0 ? ourMedian / bareMedian : 0.0;
  state.counters["pair_ratio"] = Median(pairRatios);
}

#define SIDE_BY_SIDE(name) BENCHMARK(name)->UseManualTime()->MinTime(2.0)->Repetitions(5)

// ------------------------------------------------------------ kept connection

void BM_VersionGetKeptConnection(benchmark::State& state) {
  ScopedServiceRoute route(Service());
  BareHandle handle(Service(), kVersionPath);
  std::string body;
  SideBySide(
      state, [&] { return HttpGet(kDefaultApiHost, 443, kVersionPath, body, ""); },
      [&] { return handle.PerformOnPooledConnection() == 200; });
}
SIDE_BY_SIDE(BM_VersionGetKeptConnection);

// A light command as the worker posts it, switching one KROC bar off and on.
void BM_LightCommandPost(benchmark::State& state) {
  ScopedServiceRoute route(Service());
  BareHandle handle(Service(), kCommandPath, kCommandOff);
  std::string body;
  bool ourOn = false;
  bool bareOn = false;
  SideBySide(
      state,
      [&] {
        ourOn = !ourOn;
        return HttpPost(kDefaultApiHost, 443, kCommandPath, ourOn ? kCommandOn : kCommandOff, body, kToken);
      },
      [&] {
        bareOn = !bareOn;
        handle.SetBody(bareOn ? kCommandOn : kCommandOff);
        return handle.PerformOnPooledConnection() == 200;
      });
}
SIDE_BY_SIDE(BM_LightCommandPost);

// The whole map, as a first read or a changed map brings it.
void BM_AirportMapGet(benchmark::State& state) {
  ScopedServiceRoute route(Service());
  BareHandle handle(Service(), kMapPath);
  std::string body;
  SideBySide(
      state, [&] { return HttpGet(kDefaultApiHost, 443, kMapPath, body, kToken); },
      [&] { return handle.PerformOnPooledConnection() == 200; });
  state.counters["bytes"] = static_cast<double>(body.size());
}
SIDE_BY_SIDE(BM_AirportMapGet);

// The map revalidated with its entity tag: 304, no body.
void BM_AirportMapRevalidate(benchmark::State& state) {
  ScopedServiceRoute route(Service());
  const std::string etag = MapEtag();
  if (etag.empty()) {
    state.SkipWithError("the map came without an entity tag");
    return;
  }
  BareHandle handle(Service(), kMapPath, "", etag);
  std::string body;
  int status = 0;
  SideBySide(
      state,
      [&] {
        HttpGetWithHeaders(kDefaultApiHost, 443, kMapPath, body, kToken, etag, &status, nullptr, nullptr, nullptr);
        return status == 304;
      },
      [&] { return handle.PerformOnPooledConnection() == 304; });
}
SIDE_BY_SIDE(BM_AirportMapRevalidate);

// ------------------------------------------------------------ cold connection

void BM_VersionGetColdConnection(benchmark::State& state) {
  ScopedServiceRoute route(Service());
  std::string body;
  SideBySide(
      state,
      [&] {
        ClosePooledConnectionsForTest();
        return HttpGet(kDefaultApiHost, 443, kVersionPath, body, "");
      },
      [&] {
        BareHandle handle(Service(), kVersionPath);
        return handle.Perform() == 200;
      });
  ClosePooledConnectionsForTest();
}
SIDE_BY_SIDE(BM_VersionGetColdConnection);

}  // namespace
