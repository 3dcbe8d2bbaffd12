#include "platform/http/trust_store.h"

#include <curl/curl.h>
#include <openssl/x509_vfy.h>
#include <unistd.h>

namespace {

// Where libcurl would look for the system's bundle; "" when it has none.
std::string SystemBundle() {
  const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
  if (!info || !info->cainfo || ::access(info->cainfo, R_OK) != 0) return {};
  return info->cainfo;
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
