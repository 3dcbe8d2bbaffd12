#include "platform/http/connection_pool.h"

#include <curl/curl.h>

#include <mutex>
#include <utility>
#include <vector>

namespace {

struct PoolEntry {
  CURL* handle = nullptr;
  ConnectionKey key;
  bool busy = false;
  bool usable = true;
};

// Closes whatever is left when the library is unloaded or the process ends,
// so no handle outlives the code that owns it.
struct HttpSession {
  std::mutex httpPoolMutex;
  bool globalInitDone = false;     // guarded by httpPoolMutex
  std::vector<PoolEntry> entries;  // guarded by httpPoolMutex

  ~HttpSession() {
    for (auto& entry : entries) curl_easy_cleanup(entry.handle);
    if (globalInitDone) curl_global_cleanup();
  }
};

HttpSession& Session() {
  static HttpSession session;
  return session;
}

// Caller holds httpPoolMutex.
bool EnsureSessionLocked(HttpSession& s) {
  if (!s.globalInitDone) s.globalInitDone = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  return s.globalInitDone;
}

// Handles are closed outside the mutex: closing may send a TLS close notice.
void CloseAll(std::vector<CURL*>& handles) {
  for (CURL* handle : handles) curl_easy_cleanup(handle);
  handles.clear();
}

}  // namespace

CURL* AcquireConnection(const ConnectionKey& key) {
  HttpSession& s = Session();
  std::vector<CURL*> retired;
  CURL* handle = nullptr;
  {
    std::lock_guard<std::mutex> lock(s.httpPoolMutex);
    if (!EnsureSessionLocked(s)) return nullptr;
    for (auto& entry : s.entries) {
      if (entry.usable && !entry.busy && entry.key == key) {
        entry.busy = true;
        return entry.handle;
      }
    }
    for (auto it = s.entries.begin(); it != s.entries.end();) {
      if (it->key == key) {
        ++it;
        continue;
      }
      it->usable = false;
      if (it->busy) {
        ++it;
      } else {
        retired.push_back(it->handle);
        it = s.entries.erase(it);
      }
    }
    handle = curl_easy_init();
    if (handle) s.entries.push_back(PoolEntry{handle, key, true, true});
  }
  CloseAll(retired);
  return handle;
}

void ReleaseConnection(CURL* handle, bool failed) {
  if (!handle) return;
  HttpSession& s = Session();
  std::vector<CURL*> retired;
  {
    std::lock_guard<std::mutex> lock(s.httpPoolMutex);
    for (auto it = s.entries.begin(); it != s.entries.end(); ++it) {
      if (it->handle != handle) continue;
      if (failed) it->usable = false;
      it->busy = false;
      if (!it->usable) {
        retired.push_back(it->handle);
        s.entries.erase(it);
      }
      break;
    }
  }
  CloseAll(retired);
}

std::size_t PooledConnectionCountForTest() {
  HttpSession& s = Session();
  std::lock_guard<std::mutex> lock(s.httpPoolMutex);
  return s.entries.size();
}

void ClosePooledConnectionsForTest() {
  HttpSession& s = Session();
  std::vector<CURL*> retired;
  {
    std::lock_guard<std::mutex> lock(s.httpPoolMutex);
    for (auto it = s.entries.begin(); it != s.entries.end();) {
      if (it->busy) {
        it->usable = false;
        ++it;
      } else {
        retired.push_back(it->handle);
        it = s.entries.erase(it);
      }
    }
  }
  CloseAll(retired);
}
