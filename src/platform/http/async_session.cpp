#include "platform/http/async_session.h"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "platform/http/async_request.h"
#include "platform/http/connection_pool.h"
#include "platform/http/http_abort.h"
#include "platform/http/http_diagnostics.h"
#include "platform/http/trust_store.h"
#include "platform/sys/catch_all.h"
#include "platform/sys/system.h"

namespace {

// The longest single wait of the engine. It waits only as long as libcurl's
// timers and the time-out watch of each transfer allow; a new request, a
// cancel, the stop and the abort switch wake it at once.
constexpr std::int64_t kEngineLongestWaitMs = 3'600'000;
// How long after its watch's deadline a transfer libcurl still runs is ended
// by the engine itself: libcurl runs the watch whenever the engine runs it,
// but not in every state of every version.
constexpr std::int64_t kOverdueNs = 1'000'000'000;
// The engine's pause after a turn that threw, which may throw again.
constexpr int kEnginePauseAfterErrorMs = 100;

std::atomic<std::uint64_t> emptyEngineWakes{0};

}  // namespace

struct AsyncSession {
  struct Command {
    bool close = false;  // false: add the request
    std::shared_ptr<AsyncRequest> request;
  };

  CURLM* multi = nullptr;
  std::thread engine;

  std::mutex commandMutex;
  std::vector<Command> commands;  // guarded by commandMutex
  bool stop = false;              // guarded by commandMutex

  // Engine thread only: every request whose handle is in the multi handle.
  std::map<CURL*, std::shared_ptr<AsyncRequest>> running;

  // The trust stores borrowed for the session's connections, by extra CA
  // file; given back when the session is freed, after its connections.
  struct Trust {
    std::unique_ptr<TrustLease> lease;
    X509_STORE* store = nullptr;
  };
  std::mutex trustMutex;
  std::map<std::string, Trust> trust;  // guarded by trustMutex
  // Per destination, the connections finished exchanges left open that no
  // request has been given since.
  std::map<std::string, int> keptConnections;
};

namespace {

std::mutex asyncSessionMutex;
AsyncSession* asyncHttpSession = nullptr;  // guarded by asyncSessionMutex
int asyncSessionReferences = 0;            // guarded by asyncSessionMutex
std::uint64_t asyncSessionsOpened = 0;     // guarded by asyncSessionMutex

// Engine thread: takes the request's handle out of the multi handle, frees
// it and tells the lane.
void CloseHandle(AsyncSession& s, const std::shared_ptr<AsyncRequest>& request) {
  if (request->handleClosed) return;
  if (request->inMulti) {
    curl_multi_remove_handle(s.multi, request->handle);
    request->inMulti = false;
    s.running.erase(request->handle);
  }
  if (request->handle) curl_easy_cleanup(request->handle);
  request->handle = nullptr;
  request->handleClosed = true;
  OnAsyncHttpStatus(request, AsyncEvent::kHandleClosing, CURLE_OK);
}

void EndAborted(AsyncSession& s, const std::shared_ptr<AsyncRequest>& request) {
  OnAsyncHttpStatus(request, AsyncEvent::kAborted, CURLE_ABORTED_BY_CALLBACK);
  CloseHandle(s, request);
}

// Engine thread: ends every running request as cancelled.
void EndAllRunning(AsyncSession& s) {
  std::vector<std::shared_ptr<AsyncRequest>> all;
  for (const auto& [handle, request] : s.running) all.push_back(request);
  for (const auto& request : all) EndAborted(s, request);
}

// A request that will find a connection another exchange left open needs no
// connect time-out from libcurl, whose timer would still wake the engine at
// the connect limit, in the middle of a long poll. Should the connection be
// gone after all, the watch holds the connect limit of the new one.
void UseKeptConnection(AsyncSession& s, AsyncRequest& request) {
  const auto kept = s.keptConnections.find(request.destination);
  if (kept == s.keptConnections.end() || kept->second <= 0) return;
  --kept->second;
  curl_easy_setopt(request.handle, CURLOPT_CONNECTTIMEOUT_MS, 0L);
}

// After a whole exchange the connection stays open unless the reply said
// it closes.
bool LeavesConnectionOpen(CURLcode result, const Transfer& t) {
  if (result != CURLE_OK || !t.headers.complete()) return false;
  const std::optional<std::string> connection = t.headers.Find("Connection");
  if (!connection) return true;
  std::string value = *connection;
  std::transform(value.begin(), value.end(), value.begin(), [](unsigned char c) { return std::tolower(c); });
  return value.find("close") == std::string::npos;
}

void RunCommand(AsyncSession& s, const AsyncSession::Command& command) {
  const std::shared_ptr<AsyncRequest>& request = command.request;
  if (command.close) {
    CloseHandle(s, request);
  } else if (request->handleClosed) {
    // Closed before it was ever added.
  } else if (HttpTransfersAborted()) {
    EndAborted(s, request);
  } else {
    UseKeptConnection(s, *request);
    if (curl_multi_add_handle(s.multi, request->handle) != CURLM_OK) {
      // The request could not be sent.
      OnAsyncHttpStatus(request, AsyncEvent::kTransferDone, CURLE_FAILED_INIT);
      CloseHandle(s, request);
      return;
    }
    request->inMulti = true;
    s.running[request->handle] = request;
  }
}

// A command that threw: its request, unless the engine runs it, ends now as
// not sent, so its lane does not wait for it (a completion already queued
// stays the one).
void EndCommandThatThrew(AsyncSession& s, const AsyncSession::Command& command) {
  const std::shared_ptr<AsyncRequest>& request = command.request;
  if (command.close || request->handleClosed) return;
  if (request->inMulti && s.running.count(request->handle)) return;
  OnAsyncHttpStatus(request, AsyncEvent::kTransferDone, CURLE_FAILED_INIT);
  CloseHandle(s, request);
}

// Runs each command once, and only once: one that throws costs only itself,
// the others still run in this turn, and none is run again in a later one
// (an add run twice would end its own transfer).
void RunCommands(AsyncSession& s, std::vector<AsyncSession::Command>& commands) {
  const auto report = [](const std::string& what) { ReportHttpDiagnostic("HTTPS lanes: internal error: " + what); };
  std::vector<AsyncSession::Command> taken;
  taken.swap(commands);
  for (const AsyncSession::Command& command : taken) {
    if (!CatchAll([&] { RunCommand(s, command); }, report)) {
      CatchAll([&] { EndCommandThatThrew(s, command); }, report);
    }
  }
}

void RunFinished(AsyncSession& s) {
  int left = 0;
  while (CURLMsg* message = curl_multi_info_read(s.multi, &left)) {
    if (message->msg != CURLMSG_DONE) continue;
    auto it = s.running.find(message->easy_handle);
    if (it == s.running.end()) continue;
    const std::shared_ptr<AsyncRequest> request = it->second;
    // The switch may have ended it from inside libcurl: a cancellation all
    // the same, not a failure of the request.
    if (HttpTransfersAborted()) {
      EndAborted(s, request);
      continue;
    }
    const CURLcode result = message->data.result;
    if (LeavesConnectionOpen(result, request->transfer)) ++s.keptConnections[request->destination];
    OnAsyncHttpStatus(request, AsyncEvent::kTransferDone, result);
    CloseHandle(s, request);
  }
}

// Ends, as timed out, every transfer whose watch libcurl has not run since
// its deadline passed kOverdueNs ago.
void EndOverdue(AsyncSession& s) {
  const std::int64_t now = RealSteadyNanoseconds();
  std::vector<std::shared_ptr<AsyncRequest>> overdue;
  for (const auto& [handle, request] : s.running) {
    if (now - TransferWatchDeadline(request->transfer) > kOverdueNs) overdue.push_back(request);
  }
  for (const auto& request : overdue) {
    request->transfer.timedOut = true;
    OnAsyncHttpStatus(request, AsyncEvent::kTransferDone, CURLE_OPERATION_TIMEDOUT);
    CloseHandle(s, request);
  }
}

// How long the engine may wait for its sockets: until libcurl's next timer
// or the first moment a transfer's time-out watch could end it (libcurl
// calls the watch when the engine runs it), whichever comes first; for a
// watch already past its deadline, until the engine ends it (EndOverdue).
int EngineWaitMs(AsyncSession& s) {
  long curlMs = -1;
  curl_multi_timeout(s.multi, &curlMs);
  std::int64_t waitMs = curlMs < 0 ? kEngineLongestWaitMs : std::min<std::int64_t>(curlMs, kEngineLongestWaitMs);
  if (!s.running.empty()) {
    const std::int64_t now = RealSteadyNanoseconds();
    for (const auto& [handle, request] : s.running) {
      std::int64_t untilWatch = TransferWatchDeadline(request->transfer) - now;
      if (untilWatch <= 0) untilWatch += kOverdueNs;
      // Rounded up, so the watch finds its limit passed when it runs.
      waitMs = std::min(waitMs, untilWatch <= 0 ? 0 : (untilWatch + 999'999) / 1'000'000 + 1);
    }
  }
  return static_cast<int>(waitMs);
}

void RunEngine(AsyncSession* session) {
  AsyncSession& s = *session;
  NameCurrentThread("vrn-lanes");
  // Registered before the switch is first read, so an abort is never missed.
  AbortWakeup wakeup(s.multi);
  std::vector<AsyncSession::Command> commands;
  for (;;) {
    bool stop = false;
    {
      std::lock_guard<std::mutex> lock(s.commandMutex);
      commands.swap(s.commands);
      stop = s.stop;
    }
    int waitMs = 0;
    bool busy = false;
    const bool turned = CatchAll(
        [&] {
          RunCommands(s, commands);
          if (stop || HttpTransfersAborted()) EndAllRunning(s);
          if (stop) return;

          int stillRunning = 0;
          curl_multi_perform(s.multi, &stillRunning);
          RunFinished(s);
          EndOverdue(s);
          waitMs = EngineWaitMs(s);
          busy = !s.running.empty();
        },
        [](const std::string& what) { ReportHttpDiagnostic("HTTPS lanes: internal error: " + what); });
    if (stop) break;
    // What threw may throw again: the next turn comes after a pause.
    if (!turned) waitMs = kEnginePauseAfterErrorMs;
    int events = 0;
    curl_multi_poll(s.multi, nullptr, 0, waitMs, &events);
    if (busy && waitMs > 0 && events == 0) ++emptyEngineWakes;
  }
}

void Post(AsyncSession* session, AsyncSession::Command command) {
  {
    std::lock_guard<std::mutex> lock(session->commandMutex);
    session->commands.push_back(std::move(command));
  }
  curl_multi_wakeup(session->multi);
}

// Stops the engine, waits for it and frees everything. Not on the engine thread.
void CloseSession(AsyncSession* session) {
  {
    std::lock_guard<std::mutex> lock(session->commandMutex);
    session->stop = true;
  }
  curl_multi_wakeup(session->multi);
  session->engine.join();
  curl_multi_cleanup(session->multi);
  delete session;
}

}  // namespace

AsyncSession* OpenAsyncSession() {
  if (!EnsureHttpLibrary()) return nullptr;
  auto* session = new AsyncSession;
  session->multi = curl_multi_init();
  if (!session->multi) {
    delete session;
    return nullptr;
  }
  try {
    session->engine = std::thread(RunEngine, session);
  } catch (const std::system_error&) {
    curl_multi_cleanup(session->multi);
    delete session;
    return nullptr;
  }
  return session;
}

AsyncSession* AcquireAsyncSession() {
  std::lock_guard<std::mutex> lock(asyncSessionMutex);
  if (!asyncHttpSession) {
    asyncHttpSession = OpenAsyncSession();
    if (!asyncHttpSession) return nullptr;
    ++asyncSessionsOpened;
    asyncSessionReferences = 0;
  }
  ++asyncSessionReferences;
  return asyncHttpSession;
}

void ReleaseAsyncSession(AsyncSession* session) {
  if (!session) return;
  AsyncSession* closing = nullptr;
  {
    std::lock_guard<std::mutex> lock(asyncSessionMutex);
    if (session != asyncHttpSession) return;
    if (--asyncSessionReferences > 0) return;
    closing = asyncHttpSession;
    asyncHttpSession = nullptr;
  }
  // The engine is joined outside the mutex, so a lane starting meanwhile
  // opens a new session rather than waiting for this one to go.
  CloseSession(closing);
}

void SubmitAsyncRequest(AsyncSession* session, std::shared_ptr<AsyncRequest> request) {
  Post(session, AsyncSession::Command{false, std::move(request)});
}

void CloseAsyncRequest(AsyncSession* session, std::shared_ptr<AsyncRequest> request) {
  Post(session, AsyncSession::Command{true, std::move(request)});
}

X509_STORE* SessionTrustStore(AsyncSession* session, const std::string& caFile, TrustMiss* miss) {
  if (miss) *miss = TrustMiss::kNone;
  {
    std::lock_guard<std::mutex> lock(session->trustMutex);
    if (auto it = session->trust.find(caFile); it != session->trust.end()) return it->second.store;
  }
  // Borrowed without the lock: the engine's handshakes with a store already
  // borrowed do not wait for this one's parse.
  auto lease = std::make_unique<TrustLease>();
  lease->SetCaFile(caFile);
  X509_STORE* store = lease->Store();
  if (!store) {
    if (miss) *miss = lease->Miss();
    return nullptr;
  }
  std::lock_guard<std::mutex> lock(session->trustMutex);
  // Another thread's borrowed meanwhile: that one serves, this one goes back.
  return session->trust.try_emplace(caFile, AsyncSession::Trust{std::move(lease), store}).first->second.store;
}

int AsyncSessionReferencesForTest() {
  std::lock_guard<std::mutex> lock(asyncSessionMutex);
  return asyncHttpSession ? asyncSessionReferences : 0;
}

std::uint64_t AsyncEngineEmptyWakesForTest() { return emptyEngineWakes.load(); }

std::uint64_t AsyncSessionsOpenedForTest() {
  std::lock_guard<std::mutex> lock(asyncSessionMutex);
  return asyncSessionsOpened;
}
