// HttpGet on a kept connection against the local service, beside the same
// request on a bare libcurl easy handle set up once. Both ask for the same
// encodings, so the difference is the client's own work per request (the
// pool, the options, the header and time-out bookkeeping).
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <chrono>
#include <string>

#include "platform/http/https_client.h"
#include "platform/http/service_address.h"
#include "support/local_service.h"

namespace {

const char* const kPath = "/api/version?platform=revadirid";

size_t Collect(char* data, size_t size, size_t count, void* user) {
  static_cast<std::string*>(user)->append(data, size * count);
  return size * count;
}

// A bare easy handle for the service's version request, as an application
// that keeps one handle would set it up.
class BareHandle {
 public:
  explicit BareHandle(const LocalService& service)
      : url_(std::string("https://") + kDefaultApiHost + ":443" + kPath),
        ca_(service.caFile()),
        connectTo_(curl_slist_append(nullptr, ("::" + service.connectTo()).c_str())),
        curl_(curl_easy_init()) {
    curl_easy_setopt(curl_, CURLOPT_URL, url_.c_str());
    curl_easy_setopt(curl_, CURLOPT_CAINFO, ca_.c_str());
    curl_easy_setopt(curl_, CURLOPT_CONNECT_TO, connectTo_);
    curl_easy_setopt(curl_, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl_, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
    curl_easy_setopt(curl_, CURLOPT_USERAGENT, "Varnoke/1.0");
    curl_easy_setopt(curl_, CURLOPT_ACCEPT_ENCODING, "gzip, deflate");
    curl_easy_setopt(curl_, CURLOPT_WRITEFUNCTION, Collect);
    curl_easy_setopt(curl_, CURLOPT_WRITEDATA, &body_);
  }
  ~BareHandle() {
    curl_easy_cleanup(curl_);
    curl_slist_free_all(connectTo_);
  }
  BareHandle(const BareHandle&) = delete;
  BareHandle& operator=(const BareHandle&) = delete;

  bool Get() {
    body_.clear();
    long status = 0;
    return curl_easy_perform(curl_) == CURLE_OK &&
           curl_easy_getinfo(curl_, CURLINFO_RESPONSE_CODE, &status) == CURLE_OK && status == 200;
  }
  std::string& body() { return body_; }

 private:
  const std::string url_;
  const std::string ca_;
  curl_slist* const connectTo_;
  CURL* const curl_;
  std::string body_;
};

// A freshly started service answers its first requests markedly slower
// (threads and allocator warming up); without this, whichever loop ran
// first paid for it.
void WarmUp(const LocalService& service) {
  BareHandle handle(service);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (std::chrono::steady_clock::now() < until && handle.Get()) {
  }
}

const LocalService& Service() {
  static const LocalService service;
  static const bool warm = (WarmUp(service), true);
  (void)warm;
  return service;
}

void BM_HttpGetKeptConnection(benchmark::State& state) {
  ScopedServiceRoute route(Service());
  std::string body;
  if (!HttpGet(kDefaultApiHost, 443, kPath, body, "")) {
    state.SkipWithError("the service did not answer");
    return;
  }
  for (auto _ : state) {
    if (!HttpGet(kDefaultApiHost, 443, kPath, body, "")) {
      state.SkipWithError("request failed");
      break;
    }
    benchmark::DoNotOptimize(body);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_HttpGetKeptConnection)->UseRealTime()->MinTime(1.0)->Repetitions(10);

void BM_BareCurlKeptConnection(benchmark::State& state) {
  BareHandle handle(Service());
  if (!handle.Get()) {
    state.SkipWithError("the service did not answer");
    return;
  }
  for (auto _ : state) {
    if (!handle.Get()) {
      state.SkipWithError("request failed");
      break;
    }
    benchmark::DoNotOptimize(handle.body());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BareCurlKeptConnection)->UseRealTime()->MinTime(1.0)->Repetitions(10);

}  // namespace
