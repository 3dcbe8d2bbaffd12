// The client's session and its pool of kept connections. A pooled connection
// is a libcurl easy handle with a multi handle of its own that runs its
// transfers and keeps its TCP/TLS connection open between requests (so the
// abort switch can wake the wait of a transfer at once). Handles are kept per
// destination; a handle serves one request at a time, so requests running at
// once to the same destination each get their own. `httpPoolMutex` (inside
// connection_pool.cpp) guards the session and the pool and is never held
// during network input or output.
#pragma once

#include <cstddef>
#include <string>

typedef void CURL;
typedef void CURLM;

struct KeptHandleSetup;

struct PooledConnection {
  CURL* handle = nullptr;
  CURLM* multi = nullptr;  // runs `handle`'s transfers and caches its connection
  // The socket of the connection the handle keeps between requests, as its
  // last transfer left it; -1: none. Nothing else drives `multi` meanwhile,
  // so libcurl cannot have closed it (and its number gone elsewhere) before
  // the handle's next transfer.
  int keptSocket = -1;
  // What the handle was set up with (kept_setup.h); lives as long as the
  // handle.
  KeptHandleSetup* setup = nullptr;

  explicit operator bool() const { return handle != nullptr; }
};

// Where a pooled connection leads: the address of the request and the
// routing and trust settings it was opened with.
struct ConnectionKey {
  std::string host;
  int port = 0;
  std::string connectTo;  // "" or "address:port" every connection goes to
  std::string caFile;     // "" or a CA file trusted besides the system's

  bool operator==(const ConnectionKey&) const = default;
};

// An idle usable connection for `key`, or a new one; an empty one when the
// session cannot be created (the next call tries again). An idle connection
// whose socket has anything to read was closed by the peer while it waited
// (or is being closed) and is retired instead: libcurl's own look before it
// reuses a connection takes a pending TLS close notice for a live peer, and
// a POST sent there would fail unanswered and could not be sent again. Opening a handle for a new
// destination retires every handle of other destinations (idle ones are
// closed at once, busy ones when released) and closes those that
// AcquireKeptConnection found closed. Takes httpPoolMutex; the caller must
// not hold it.
PooledConnection AcquireConnection(const ConnectionKey& key);

// The idle connection that the pool keeps open to `key`, marked busy, for a
// caller that must not wait for the network: never a new one, and never one
// that libcurl would not use again (closed by the peer, idle longer than
// libcurl keeps connections, or a handle with no connection left). The most
// recently used when there are several; an empty one when there is none. One
// found closed by its peer is not used again, and left for AcquireConnection
// to close: closing takes a while. Takes httpPoolMutex; the caller must not
// hold it.
PooledConnection AcquireKeptConnection(const ConnectionKey& key);

// Whether the peer closed `connection` (taken idle, not used since) while it
// waited: an idle connection has nothing to read otherwise.
bool ClosedByPeer(const PooledConnection& connection);

// Gives back a connection taken idle and found closed by its peer: it is
// never handed out again, and the next thread that opens a connection
// closes it (closing takes a while). Takes httpPoolMutex; the caller must
// not hold it.
void LeaveClosedConnection(const PooledConnection& connection);

// Initialises libcurl once for the process (the asynchronous lanes need it
// too); false when that failed, and the next call tries again. Takes
// httpPoolMutex; the caller must not hold it.
bool EnsureHttpLibrary();

// Gives the connection back, with what its transfer left of the socket in
// `connection.keptSocket`. `failed` (no response arrived) retires it: its
// connection is suspect, so the next request opens a fresh one. Takes
// httpPoolMutex; the caller must not hold it.
void ReleaseConnection(const PooledConnection& connection, bool failed);

// Gives back a connection no transfer ran on (a reservation dropped unused):
// it stays as it was, idle since its last request, so that the pool's idea
// of its age keeps up with libcurl's. Takes httpPoolMutex; the caller must
// not hold it.
void ReturnUnusedConnection(const PooledConnection& connection);

// Test only: the number of handles in the pool (busy and idle). Takes
// httpPoolMutex.
std::size_t PooledConnectionCountForTest();

// Test only: closes every idle handle, as if the pool were new. Takes
// httpPoolMutex.
void ClosePooledConnectionsForTest();

// Test only: makes every idle connection look `seconds` longer idle to
// AcquireKeptConnection (libcurl's own view is left alone). Takes
// httpPoolMutex.
void AgeIdleConnectionsForTest(long seconds);
