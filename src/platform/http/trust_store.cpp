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

// A new store; null when `caFile` cannot be read.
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

// Frees the stores when the library is unloaded; connections still open
// hold references of their own.
struct SharedStores {
  std::mutex mutex;
  std::map<std::string, X509_STORE*> byCaFile;  // guarded by mutex
  int built = 0;                                // guarded by mutex

  ~SharedStores() {
    for (auto& [caFile, store] : byCaFile) X509_STORE_free(store);
  }
};

SharedStores& Stores() {
  static SharedStores stores;
  return stores;
}

}  // namespace

X509_STORE* SharedTrustStore(const std::string& caFile) {
  SharedStores& s = Stores();
  std::lock_guard<std::mutex> lock(s.mutex);
  auto it = s.byCaFile.find(caFile);
  if (it != s.byCaFile.end()) return it->second;
  // Built under the lock: a thread that needs it meanwhile waits rather than
  // parsing the bundle a second time.
  X509_STORE* store = NewTrustStore(caFile);
  if (!store) return nullptr;
  ++s.built;
  s.byCaFile.emplace(caFile, store);
  return store;
}

int SharedTrustStoresBuiltForTest() {
  SharedStores& s = Stores();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.built;
}
