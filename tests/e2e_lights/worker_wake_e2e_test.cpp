// The service worker's sleep between passes: one wait that keeps the pass's
// cadence (six slices) against a deadline of the one clock, cut short only to
// send light work at once, and ended at once by unloading. The slice is made
// an hour long here, so whatever arrives while a test waits was sent by a
// wake-up, not by a deadline that passed.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <poll.h>
#include <sched.h>

#include "lights_fixture.h"
#include "platform/http/http_request.h"
#include "platform/http/https_client.h"
#include "platform/sys/probe.h"
#include "service/worker.h"
#include "service/worker_wake.h"

namespace {

using nlohmann::json;

constexpr std::int64_t kHour = 3600LL * 1'000'000'000;

// SleepBetweenPasses on a thread of its own with a flush that counts.
class SleepBetweenPassesTest : public ::testing::Test {
 protected:
  SleepBetweenPassesTest() {
    ResetSharedState();
    ResetPassWakeForTest();
    serviceStop.store(false);
  }
  ~SleepBetweenPassesTest() override {
    serviceStop.store(true);
    WakeServiceWorker();
    if (thread_.joinable()) thread_.join();
    serviceStop.store(false);
    ResetPassWakeForTest();
  }

  // `duringFlush` runs inside every flush, as work queued meanwhile.
  void Start(std::function<void(int)> duringFlush = {}) {
    StartUntil(0, 0, std::move(duringFlush));
  }
  // The same with SleepUntilNextPass(`cadence`, `deadline`) (0: the sleep of
  // an hour-long slice).
  void StartUntil(std::int64_t cadence, std::int64_t deadline, std::function<void(int)> duringFlush = {}) {
    thread_ = std::thread([this, cadence, deadline, duringFlush] {
      auto flush = [this, duringFlush] {
        const int n = ++flushes_;
        if (duringFlush) duringFlush(n);
        std::lock_guard<std::mutex> lock(mutex_);
        changed_.notify_all();
      };
      if (deadline == 0) {
        SleepBetweenPasses(kHour, flush);
      } else {
        SleepUntilNextPass(cadence, deadline, flush);
      }
      std::lock_guard<std::mutex> lock(mutex_);
      returned_ = true;
      changed_.notify_all();
    });
  }

  // Waits (bounded, so a fault fails instead of hanging) until `done`.
  bool WaitUntil(const std::function<bool()>& done) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(10), done);
  }
  bool WaitForFlushes(int n) {
    return WaitUntil([&] { return flushes_.load() >= n; });
  }
  bool WaitForReturn() {
    return WaitUntil([&] { return returned_; });
  }
  bool Returned() {
    std::lock_guard<std::mutex> lock(mutex_);
    return returned_;
  }

  std::atomic<int> flushes_{0};
  std::mutex mutex_;
  std::condition_variable changed_;
  bool returned_ = false;
  std::thread thread_;
};

TEST_F(SleepBetweenPassesTest, EachWakeUpFlushesAtOnceAndTheSleepStillRunsToItsDeadline) {
  // The tenth wake-up's flush moves the clock past the deadline and wakes
  // the sleep once more. Done from the sleeping thread itself, the
  // order is fixed: from the test's thread, the sleep could see the moved
  // clock and run out its slices before that last wake-up arrived.
  Start([](int n) {
    if (n == 11) {
      AdvanceClockForTest(6 * kHour);
      WakeServiceWorker();
    }
  });
  ASSERT_TRUE(WaitForFlushes(1)) << "no flush when the sleep began";
  // Nine wake-ups: nine flushes, and the sleep goes on (wake-ups are not
  // slices).
  for (int i = 1; i <= 9; ++i) {
    WakeServiceWorker();
    ASSERT_TRUE(WaitForFlushes(1 + i)) << "wake-up " << i << " sent nothing";
  }
  EXPECT_FALSE(Returned());
  EXPECT_EQ(flushes_.load(), 10);

  // The tenth, then past the deadline: the last wake-up's flush, then the
  // look at the sleep's end.
  WakeServiceWorker();
  ASSERT_TRUE(WaitForReturn());
  EXPECT_EQ(flushes_.load(), 11 + 1 + 1);
}

TEST_F(SleepBetweenPassesTest, WorkQueuedWhileAFlushRunsIsNotLeftForTheDeadline) {
  // The first flush sees an empty outbox; work queued right after it must
  // still wake the wait.
  Start([](int n) {
    if (n == 1) WakeServiceWorker();
  });
  ASSERT_TRUE(WaitForFlushes(2));
  EXPECT_FALSE(Returned());
}

TEST_F(SleepBetweenPassesTest, StoppingEndsTheSleepAtOnceWithoutAnotherFlush) {
  Start();
  ASSERT_TRUE(WaitForFlushes(1));
  serviceStop.store(true);
  WakeServiceWorker();
  ASSERT_TRUE(WaitForReturn()) << "the stop did not end the hour-long slice";
  EXPECT_EQ(flushes_.load(), 1);
}

TEST_F(SleepBetweenPassesTest, AStopSetBeforeTheSleepSendsNothing) {
  serviceStop.store(true);
  Start();
  ASSERT_TRUE(WaitForReturn());
  EXPECT_EQ(flushes_.load(), 0);
}

// Work for a pass, found by the host timer's look, ends a long sleep at the
// pass's cadence; light work alone does not.
TEST_F(SleepBetweenPassesTest, WorkForAPassEndsTheSleepAtTheCadence) {
  struct Case {
    const char* name;
    void (*queue)();
  } cases[] = {
      {"a claim request", [] {
         std::lock_guard<std::mutex> lock(stateMutex);
         claimOutbox.push_back({"claim", "EDDF", "07C/25C", "bar", true, 1});
       }},
      {"a release of all claims", [] { releaseAllRequest.store(2); }},
      {"the airports changed", [] { airportsChanged.store(true); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::int64_t now = SteadyNanoseconds();
    StartUntil(now, now + kHour);
    ASSERT_TRUE(WaitForFlushes(1));
    WakeWorkerForDueWork();  // nothing waits: the sleep goes on
    WakeServiceWorker();     // light work: flushed, the sleep goes on
    ASSERT_TRUE(WaitForFlushes(2));
    EXPECT_FALSE(Returned());
    c.queue();
    WakeWorkerForDueWork();
    ASSERT_TRUE(WaitForReturn()) << "the pass waited for the long deadline";
    thread_.join();
    ResetSharedState();
    ResetPassWakeForTest();
    releaseAllRequest.store(0);
    airportsChanged.store(false);
    flushes_.store(0);
    returned_ = false;
  }
}

// A pass asked for while the previous pass ran still waits for the cadence.
TEST_F(SleepBetweenPassesTest, APassAskedForBeforeTheSleepComesAtTheCadence) {
  airportsChanged.store(true);
  WakeWorkerForDueWork();
  airportsChanged.store(false);
  const std::int64_t now = SteadyNanoseconds();
  StartUntil(now + kHour, now + 2 * kHour);
  ASSERT_TRUE(WaitForFlushes(1));
  EXPECT_FALSE(Returned());
  AdvanceClockForTest(kHour);
  WakeServiceWorker();
  ASSERT_TRUE(WaitForReturn()) << "the pass waited for the later deadline";
}

// The threads that began a request (handed it to libcurl) while an object
// of this class lives. One at a time.
class RequestThreads {
 public:
  RequestThreads() { SetLatencyProbeHook(&Note); }
  ~RequestThreads() {
    SetLatencyProbeHook(nullptr);
    std::lock_guard<std::mutex> lock(mutex_);
    threads_.clear();
  }
  RequestThreads(const RequestThreads&) = delete;
  RequestThreads& operator=(const RequestThreads&) = delete;

  std::vector<std::thread::id> threads() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return threads_;
  }

 private:
  static void Note(LatencyProbe probe) {
    if (probe != LatencyProbe::kRequestToLibcurl) return;
    std::lock_guard<std::mutex> lock(mutex_);
    threads_.push_back(std::this_thread::get_id());
  }

  inline static std::mutex mutex_;
  inline static std::vector<std::thread::id> threads_;  // guarded by mutex_
};

// The real plug-in against the local service; once its airport is loaded,
// its worker sleeps in hour-long slices.
class WorkerWakeEndToEnd : public LightsEndToEnd {
 protected:
  void StartThenSleepLong() {
    Start();
    SleepInSlicesOf(kHour);
  }

  std::vector<std::string> PostsSince(std::uint64_t since) const {
    std::vector<std::string> posts;
    for (const json& request : service_.requests(since)) {
      if (request["method"] == "POST") posts.push_back(request["path"].get<std::string>() + " " +
                                                       request["body"].get<std::string>());
    }
    return posts;
  }
};

TEST_F(WorkerWakeEndToEnd, ASwitchLeavesAtOnceWhileTheWorkerSleeps) {
  StartThenSleepLong();
  SwitchBar("B1");
  ASSERT_TRUE(WaitFor([&] { return !StatusPosts().empty(); })) << "the switch waited for the slice";
  EXPECT_EQ(StatusPosts()[0]["body"], R"({"id":"B1","on":false})");
  ASSERT_TRUE(WaitForLog("status POST EDDF/B1 -> OFF ok (http 200)"));
  SwitchBar("B1");
  ASSERT_TRUE(WaitFor([&] { return StatusPosts().size() == 2; }));
  EXPECT_EQ(StatusPosts()[1]["body"], R"({"id":"B1","on":true})");
}

// With no connection to the service kept open (the service closed it, as
// its keep-alive time does), connecting is not the host thread's to wait
// for: the light lane sends the click's command, and the click's own thread
// begins no request.
TEST_F(WorkerWakeEndToEnd, AClickAfterTheServiceDroppedTheConnectionIsSentByTheLane) {
  StartThenSleepLong();
  // Returns once the plug-in's side of each connection has the close.
  service_.dropConnections();
  const RequestThreads requests;
  SwitchBar("B1");
  ASSERT_TRUE(WaitForLog("status POST EDDF/B1 -> OFF ok (http 200)"));
  const std::vector<std::thread::id> threads = requests.threads();
  EXPECT_FALSE(threads.empty());
  EXPECT_EQ(std::count(threads.begin(), threads.end(), std::this_thread::get_id()), 0)
      << "the click's thread began the request";
  ASSERT_EQ(StatusPosts().size(), 1u);
  EXPECT_EQ(StatusPosts()[0]["body"], R"({"id":"B1","on":false})");
}

// The click's start of its request, held on the click's thread once the
// request is out until the answer is in the socket: libcurl then reads the
// whole answer within the start, as it does on a loaded machine (where the
// start can read it whole by itself), and nothing moves on the connection
// afterwards. One at a time.
class AnswerReadWithTheClick {
 public:
  AnswerReadWithTheClick() {
    clickThread_ = std::this_thread::get_id();
    held_.store(false);
    SetAttemptBegunHookForTest(&Hold);
  }
  ~AnswerReadWithTheClick() { SetAttemptBegunHookForTest(nullptr); }
  AnswerReadWithTheClick(const AnswerReadWithTheClick&) = delete;
  AnswerReadWithTheClick& operator=(const AnswerReadWithTheClick&) = delete;

  // The click's start read the whole answer.
  bool held() const { return held_.load(); }

 private:
  static void Hold(int socket) {
    if (std::this_thread::get_id() != clickThread_) return;
    if (socket < 0) {
      held_.store(true);
      return;
    }
    // The service sends an answer's head and body in one segment.
    pollfd answer{socket, POLLIN, 0};
    if (poll(&answer, 1, 60'000) != 1) return;
    held_.store(true);
  }

  // Written before the hook is installed, read by it.
  inline static std::thread::id clickThread_;
  inline static std::atomic<bool> held_{false};
};

// The click's command whose answer the click's own thread already read whole
// is booked at once: the hand-over itself brings the light lane to it. Here
// nothing else can: the lane has no kept work due, and nothing watches the
// click's connection, quiet until the service closes it when idle.
TEST_F(WorkerWakeEndToEnd, AClickWhoseAnswerCameInWithItsOwnWriteIsBookedAtOnce) {
  StartThenSleepLong();
  // A connection kept open a moment ago, for the click to send on: the
  // service closes one left idle for long.
  std::string version;
  ASSERT_TRUE(HttpGet(apiHost, 443, "/api/version?platform=revadirid", version, ""));
  {
    const AnswerReadWithTheClick hold;
    SwitchBar("B1");
    ASSERT_TRUE(hold.held()) << "the click's thread did not send the command, or no answer came";
  }
  ASSERT_TRUE(WaitForLog("status POST EDDF/B1 -> OFF ok (http 200)")) << "the handed-over command was never booked";
  EXPECT_TRUE(WaitFor([] { return Confirmed("B1", false); }));
  ASSERT_EQ(StatusPosts().size(), 1u);
  EXPECT_EQ(StatusPosts()[0]["body"], R"({"id":"B1","on":false})");
}

// A click wakes the light lane from the host's thread, for the answer of the
// command the click sent or to send it: the lane waits for a free CPU or the
// end of the host thread's time slice rather than taking the CPU from it, so
// the host's thread never queues behind other work for a slice inside a
// click on a loaded machine. The host's own thread is left as it was.
TEST_F(WorkerWakeEndToEnd, TheLightLaneDoesNotTakeTheCpuFromTheThreadThatWakesIt) {
  Start();
  std::vector<int> lanes;
  for (const std::filesystem::directory_entry& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    std::string name;
    std::getline(comm, name);
    if (name == "vrn-light") lanes.push_back(std::stoi(task.path().filename().string()));
  }
  ASSERT_EQ(lanes.size(), 1u);
  EXPECT_EQ(sched_getscheduler(lanes[0]), SCHED_BATCH);
  EXPECT_EQ(sched_getscheduler(0), SCHED_OTHER);
}

// A read of the worker that the service sits on (a slow roster read) holds no
// switch back: the command reaches the service while the read still waits.
TEST_F(WorkerWakeEndToEnd, ASwitchLeavesWhileTheServiceSitsOnAReadOfTheWorker) {
  Start();
  // The worker waits for the read longer than the test waits for the switch.
  SetHttpTimeoutsForTest(kBusyMachineHttpTimeoutMs, kBusyMachineHttpTimeoutMs, 110000);
  service_.addFault({{"method", "GET"}, {"path", "/api/varnoke-active"}, {"count", 1}, {"delayMs", 120000}});
  const std::uint64_t since = service_.lastSeq();
  // The roster read is due again 15 s after the last one.
  AdvanceClockForTest(16 * kSecond);
  ASSERT_TRUE(service_.WaitForRequests("/api/varnoke-active", 1, since, 0)) << "no roster read held";
  SwitchBar("B1");
  ASSERT_TRUE(WaitFor([&] { return !StatusPosts().empty(); })) << "the switch waited for the read";
  ASSERT_TRUE(WaitForLog("status POST EDDF/B1 -> OFF ok (http 200)"));
  service_.releaseDelays();
}

// Everything queued together leaves in one flush, in the flush's order:
// light-status documents, lead-off switches, light commands, each in queue
// order.
TEST_F(WorkerWakeEndToEnd, OneFlushSendsStatusDocumentsThenLeadOffSwitchesThenCommandsInQueueOrder) {
  StartThenSleepLong();
  const std::uint64_t since = service_.lastSeq();
  Locked([] {
    SwitchBarGroup(HeldBar("B1"), false);
    leadOffInhibitOutbox.push_back({"EDDF", R"({"ids":["LO1"],"on":true})"});
    QueueLightStatusPost("EDDF", R"({"REL-R1":true})");
    SwitchBarGroup(HeldBar("B2"), false);
    QueueLightStatusPost("EDDF", R"({"REL-R1":false})");
    return 0;
  });
  ASSERT_TRUE(WaitFor([&] { return PostsSince(since).size() >= 5; }));
  EXPECT_EQ(PostsSince(since), (std::vector<std::string>{
                                   R"(/api/status/EDDF {"REL-R1":true})",
                                   R"(/api/status/EDDF {"REL-R1":false})",
                                   R"(/api/lead/EDDF/inhibit {"ids":["LO1"],"on":true})",
                                   R"(/api/status/EDDF {"id":"B1","on":false})",
                                   R"(/api/status/EDDF {"id":"B2","on":false})",
                               }));
}

TEST_F(WorkerWakeEndToEnd, UnloadingWithTheWorkerIdleDoesNotWaitForTheSlice) {
  StartThenSleepLong();
  // The worker sleeps in an hour-long slice; only the wake-up of the unload
  // can end it before the test's time-out.
  const std::int64_t before = SteadyNanoseconds();
  StopPlugin();
  const std::int64_t took = SteadyNanoseconds() - before;
  EXPECT_LT(took, kHour);
  // Reported, not asserted: a loaded machine may take longer.
  RecordProperty("unloadMicroseconds", std::to_string(took / 1000));
  std::printf("unloading took %.3f ms\n", static_cast<double>(took) / 1e6);
}

// With every periodic step due at once, one pass runs its steps in their
// fixed order: the early steps, the airport loop, then the claim list, the
// runway data and the heartbeat.
TEST_F(WorkerWakeEndToEnd, APassRunsItsStepsInTheirOrder) {
  StartThenSleepLong();
  const std::uint64_t since = service_.lastSeq();
  // Past the six hour-long deadlines: the sleep ends and the next pass finds
  // every period over.
  AdvanceClockForTest(7 * kHour);
  WakeServiceWorker();
  const std::vector<std::string> steps = {"GET /api/es/leadparams", "GET /api/es/config",   "GET /api/varnoke-active",
                                          "GET /api/holds/EDDF",    "GET /api/claims/mine", "GET /api/runways/EDDF",
                                          "POST /api/claims/heartbeat"};
  std::vector<std::string> seen;
  ASSERT_TRUE(WaitFor([&] {
    seen.clear();
    for (const json& request : service_.requests(since)) {
      std::string step = request["method"].get<std::string>() + " " + request["path"].get<std::string>();
      step = step.substr(0, step.find('?'));
      if (std::find(steps.begin(), steps.end(), step) != steps.end()) seen.push_back(step);
    }
    return seen.size() >= steps.size();
  })) << "the pass did not reach its heartbeat: " << ::testing::PrintToString(seen);
  EXPECT_EQ(seen, steps);
}

}  // namespace
