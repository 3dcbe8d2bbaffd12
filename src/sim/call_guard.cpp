#include "sim/call_guard.h"

#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "sim/real_clock.h"
#include "sim/sanitizers.h"

namespace {

std::atomic<const char*> currentCall{nullptr};
std::atomic<std::int64_t> callStartNs{0};
std::atomic<bool> reporting{false};
int eventsFd = -1;
std::int64_t runStartNs = 0;

std::mutex watchdogMutex;
std::condition_variable watchdogWake;
bool watchdogStopping = false;
std::thread watchdog;

struct DeadlySignal {
  int number;
  const char* name;
  struct sigaction previous;
};
DeadlySignal deadlySignals[] = {
    {SIGSEGV, "SIGSEGV", {}}, {SIGBUS, "SIGBUS", {}},   {SIGILL, "SIGILL", {}},
    {SIGFPE, "SIGFPE", {}},   {SIGABRT, "SIGABRT", {}},
};

// Room for the handler when the crash was a stack overflow.
alignas(16) char alternateStack[256 * 1024];

// A fixed buffer appended to without allocating: the crash handler may run
// with the heap in any state.
class LineBuffer {
 public:
  void Text(const char* text) {
    while (*text && size_ + 1 < sizeof data_) data_[size_++] = *text++;
  }
  void Unsigned(std::uint64_t value) {
    char digits[24];
    int n = 0;
    do {
      digits[n++] = static_cast<char>('0' + value % 10);
      value /= 10;
    } while (value > 0);
    while (n > 0 && size_ + 1 < sizeof data_) data_[size_++] = digits[--n];
  }
  // Seconds with three decimals, from nanoseconds.
  void Seconds(std::int64_t nanoseconds) {
    if (nanoseconds < 0) nanoseconds = 0;
    const std::uint64_t ms = static_cast<std::uint64_t>(nanoseconds / 1000000);
    Unsigned(ms / 1000);
    Text(".");
    const unsigned frac = static_cast<unsigned>(ms % 1000);
    if (frac < 100) Text("0");
    if (frac < 10) Text("0");
    Unsigned(frac);
  }
  void WriteTo(int fd) const { WriteAll(fd, data_, size_); }

 private:
  char data_[512];
  std::size_t size_ = 0;
};

// One host.jsonl line {"t":..,"event":"<event>","<key>":"<detail>","during":"<call>"}.
// Names are our own literals, so they need no JSON escaping.
void WriteFailureRecord(const char* event, const char* detailKey, const char* detail,
                        const char* during) {
  LineBuffer record;
  record.Text("{\"t\":");
  record.Seconds(MonotonicNanoseconds() - runStartNs);
  record.Text(",\"event\":\"");
  record.Text(event);
  record.Text("\",\"");
  record.Text(detailKey);
  record.Text("\":\"");
  record.Text(detail);
  record.Text("\",\"during\":\"");
  record.Text(during ? during : "");
  record.Text("\"}\n");
  record.WriteTo(eventsFd);
}

void OnDeadlySignal(int number, siginfo_t* info, void* context) {
  if (reporting.exchange(true)) {
    // Another thread is already reporting; give it time to finish.
    timespec pause{1, 0};
    ::nanosleep(&pause, nullptr);
    ::_exit(kExitPlugInFailed);
  }
  DeadlySignal* signal = nullptr;
  for (DeadlySignal& s : deadlySignals)
    if (s.number == number) signal = &s;
  const char* name = signal ? signal->name : "a deadly signal";
  const char* during = currentCall.load();

  WriteFailureRecord("crash", "signal", name, during);
  LineBuffer message;
  message.Text("revadirid-sim: the plug-in crashed (");
  message.Text(name);
  message.Text(during ? ") during " : ") outside any call from the host (on a plug-in thread?)");
  if (during) message.Text(during);
  message.Text("\n");
  message.WriteTo(STDERR_FILENO);

#ifndef VARNOKE_SIM_TSAN
  // Under AddressSanitizer its handler comes next: it prints the report with
  // the stack and exits with the status set in sanitizer_options.cpp.
  // (ThreadSanitizer's would exit with its own status, so it is left out.)
  if (signal) {
    const struct sigaction& before = signal->previous;
    if ((before.sa_flags & SA_SIGINFO) && before.sa_sigaction) {
      before.sa_sigaction(number, info, context);
    } else if (!(before.sa_flags & SA_SIGINFO) && before.sa_handler != SIG_DFL &&
               before.sa_handler != SIG_IGN) {
      before.sa_handler(number);
    }
  }
#else
  (void)info, (void)context;
#endif
  ::_exit(kExitPlugInFailed);
}

void InstallCrashHandlers() {
  stack_t current{};
  if (::sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE)) {
    stack_t ours{};
    ours.ss_sp = alternateStack;
    ours.ss_size = sizeof alternateStack;
    ::sigaltstack(&ours, nullptr);
  }
  for (DeadlySignal& signal : deadlySignals) {
    struct sigaction action{};
    action.sa_sigaction = OnDeadlySignal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal.number, &action, &signal.previous);
  }
}

void WatchCalls() {
  std::unique_lock<std::mutex> lock(watchdogMutex);
  while (!watchdogStopping) {
    watchdogWake.wait_for(lock, std::chrono::milliseconds(100));
    const char* name = currentCall.load();
    if (!name) continue;
    const std::int64_t running = MonotonicNanoseconds() - callStartNs.load();
    if (running <= static_cast<std::int64_t>(kCallLimitSeconds) * 1000000000) continue;
    if (reporting.exchange(true)) continue;  // a crash report is on its way
    static_assert(kCallLimitSeconds == 5, "the hang record names the limit");
    WriteFailureRecord("hang", "limit", "5 s", name);
    LineBuffer message;
    message.Text("revadirid-sim: the plug-in's ");
    message.Text(name);
    message.Text(" ran for more than ");
    message.Unsigned(kCallLimitSeconds);
    message.Text(" s; stopping\n");
    message.WriteTo(STDERR_FILENO);
    ::_exit(kExitPlugInFailed);
  }
}

}  // namespace

void StartCallGuards(Recorder& recorder) {
  eventsFd = recorder.EventsDescriptor();
  runStartNs = recorder.StartNanoseconds();
  InstallCrashHandlers();
  std::lock_guard<std::mutex> lock(watchdogMutex);
  watchdogStopping = false;
  watchdog = std::thread(WatchCalls);
}

void StopCallGuards() {
  {
    std::lock_guard<std::mutex> lock(watchdogMutex);
    watchdogStopping = true;
  }
  watchdogWake.notify_all();
  if (watchdog.joinable()) watchdog.join();
}

void BeginPlugInCall(const char* name) {
  // Start first: the watchdog reads the name, then the start.
  callStartNs.store(MonotonicNanoseconds());
  currentCall.store(name);
}

void EndPlugInCall() { currentCall.store(nullptr); }
