#include "platform/http/tls_refusal.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "platform/http/http_abort.h"
#include "platform/http/http_diagnostics.h"
#include "platform/sys/clock.h"

namespace {

constexpr std::int64_t kFirstWaitNs = 5'000'000'000;
constexpr std::int64_t kLongestWaitNs = 60'000'000'000;

std::mutex refusalMutex;
std::int64_t waitUntil = 0;  // guarded; SteadyNanoseconds
int refusals = 0;            // guarded; in a row
std::atomic<bool> noticeDue{false};

// The certificate itself was refused. A connection cut during the handshake
// is a network fault, retried as any other; a bundle of our own that cannot
// be read is told as such (trust_bundle.h).
bool IsHandshakeRefusal(CURLcode code) {
  switch (code) {
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
      return true;
    default:
      return false;
  }
}

}  // namespace

bool TlsRefusalWaitRunning() {
  std::lock_guard<std::mutex> lock(refusalMutex);
  return waitUntil != 0 && SteadyNanoseconds() < waitUntil;
}

void NoteTlsOutcome(CURLcode code, const char* detail, bool answered) {
  if (answered) {
    std::lock_guard<std::mutex> lock(refusalMutex);
    refusals = 0;
    waitUntil = 0;
    return;
  }
  if (!IsHandshakeRefusal(code) || HttpTransfersAborted()) return;
  bool first = false;
  {
    std::lock_guard<std::mutex> lock(refusalMutex);
    first = refusals == 0;
    const std::int64_t wait = std::min(kLongestWaitNs, kFirstWaitNs << std::min(refusals, 4));
    ++refusals;
    waitUntil = SteadyNanoseconds() + wait;
  }
  if (!first) return;
  noticeDue.store(true);
  const std::string reason = detail && *detail ? detail : curl_easy_strerror(code);
  ReportHttpDiagnostic("HTTPS: the service's certificate was refused (" + reason +
                       ") - asking again after 5, 10 .. 60 s");
}

bool TakeTlsRefusalNotice() { return noticeDue.exchange(false); }

void ResetTlsRefusalsForTest() {
  std::lock_guard<std::mutex> lock(refusalMutex);
  refusals = 0;
  waitUntil = 0;
  noticeDue.store(false);
}
