// A fixture for the asynchronous lanes against the local service: the route
// to it, a completion hook that counts its calls, and waits for completions
// that end as soon as the hook reports them.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/http/async_lane.h"
#include "platform/http/completion_hook.h"
#include "platform/http/http_timeouts.h"
#include "platform/http/service_address.h"
#include "support/local_service.h"

class LaneAgainstService : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { service_ = new LocalService(); }
  static void TearDownTestSuite() {
    delete service_;
    service_ = nullptr;
  }

  void SetUp() override {
    service_->clearFaults();
    service_->act({{"action", "pollHold"}, {"seconds", 30}});
    route_.emplace(*service_);
    SetCompletionHook(&CountHookCall, this);
    // A machine loaded with sanitizer builds may take seconds for a TLS
    // handshake; no test here is about the connect time-out.
    SetHttpTimeoutsForTest(kTestConnectMs, 0, 0);
  }
  void TearDown() override {
    SetHttpTimeoutsForTest(0, 0, 0);
    SetCompletionHook(nullptr, nullptr);
    route_.reset();
  }

  static constexpr int kTestConnectMs = 30000;

  // "/api/es/poll/<icao>?wait=8&ihp=1", with "&rev=" when `rev` is not negative.
  static std::string PollPath(const std::string& icao, std::int64_t rev = -1, int wait = 8) {
    std::string path = "/api/es/poll/" + icao + "?wait=" + std::to_string(wait) + "&ihp=1";
    if (rev >= 0) path += "&rev=" + std::to_string(rev);
    return path;
  }

  // The lane gives up `timeoutSeconds` after the start (0: three seconds
  // after the hold).
  static int StartPoll(AsyncHttpLane& lane, const std::string& icao, std::int64_t rev = -1, int wait = 8,
                       int timeoutSeconds = 0) {
    return StartAsyncGet(lane, kDefaultApiHost, 443, PollPath(icao, rev, wait), "T1",
                         timeoutSeconds > 0 ? timeoutSeconds : wait + 3);
  }

  static std::int64_t RevisionOf(const AsyncCompletion& c) {
    return nlohmann::json::parse(c.body).at("rev").get<std::int64_t>();
  }

  // On a fresh lane: one poll without a revision, answered at once, then one
  // with the answer's revision; returns once the service holds that one (its
  // id is 2), false when either step failed.
  bool StartHeldPoll(AsyncHttpLane& lane, const std::string& icao) {
    if (StartPoll(lane, icao) != 1) return false;
    const std::vector<AsyncCompletion> first = Await(lane, 1);
    if (first.size() != 1 || first[0].ok != 1) return false;
    const std::uint64_t since = service_->lastSeq();
    return StartPoll(lane, icao, RevisionOf(first[0])) == 2 &&
           service_->WaitForRequests("/api/es/poll/" + icao, 1, since);
  }

  std::uint64_t hookCalls() {
    std::lock_guard<std::mutex> lock(mutex_);
    return hookCalls_;
  }

  // Takes the lane's completions until there are `count` of them, waking at
  // every hook call; after `within` it returns what it has.
  std::vector<AsyncCompletion> Await(AsyncHttpLane& lane, std::size_t count,
                                     std::chrono::seconds within = std::chrono::seconds(30)) {
    std::vector<AsyncCompletion> taken;
    const auto deadline = std::chrono::steady_clock::now() + within;
    for (;;) {
      const std::uint64_t seen = hookCalls();
      TakeCompletions(lane, taken);
      if (taken.size() >= count) return taken;
      std::unique_lock<std::mutex> lock(mutex_);
      if (!hooked_.wait_until(lock, deadline, [&] { return hookCalls_ != seen; })) return taken;
    }
  }

  // Waits for any hook call after `seen` (30 s at most); false when none came.
  bool AwaitHookCallAfter(std::uint64_t seen) {
    std::unique_lock<std::mutex> lock(mutex_);
    return hooked_.wait_for(lock, std::chrono::seconds(30), [&] { return hookCalls_ != seen; });
  }

  inline static LocalService* service_ = nullptr;
  std::optional<ScopedServiceRoute> route_;

 private:
  static void CountHookCall(void* self) {
    auto* fixture = static_cast<LaneAgainstService*>(self);
    std::lock_guard<std::mutex> lock(fixture->mutex_);
    ++fixture->hookCalls_;
    fixture->hooked_.notify_all();
  }

  std::mutex mutex_;
  std::condition_variable hooked_;
  std::uint64_t hookCalls_ = 0;  // guarded by mutex_
};
