#include "platform/http/connection_pool.h"

#include <curl/curl.h>
#include <poll.h>

#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/http/kept_setup.h"
#include "platform/http/real_clock.h"
#include "platform/http/transfer.h"

namespace {

struct PoolEntry {
  PooledConnection connection;
  ConnectionKey key;
  bool busy = false;
  bool usable = true;
  std::int64_t idleSince = 0;  // RealSteadyNanoseconds when last released
};

// libcurl measures a connection's idle time from a moment a little before
// its release here, in whole seconds: a kept connection idle this long
// already may be past libcurl's limit by the time its request starts.
constexpr std::int64_t kKeptIdleLongestNs = (kKeptConnectionMaxIdleSeconds - 1) * 1'000'000'000LL;

// Closing the easy handle first lets the multi handle close the connection
// it cached for it; then what the handle was set up with (its options point
// there) can go.
void Close(const PooledConnection& connection) {
  curl_easy_cleanup(connection.handle);
  delete connection.setup;
  curl_multi_cleanup(connection.multi);
}

// Closes whatever is left when the library is unloaded or the process ends,
// so no handle outlives the code that owns it.
struct HttpSession {
  std::mutex httpPoolMutex;
  bool globalInitDone = false;      // guarded by httpPoolMutex
  std::vector<PoolEntry> entries;   // guarded by httpPoolMutex

  ~HttpSession() {
    for (auto& entry : entries) Close(entry.connection);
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
PooledConnection OpenConnectionLocked() {
  PooledConnection connection{curl_easy_init(), curl_multi_init()};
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
    // Handles of other destinations go, and those that AcquireKeptConnection
    // found closed by their peer and left for a thread that may wait.
    for (auto it = s.entries.begin(); it != s.entries.end();) {
      if (it->key == key && it->usable) {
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
    connection = OpenConnectionLocked();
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

PooledConnection AcquireKeptConnection(const ConnectionKey& key) {
  HttpSession& s = Session();
  while (true) {
    PooledConnection connection;
    {
      std::lock_guard<std::mutex> lock(s.httpPoolMutex);
      const std::int64_t now = RealSteadyNanoseconds();
      PoolEntry* kept = nullptr;
      for (auto& entry : s.entries) {
        if (!entry.usable || entry.busy || entry.key != key || entry.connection.keptSocket < 0 ||
            now - entry.idleSince > kKeptIdleLongestNs) {
          continue;
        }
        if (!kept || entry.idleSince > kept->idleSince) kept = &entry;
      }
      if (!kept) return {};
      kept->busy = true;
      connection = kept->connection;
    }
    if (!ClosedWhileIdle(connection.keptSocket)) return connection;
    LeaveClosedConnection(connection);
  }
}

bool ClosedByPeer(const PooledConnection& connection) { return ClosedWhileIdle(connection.keptSocket); }

void LeaveClosedConnection(const PooledConnection& connection) {
  // Closing it (a TLS close notice, its TLS state) takes a while: the next
  // thread that opens a connection does it.
  HttpSession& s = Session();
  std::lock_guard<std::mutex> lock(s.httpPoolMutex);
  for (auto& entry : s.entries) {
    if (entry.connection.handle != connection.handle) continue;
    entry.usable = false;
    entry.busy = false;
  }
}

void ReleaseConnection(const PooledConnection& connection, bool failed) {
  if (!connection) return;
  HttpSession& s = Session();
  std::vector<PooledConnection> retired;
  {
    std::lock_guard<std::mutex> lock(s.httpPoolMutex);
    for (auto it = s.entries.begin(); it != s.entries.end(); ++it) {
      if (it->connection.handle != connection.handle) continue;
      it->connection.keptSocket = connection.keptSocket;
      if (failed) it->usable = false;
      it->busy = false;
      it->idleSince = RealSteadyNanoseconds();
      if (!it->usable) {
        retired.push_back(it->connection);
        s.entries.erase(it);
      }
      break;
    }
  }
  CloseAll(retired);
}

void ReturnUnusedConnection(const PooledConnection& connection) {
  if (!connection) return;
  HttpSession& s = Session();
  std::vector<PooledConnection> retired;
  {
    std::lock_guard<std::mutex> lock(s.httpPoolMutex);
    for (auto it = s.entries.begin(); it != s.entries.end(); ++it) {
      if (it->connection.handle != connection.handle) continue;
      it->busy = false;
      // Retired while reserved (another destination was opened).
      if (!it->usable) {
        retired.push_back(it->connection);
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
  std::vector<PooledConnection> retired;
  {
    std::lock_guard<std::mutex> lock(s.httpPoolMutex);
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
}

void AgeIdleConnectionsForTest(long seconds) {
  HttpSession& s = Session();
  std::lock_guard<std::mutex> lock(s.httpPoolMutex);
  for (auto& entry : s.entries) {
    if (!entry.busy) entry.idleSince -= std::int64_t{seconds} * 1'000'000'000LL;
  }
}
