#include "platform/http/trust_store.h"

#include <curl/curl.h>
#include <openssl/x509_vfy.h>
#include <unistd.h>

#include <map>
#include <mutex>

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

}  // namespace

X509_STORE* NewTrustStore(const std::string& caFile) {
  X509_STORE* store = X509_STORE_new();
  if (!store) return nullptr;
  // As libcurl sets up its own stores: a certificate of the store ends a
  // chain even when it is not a root.
  X509_STORE_set_flags(store, X509_V_FLAG_PARTIAL_CHAIN | X509_V_FLAG_TRUSTED_FIRST);
  const std::string systemBundle = SystemBundle();
  if (!systemBundle.empty()) X509_STORE_load_file(store, systemBundle.c_str());
  if (!caFile.empty() && X509_STORE_load_file(store, caFile.c_str()) != 1) {
    X509_STORE_free(store);
    return nullptr;
  }
  return store;
}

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
      return store_;
    }
  }
  // Built without the lock: a thread that needs a store meanwhile does not
  // wait for this parse.
  store_ = NewTrustStore(caFile_);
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
