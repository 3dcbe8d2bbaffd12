#include "platform/http/trust_store.h"

#include <curl/curl.h>
#include <openssl/x509_vfy.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <vector>

#include "platform/http/http_abort.h"
#include "platform/http/real_clock.h"
#include "platform/http/trust_bundle.h"

namespace {

// Where libcurl would look for the system's bundle; "" when it has none.
std::string SystemBundle() {
  const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
  return info && info->cainfo ? info->cainfo : "";
}

// The stores given back, by extra CA file. Kept until the library is
// unloaded: a kept connection holds a reference to the store it verified
// with, and were the last one dropped when some thread closes it, only
// OpenSSL's reference count would order that free after the handshakes that
// read the store on other threads.
struct IdleStores {
  std::mutex mutex;
  std::multimap<std::string, X509_STORE*> byCaFile;  // guarded by mutex
  int built = 0;                                     // guarded by mutex

  ~IdleStores() {
    for (auto& [caFile, store] : byCaFile) X509_STORE_free(store);
  }
};

IdleStores& Idle() {
  static IdleStores idle;
  return idle;
}

// The unload stopped every transfer, or the thread's deadline ran out: a
// parse for a connection could serve nothing any more.
bool ParseAbandoned() {
  if (HttpTransfersAborted()) return true;
  const std::int64_t deadline = ScopedHttpDeadlineNs();
  return deadline > 0 && RealSteadyNanoseconds() >= deadline;
}

struct ParseHold {
  std::mutex mutex;
  std::condition_variable changed;
  bool hold = false;  // guarded by mutex
  int waiting = 0;    // guarded by mutex
};

ParseHold& Hold() {
  static ParseHold hold;
  return hold;
}

// The test's hold; false when the parse is abandoned while it waits. The
// switch and the deadline have nothing to wake this wait with: it looks at
// them every few milliseconds.
bool PassHold() {
  ParseHold& h = Hold();
  std::unique_lock<std::mutex> lock(h.mutex);
  if (!h.hold) return true;
  ++h.waiting;
  h.changed.notify_all();
  while (h.hold && !ParseAbandoned()) h.changed.wait_for(lock, std::chrono::milliseconds(5));
  --h.waiting;
  h.changed.notify_all();
  return !ParseAbandoned();
}

// A new store with the system bundle (when there is one) and `caFile` (""
// for none); null when a bundle cannot be used or the parse was given up
// (`miss` then says which).
X509_STORE* NewTrustStore(const std::string& caFile, TrustMiss& miss) {
  miss = TrustMiss::kNone;
  bool held = false;
  const auto giveUp = [&held] {
    if (!held) {
      held = true;
      if (!PassHold()) return true;
    }
    return ParseAbandoned();
  };
  X509_STORE* store = X509_STORE_new();
  if (!store) {
    miss = TrustMiss::kUnusable;
    return nullptr;
  }
  // As libcurl sets up its own stores: a certificate of the store ends a
  // chain even when it is not a root.
  X509_STORE_set_flags(store, X509_V_FLAG_PARTIAL_CHAIN | X509_V_FLAG_TRUSTED_FIRST);
  std::vector<std::string> bundles;
  const std::string systemBundle = SystemBundle();
  // With an extra CA a machine without the system's bundle still reaches
  // what that CA signs; without one, a missing bundle is told.
  if (!systemBundle.empty() && (caFile.empty() || ::access(systemBundle.c_str(), F_OK) == 0)) {
    bundles.push_back(systemBundle);
  }
  if (!caFile.empty()) bundles.push_back(caFile);
  for (const std::string& bundle : bundles) {
    const BundleLoad loaded = LoadTrustBundle(store, bundle, giveUp);
    if (loaded == BundleLoad::kLoaded) continue;
    miss = loaded == BundleLoad::kAbandoned ? TrustMiss::kAbandoned : TrustMiss::kUnusable;
    X509_STORE_free(store);
    return nullptr;
  }
  return store;
}

// BuiltTrustOnlyScope's depth and the refusals it saw, per thread.
thread_local int builtOnlyDepth = 0;
thread_local int builtOnlyRefusals = 0;

}  // namespace

void TrustLease::SetCaFile(const std::string& caFile) {
  if (caFile == caFile_) return;
  GiveBack();
  caFile_ = caFile;
}

X509_STORE* TrustLease::Store() {
  if (store_) return store_;
  miss_ = TrustMiss::kNone;
  IdleStores& idle = Idle();
  {
    std::lock_guard<std::mutex> lock(idle.mutex);
    if (auto it = idle.byCaFile.find(caFile_); it != idle.byCaFile.end()) {
      store_ = it->second;
      idle.byCaFile.erase(it);
      return store_;
    }
  }
  if (builtOnlyDepth > 0) {
    ++builtOnlyRefusals;
    miss_ = TrustMiss::kNotBuilt;
    return nullptr;
  }
  // Built without the lock: a thread that needs a store meanwhile does not
  // wait for this parse.
  store_ = NewTrustStore(caFile_, miss_);
  if (!store_) return nullptr;
  std::lock_guard<std::mutex> lock(idle.mutex);
  ++idle.built;
  return store_;
}

void TrustLease::GiveBack() {
  if (!store_) return;
  IdleStores& idle = Idle();
  std::lock_guard<std::mutex> lock(idle.mutex);
  idle.byCaFile.emplace(caFile_, store_);
  store_ = nullptr;
}

BuiltTrustOnlyScope::BuiltTrustOnlyScope() : refusalsBefore_(builtOnlyRefusals) { ++builtOnlyDepth; }

BuiltTrustOnlyScope::~BuiltTrustOnlyScope() { --builtOnlyDepth; }

bool BuiltTrustOnlyScope::Refused() const { return builtOnlyRefusals != refusalsBefore_; }

int LentTrustStoresBuiltForTest() {
  IdleStores& idle = Idle();
  std::lock_guard<std::mutex> lock(idle.mutex);
  return idle.built;
}

void HoldTrustStoreParsesForTest(bool hold) {
  ParseHold& h = Hold();
  std::lock_guard<std::mutex> lock(h.mutex);
  h.hold = hold;
  h.changed.notify_all();
}

bool AwaitHeldTrustStoreParsesForTest(int count) {
  ParseHold& h = Hold();
  std::unique_lock<std::mutex> lock(h.mutex);
  return h.changed.wait_for(lock, std::chrono::minutes(1), [&] { return h.waiting >= count; });
}
