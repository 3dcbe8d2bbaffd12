// The HTTPS client against the local service, beside the same requests on a
// bare libcurl easy handle. Both trust the same CA set (the system's bundle
// and the service's throw-away CA, added the way the client adds it) and ask
// for the same encodings, so the difference is the client's own work per
// request (the pool, the options, the header and time-out bookkeeping).
//
// On a kept connection: the version GET, a light-command POST, the 66 KB
// KROC airport map and its 304 revalidation. On a cold connection (a TCP
// connect and a TLS handshake per request): the version GET, with the pool
// emptied before each request on our side and a new easy handle on the bare
// side.
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <strings.h>

#include <chrono>
#include <string>

#include "platform/http/connection_pool.h"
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

// ------------------------------------------------------------ kept connection

void BM_HttpGetKeptConnection(benchmark::State& state) {
  ScopedServiceRoute route(Service());
  std::string body;
  if (!HttpGet(kDefaultApiHost, 443, kVersionPath, body, "")) {
    state.SkipWithError("the service did not answer");
    return;
  }
  for (auto _ : state) {
    if (!HttpGet(kDefaultApiHost, 443, kVersionPath, body, "")) {
      state.SkipWithError("request failed");
      break;
    }
    benchmark::DoNotOptimize(body);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_HttpGetKeptConnection)->UseRealTime()->MinTime(1.0)->Repetitions(10);

void BM_BareCurlKeptConnection(benchmark::State& state) {
  BareHandle handle(Service(), kVersionPath);
  if (handle.Perform() != 200) {
    state.SkipWithError("the service did not answer");
    return;
  }
  for (auto _ : state) {
    if (handle.Perform() != 200) {
      state.SkipWithError("request failed");
      break;
    }
    benchmark::DoNotOptimize(handle.body());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BareCurlKeptConnection)->UseRealTime()->MinTime(1.0)->Repetitions(10);

// A light command as the worker posts it, switching one KROC bar off and on.
void BM_HttpPostLightCommand(benchmark::State& state) {
  ScopedServiceRoute route(Service());
  std::string body;
  bool on = false;
  for (auto _ : state) {
    on = !on;
    if (!HttpPost(kDefaultApiHost, 443, kCommandPath, on ? kCommandOn : kCommandOff, body, kToken)) {
      state.SkipWithError("request failed");
      break;
    }
    benchmark::DoNotOptimize(body);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_HttpPostLightCommand)->UseRealTime()->MinTime(1.0)->Repetitions(10);

void BM_BareCurlPostLightCommand(benchmark::State& state) {
  BareHandle handle(Service(), kCommandPath, kCommandOff);
  bool on = false;
  for (auto _ : state) {
    on = !on;
    handle.SetBody(on ? kCommandOn : kCommandOff);
    if (handle.Perform() != 200) {
      state.SkipWithError("request failed");
      break;
    }
    benchmark::DoNotOptimize(handle.body());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BareCurlPostLightCommand)->UseRealTime()->MinTime(1.0)->Repetitions(10);

// The whole 66 KB map, as a first read or a changed map brings it.
void BM_HttpGetAirportMap(benchmark::State& state) {
  ScopedServiceRoute route(Service());
  std::string body;
  for (auto _ : state) {
    if (!HttpGet(kDefaultApiHost, 443, kMapPath, body, kToken)) {
      state.SkipWithError("request failed");
      break;
    }
    benchmark::DoNotOptimize(body);
  }
  state.counters["bytes"] = static_cast<double>(body.size());
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body.size()));
}
BENCHMARK(BM_HttpGetAirportMap)->UseRealTime()->MinTime(1.0)->Repetitions(10);

void BM_BareCurlGetAirportMap(benchmark::State& state) {
  BareHandle handle(Service(), kMapPath);
  for (auto _ : state) {
    if (handle.Perform() != 200) {
      state.SkipWithError("request failed");
      break;
    }
    benchmark::DoNotOptimize(handle.body());
  }
  state.counters["bytes"] = static_cast<double>(handle.body().size());
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * handle.body().size()));
}
BENCHMARK(BM_BareCurlGetAirportMap)->UseRealTime()->MinTime(1.0)->Repetitions(10);

// The map revalidated with its entity tag: 304, no body.
void BM_HttpRevalidateAirportMap(benchmark::State& state) {
  ScopedServiceRoute route(Service());
  const std::string etag = MapEtag();
  if (etag.empty()) {
    state.SkipWithError("the map came without an entity tag");
    return;
  }
  std::string body;
  int status = 0;
  for (auto _ : state) {
    HttpGetWithHeaders(kDefaultApiHost, 443, kMapPath, body, kToken, etag, &status, nullptr, nullptr, nullptr);
    if (status != 304) {
      state.SkipWithError("no 304");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_HttpRevalidateAirportMap)->UseRealTime()->MinTime(1.0)->Repetitions(10);

void BM_BareCurlRevalidateAirportMap(benchmark::State& state) {
  const std::string etag = MapEtag();
  if (etag.empty()) {
    state.SkipWithError("the map came without an entity tag");
    return;
  }
  BareHandle handle(Service(), kMapPath, "", etag);
  for (auto _ : state) {
    if (handle.Perform() != 304) {
      state.SkipWithError("no 304");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BareCurlRevalidateAirportMap)->UseRealTime()->MinTime(1.0)->Repetitions(10);

// ------------------------------------------------------------ cold connection

void BM_HttpGetColdConnection(benchmark::State& state) {
  ScopedServiceRoute route(Service());
  std::string body;
  for (auto _ : state) {
    ClosePooledConnectionsForTest();
    if (!HttpGet(kDefaultApiHost, 443, kVersionPath, body, "")) {
      state.SkipWithError("request failed");
      break;
    }
    benchmark::DoNotOptimize(body);
  }
  ClosePooledConnectionsForTest();
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_HttpGetColdConnection)->UseRealTime()->MinTime(1.0)->Repetitions(10);

void BM_BareCurlColdConnection(benchmark::State& state) {
  for (auto _ : state) {
    BareHandle handle(Service(), kVersionPath);
    if (handle.Perform() != 200) {
      state.SkipWithError("request failed");
      break;
    }
    benchmark::DoNotOptimize(handle.body());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BareCurlColdConnection)->UseRealTime()->MinTime(1.0)->Repetitions(10);

}  // namespace
