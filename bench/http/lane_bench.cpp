// From a change at the service to the lane's completion hook: a poll held by
// the local service, a light switched through /_test/act, and the time from
// the moment the service made the change (its monotonic clock, which is the
// machine's) to the moment our hook ran. Beside it the same on a bare libcurl
// handle that waits in curl_easy_perform on a thread of its own, timed to the
// return of that call. Each run makes 200 changes and reports the median and
// the 99th percentile in microseconds as counters; the benchmark's own time
// is their mean.
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <future>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/http/async_lane.h"
#include "platform/http/completion_hook.h"
#include "platform/http/service_address.h"
#include "support/local_service.h"

namespace {

constexpr int kChanges = 200;
const char* const kToken = "T1";

std::int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

const LocalService& Service() {
  static const LocalService service;
  return service;
}

std::string PollPath(std::int64_t rev) {
  return "/api/es/poll/KROC?wait=25&ihp=1&rev=" + std::to_string(rev);
}

std::int64_t CurrentRevision() {
  const auto answer = Service().Call("GET", "/api/es/poll/KROC?wait=0", "", {"Authorization: Bearer T1"});
  return nlohmann::json::parse(answer.body).at("rev").get<std::int64_t>();
}

// Switches a light and returns when the service made the change.
std::int64_t ChangeAtTheService(bool on) {
  return Service()
      .act({{"action", "light"}, {"icao", "KROC"}, {"id", "A1"}, {"on", on}})
      .at("monoNs")
      .get<std::int64_t>();
}

// Waits until the service holds one more poll than it had at `since`.
bool WaitUntilHeld(std::uint64_t since) { return Service().WaitForRequests("/api/es/poll/KROC", 1, since); }

void Report(benchmark::State& state, std::vector<double> micros) {
  std::sort(micros.begin(), micros.end());
  state.counters["median_us"] = micros[micros.size() / 2];
  state.counters["p99_us"] = micros[(micros.size() * 99) / 100];
  state.counters["max_us"] = micros.back();
}

struct HookClock {
  std::mutex mutex;
  std::condition_variable called;
  std::int64_t lastNs = 0;  // guarded by mutex
  std::uint64_t calls = 0;  // guarded by mutex
};
HookClock hookClock;

void StampHook(void*) {
  const std::int64_t now = NowNs();
  std::lock_guard<std::mutex> lock(hookClock.mutex);
  hookClock.lastNs = now;
  ++hookClock.calls;
  hookClock.called.notify_all();
}

void BM_LaneChangeToCompletionHook(benchmark::State& state) {
  ScopedServiceRoute route(Service());
  SetCompletionHook(StampHook, nullptr);
  AsyncHttpLane lane;
  std::int64_t rev = CurrentRevision();
  std::vector<double> micros;
  bool on = false;
  for (auto _ : state) {
    const std::uint64_t since = Service().lastSeq();
    std::uint64_t calls = 0;
    {
      std::lock_guard<std::mutex> lock(hookClock.mutex);
      calls = hookClock.calls;
    }
    if (StartAsyncGet(lane, kDefaultApiHost, 443, PollPath(rev), kToken, 28) == 0 || !WaitUntilHeld(since)) {
      state.SkipWithError("the poll was not held");
      break;
    }
    on = !on;
    const std::int64_t changedAt = ChangeAtTheService(on);
    std::int64_t calledAt = 0;
    {
      std::unique_lock<std::mutex> lock(hookClock.mutex);
      hookClock.called.wait(lock, [calls] { return hookClock.calls != calls; });
      calledAt = hookClock.lastNs;
    }
    std::vector<AsyncCompletion> done;
    TakeCompletions(lane, done);
    if (done.size() != 1 || done[0].ok != 1) {
      state.SkipWithError("the poll failed");
      break;
    }
    rev = nlohmann::json::parse(done[0].body).at("rev").get<std::int64_t>();
    const double seconds = static_cast<double>(calledAt - changedAt) / 1e9;
    state.SetIterationTime(seconds);
    micros.push_back(seconds * 1e6);
  }
  ShutdownAsyncLane(lane);
  SetCompletionHook(nullptr, nullptr);
  if (!micros.empty()) Report(state, micros);
}
BENCHMARK(BM_LaneChangeToCompletionHook)->UseManualTime()->Iterations(kChanges)->Repetitions(3)->Unit(benchmark::kMicrosecond);

size_t Collect(char* data, size_t size, size_t count, void* user) {
  static_cast<std::string*>(user)->append(data, size * count);
  return size * count;
}

// A bare easy handle on a thread of its own, blocked in curl_easy_perform
// on a kept connection: the library's floor for the same path.
void BM_BareCurlChangeToReturn(benchmark::State& state) {
  const std::string ca = Service().caFile();
  curl_slist* connectTo = curl_slist_append(nullptr, ("::" + Service().connectTo()).c_str());
  curl_slist* headers = curl_slist_append(nullptr, "Authorization: Bearer T1");
  CURL* curl = curl_easy_init();
  std::string body;
  curl_easy_setopt(curl, CURLOPT_CAINFO, ca.c_str());
  curl_easy_setopt(curl, CURLOPT_CONNECT_TO, connectTo);
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
  curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "gzip, deflate");
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Collect);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
  std::int64_t rev = CurrentRevision();
  std::vector<double> micros;
  bool on = false;
  for (auto _ : state) {
    const std::string url = std::string("https://") + kDefaultApiHost + PollPath(rev);
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    body.clear();
    const std::uint64_t since = Service().lastSeq();
    auto returned = std::async(std::launch::async, [curl] {
      const CURLcode code = curl_easy_perform(curl);
      return code == CURLE_OK ? NowNs() : std::int64_t{0};
    });
    if (!WaitUntilHeld(since)) {
      state.SkipWithError("the poll was not held");
      returned.get();
      break;
    }
    on = !on;
    const std::int64_t changedAt = ChangeAtTheService(on);
    const std::int64_t returnedAt = returned.get();
    if (returnedAt == 0) {
      state.SkipWithError("the poll failed");
      break;
    }
    rev = nlohmann::json::parse(body).at("rev").get<std::int64_t>();
    const double seconds = static_cast<double>(returnedAt - changedAt) / 1e9;
    state.SetIterationTime(seconds);
    micros.push_back(seconds * 1e6);
  }
  curl_easy_cleanup(curl);
  curl_slist_free_all(headers);
  curl_slist_free_all(connectTo);
  if (!micros.empty()) Report(state, micros);
}
BENCHMARK(BM_BareCurlChangeToReturn)->UseManualTime()->Iterations(kChanges)->Repetitions(3)->Unit(benchmark::kMicrosecond);

}  // namespace
