// The worker's first steps end to end: the real plug-in object with its real
// threads and HTTPS client against the real local service (the fixture of the
// light commands), plus a record of the pages the plug-in opens in the
// browser. The clock starts far enough ahead that every periodic step is due
// at the first pass, whatever an earlier test in the same process did.
#pragma once

#include <sys/stat.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "e2e_lights/lights_fixture.h"
#include "platform/sys/system.h"
#include "service/worker.h"
#include "service/worker_wake.h"

// The browser opens of the platform layer (from any thread).
class BrowserRecord : public PlatformRecorder {
 public:
  BrowserRecord() { InstallPlatformRecorder(this); }
  ~BrowserRecord() override { InstallPlatformRecorder(nullptr); }
  void SoundPlayed(const void*, std::size_t, unsigned) override {}
  void BrowserOpened(const std::string& url) override {
    std::lock_guard<std::mutex> lock(mutex_);
    urls_.push_back(url);
  }
  std::vector<std::string> Urls() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return urls_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> urls_;
};

class ServiceStepsEndToEnd : public LightsEndToEnd {
 protected:
  static constexpr std::int64_t kMinute = 60 * kSecond;

  ServiceStepsEndToEnd() { AdvanceClockForTest(11 * kMinute); }

  // Starts the plug-in with `token` ("" : an empty plug-in folder but for
  // the log switch) and waits for the first pass's roster read, the pass's
  // last step before the airports. The chat is empty then.
  void StartAndWaitForFirstPass(const std::string& token) {
    Start({.token = token});
    ASSERT_TRUE(WaitForRequests("GET", "/api/varnoke-active", 1, 0)) << "no first pass";
  }

  // Waits until the service logged at least `count` requests to `path` after
  // sequence number `since`: on arrival, before its handler ran. What the
  // handler changes is there once answered (service_.WaitForRequests(..., 200)).
  bool WaitForRequests(const std::string& method, const std::string& path, std::size_t count,
                       std::uint64_t since) const {
    return WaitFor([&] { return service_.RequestsTo(method, path, since).size() >= count; });
  }

  std::size_t Count(const std::string& method, const std::string& path, std::uint64_t since = 0) const {
    return service_.RequestsTo(method, path, since).size();
  }

  // Moves the clock on by `seconds` (at least 15), then 15 s more, and waits
  // for a whole pass that began after the first move. The roster read, due
  // every 15 s, ends a pass's first steps: the pass that reads it after the
  // first move may have gone through its earlier steps before it, the pass
  // that reads it after the second move has not.
  void AdvanceAndWaitForWholePass(std::int64_t seconds) {
    for (const std::int64_t step : {seconds, std::int64_t{15}}) {
      const std::uint64_t since = service_.lastSeq();
      AdvanceClockForTest(step * kSecond);
      ASSERT_TRUE(WaitForRequests("GET", "/api/varnoke-active", 1, since)) << "no pass after the clock moved";
    }
  }

  // Lets the clock run as it would for a quiet worker: moves it to the pass
  // the sleeping worker planned and waits until that pass has ended. Returns
  // the time planned.
  static std::int64_t RunToNextPlannedPass() {
    std::uint64_t sleeps = 0;
    std::int64_t at = 0;
    // The plan of the sleep counted, not of a pass that began meanwhile.
    EXPECT_TRUE(WaitFor([&] {
      sleeps = ServiceSleepsBegunForTest();
      at = NextPassAtForTest();
      return at != 0 && ServiceSleepsBegunForTest() == sleeps;
    })) << "the worker planned no pass";
    MoveClockTo(at);
    EXPECT_TRUE(WaitFor([&] { return ServiceSleepsBegunForTest() > sleeps; })) << "no pass at the time planned";
    return at;
  }

  std::string ReadPluginFile(const std::string& name) const { return ReadFileOrEmpty(log_.folder().File(name)); }

  // The whole product log and chat, for texts that must never be in them.
  std::string LogAndChat() const {
    std::string all = ReadPluginFile("varnoke.log");
    for (const FakeChatLine& line : host_.chat) all += line.text + "\n";
    return all;
  }

  int CountChat(const std::string& text) const {
    const std::vector<std::string> chat = Chat();
    return static_cast<int>(std::count(chat.begin(), chat.end(), text));
  }

  BrowserRecord browser_;
};
