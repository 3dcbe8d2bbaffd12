#include "platform/http/connection_pool.h"

#include <curl/curl.h>
#include <poll.h>

#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "platform/http/kept_setup.h"

namespace {

struct PoolEntry {
  PooledConnection connection;
  ConnectionKey key;
  bool busy = false;
  bool usable = true;
};

// The multi handle of a connection retired because its request failed: its
// connection is gone, but it keeps the CA bundle libcurl parsed for it, so
// the next connection to the same destination (the repeat of that request,
// or the last request at unload after the abort) skips that work.
struct SpareMulti {
  ConnectionKey key;
  CURLM* multi = nullptr;
};
constexpr std::size_t kMaxSpareMultis = 4;

// The easy handle alone, and what it was set up with (its options point
// there).
void CloseHandle(const PooledConnection& connection) {
  curl_easy_cleanup(connection.handle);
  delete connection.setup;
}

// Closing the easy handle first lets the multi handle close the connection
// it cached for it.
void Close(const PooledConnection& connection) {
  CloseHandle(connection);
  curl_multi_cleanup(connection.multi);
}

// Closes whatever is left when the library is unloaded or the process ends,
// so no handle outlives the code that owns it.
struct HttpSession {
  std::mutex httpPoolMutex;
  bool globalInitDone = false;      // guarded by httpPoolMutex
  std::vector<PoolEntry> entries;   // guarded by httpPoolMutex
  std::vector<SpareMulti> spares;   // guarded by httpPoolMutex

  ~HttpSession() {
    for (auto& entry : entries) Close(entry.connection);
    for (auto& spare : spares) curl_multi_cleanup(spare.multi);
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

// Connections are closed outside the mutex: closing may send a TLS close notice.
void CloseAll(std::vector<PooledConnection>& connections) {
  for (const PooledConnection& connection : connections) Close(connection);
  connections.clear();
}

// Caller holds httpPoolMutex.
CURLM* TakeSpareMultiLocked(HttpSession& s, const ConnectionKey& key) {
  for (auto it = s.spares.begin(); it != s.spares.end(); ++it) {
    if (it->key == key) {
      CURLM* multi = it->multi;
      s.spares.erase(it);
      return multi;
    }
  }
  return curl_multi_init();
}

// Caller holds httpPoolMutex.
PooledConnection OpenConnectionLocked(HttpSession& s, const ConnectionKey& key) {
  PooledConnection connection{curl_easy_init(), TakeSpareMultiLocked(s, key)};
  if (!connection.handle || !connection.multi) {
    if (connection.handle) curl_easy_cleanup(connection.handle);
    if (connection.multi) curl_multi_cleanup(connection.multi);
    return {};
  }
  connection.setup = new KeptHandleSetup;
  return connection;
}

// An idle HTTP/1.1 connection has nothing to read: a TLS close notice, the
// end of the stream or an error there means the peer closed it.
bool ClosedWhileIdle(int keptSocket) {
  if (keptSocket < 0) return false;
  pollfd p{keptSocket, POLLIN, 0};
  return ::poll(&p, 1, 0) > 0;
}

// An idle usable connection for `key` marked busy, or a new one. Takes
// httpPoolMutex.
PooledConnection TakeConnection(HttpSession& s, const ConnectionKey& key) {
  std::vector<PooledConnection> retired;
  PooledConnection connection;
  {
    std::lock_guard<std::mutex> lock(s.httpPoolMutex);
    if (!EnsureSessionLocked(s)) return {};
    for (auto& entry : s.entries) {
      if (entry.usable && !entry.busy && entry.key == key) {
        entry.busy = true;
        return entry.connection;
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
        retired.push_back(it->connection);
        it = s.entries.erase(it);
      }
    }
    connection = OpenConnectionLocked(s, key);
    if (connection) s.entries.push_back(PoolEntry{connection, key, true, true});
  }
  CloseAll(retired);
  return connection;
}

}  // namespace

bool EnsureHttpLibrary() {
  HttpSession& s = Session();
  std::lock_guard<std::mutex> lock(s.httpPoolMutex);
  return EnsureSessionLocked(s);
}

PooledConnection AcquireConnection(const ConnectionKey& key) {
  HttpSession& s = Session();
  while (true) {
    PooledConnection connection = TakeConnection(s, key);
    if (!connection || !ClosedWhileIdle(connection.keptSocket)) return connection;
    // Closed with its multi handle: that one's cache would offer the dead
    // connection again.
    {
      std::lock_guard<std::mutex> lock(s.httpPoolMutex);
      std::erase_if(s.entries, [&](const PoolEntry& entry) { return entry.connection.handle == connection.handle; });
    }
    Close(connection);
  }
}

void ReleaseConnection(const PooledConnection& connection, bool failed) {
  if (!connection) return;
  HttpSession& s = Session();
  std::vector<PooledConnection> retired;
  std::optional<ConnectionKey> spareKey;
  {
    std::lock_guard<std::mutex> lock(s.httpPoolMutex);
    for (auto it = s.entries.begin(); it != s.entries.end(); ++it) {
      if (it->connection.handle != connection.handle) continue;
      it->connection.keptSocket = connection.keptSocket;
      if (failed) it->usable = false;
      it->busy = false;
      if (!it->usable) {
        if (failed) {
          spareKey = it->key;
        } else {
          retired.push_back(it->connection);
        }
        s.entries.erase(it);
      }
      break;
    }
  }
  CloseAll(retired);
  if (!spareKey) return;
  CloseHandle(connection);
  {
    std::lock_guard<std::mutex> lock(s.httpPoolMutex);
    if (s.spares.size() < kMaxSpareMultis) {
      s.spares.push_back(SpareMulti{*spareKey, connection.multi});
      return;
    }
  }
  curl_multi_cleanup(connection.multi);
}

std::size_t PooledConnectionCountForTest() {
  HttpSession& s = Session();
  std::lock_guard<std::mutex> lock(s.httpPoolMutex);
  return s.entries.size();
}

void ClosePooledConnectionsForTest() {
  HttpSession& s = Session();
  std::vector<PooledConnection> retired;
  std::vector<SpareMulti> spares;
  {
    std::lock_guard<std::mutex> lock(s.httpPoolMutex);
    spares.swap(s.spares);
    for (auto it = s.entries.begin(); it != s.entries.end();) {
      if (it->busy) {
        it->usable = false;
        ++it;
      } else {
        retired.push_back(it->connection);
        it = s.entries.erase(it);
      }
    }
  }
  CloseAll(retired);
  for (auto& spare : spares) curl_multi_cleanup(spare.multi);
}
