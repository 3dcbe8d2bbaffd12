#include "platform/http/trust_store.h"

#include <curl/curl.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509_vfy.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>

#include "platform/http/http_abort.h"
#include "platform/http/real_clock.h"

namespace {

// Where libcurl would look for the system's bundle; "" when it has none.
std::string SystemBundle() {
  const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
  if (!info || !info->cainfo || ::access(info->cainfo, R_OK) != 0) return {};
  return info->cainfo;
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

enum class Loaded { kSome, kNone, kAbandoned };

// Adds the certificates and revocation lists of the PEM file `path` to
// `store`, one PEM block at a time, looking between two blocks whether the
// parse is given up. A block that does not parse is skipped.
Loaded LoadPemFile(X509_STORE* store, const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return Loaded::kNone;
  const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  int loaded = 0;
  std::size_t at = 0;
  while (true) {
    const std::size_t begin = text.find("-----BEGIN ", at);
    if (begin == std::string::npos) break;
    const std::size_t endMark = text.find("-----END ", begin);
    if (endMark == std::string::npos) break;
    const std::size_t lineEnd = text.find('\n', endMark);
    const std::size_t end = lineEnd == std::string::npos ? text.size() : lineEnd + 1;
    at = end;
    if (ParseAbandoned()) return Loaded::kAbandoned;
    BIO* block = BIO_new_mem_buf(text.data() + begin, static_cast<int>(end - begin));
    if (!block) continue;
    STACK_OF(X509_INFO)* items = PEM_X509_INFO_read_bio(block, nullptr, nullptr, nullptr);
    BIO_free(block);
    if (!items) continue;
    for (int i = 0; i < sk_X509_INFO_num(items); ++i) {
      const X509_INFO* item = sk_X509_INFO_value(items, i);
      if (item->x509 && X509_STORE_add_cert(store, item->x509) == 1) ++loaded;
      if (item->crl && X509_STORE_add_crl(store, item->crl) == 1) ++loaded;
    }
    sk_X509_INFO_pop_free(items, X509_INFO_free);
  }
  // What a skipped block left behind must not be read as the next
  // handshake's failure.
  ERR_clear_error();
  return loaded > 0 ? Loaded::kSome : Loaded::kNone;
}

// A new store with the system bundle (when there is one) and `caFile` (""
// for none); null when `caFile` has no certificate to read or the parse was
// given up (`abandoned` then says so).
X509_STORE* NewTrustStore(const std::string& caFile, bool& abandoned) {
  abandoned = false;
  if (!PassHold()) {
    abandoned = true;
    return nullptr;
  }
  X509_STORE* store = X509_STORE_new();
  if (!store) return nullptr;
  // As libcurl sets up its own stores: a certificate of the store ends a
  // chain even when it is not a root.
  X509_STORE_set_flags(store, X509_V_FLAG_PARTIAL_CHAIN | X509_V_FLAG_TRUSTED_FIRST);
  const std::string systemBundle = SystemBundle();
  Loaded loaded = systemBundle.empty() ? Loaded::kNone : LoadPemFile(store, systemBundle);
  if (loaded != Loaded::kAbandoned && !caFile.empty()) {
    loaded = LoadPemFile(store, caFile);
    if (loaded == Loaded::kNone) {
      X509_STORE_free(store);
      return nullptr;
    }
  }
  if (loaded == Loaded::kAbandoned) {
    abandoned = true;
    X509_STORE_free(store);
    return nullptr;
  }
  return store;
}

}  // namespace

void TrustLease::SetCaFile(const std::string& caFile) {
  if (caFile == caFile_) return;
  GiveBack();
  caFile_ = caFile;
}

X509_STORE* TrustLease::Store() {
  if (store_) return store_;
  IdleStores& idle = Idle();
  {
    std::lock_guard<std::mutex> lock(idle.mutex);
    if (auto it = idle.byCaFile.find(caFile_); it != idle.byCaFile.end()) {
      store_ = it->second;
      idle.byCaFile.erase(it);
      abandoned_ = false;
      return store_;
    }
  }
  // Built without the lock: a thread that needs a store meanwhile does not
  // wait for this parse.
  store_ = NewTrustStore(caFile_, abandoned_);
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
