// The asynchronous session shared by every lane: one libcurl multi handle and
// the engine thread that drives all transfers on it, waiting in
// curl_multi_poll and woken by curl_multi_wakeup when a lane hands it work.
// The multi handle is touched by the engine thread alone. Connections are
// kept in the multi handle's cache, so lanes to the same host reuse them.
//
// `asyncHttpSession` (inside async_session.cpp), with its reference count,
// is guarded by `asyncSessionMutex`; a lane takes that mutex inside its own
// lock, never the other way round.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/http/trust_store.h"

struct AsyncRequest;
struct AsyncSession;

// Opens a new session: the multi handle and its engine thread. Every transfer
// on it follows the session rules of the blocking client (session_rules.h:
// user agent and proxy), set on each request's handle. Null when it cannot
// be opened.
AsyncSession* OpenAsyncSession();

// One reference to the process's session, opened when there is none; null
// when it cannot be opened. Takes asyncSessionMutex.
AsyncSession* AcquireAsyncSession();

// Drops one reference; the last one stops the engine (closing whatever it
// still runs), waits for its thread and frees the session, so a later
// AcquireAsyncSession opens a new one. Takes asyncSessionMutex; must not be
// called on the engine thread.
void ReleaseAsyncSession(AsyncSession* session);

// Hands a prepared request to the engine, which adds it to the multi handle
// (or ends it at once while the abort switch stands).
void SubmitAsyncRequest(AsyncSession* session, std::shared_ptr<AsyncRequest> request);

// Asks the engine to remove the request's handle and close it; nothing
// happens when it is already closed.
void CloseAsyncRequest(AsyncSession* session, std::shared_ptr<AsyncRequest> request);

// The trust store of the session's connections with the extra CA `caFile`
// (trust_store.h), borrowed at its first use and given back when the
// session closes; null when there is none to lend (`miss`, when given, then
// tells why, trust_store.h). Any thread: a lane's owner
// borrows it before its request goes to the engine (StartAsyncGet), so the
// engine's handshakes do not wait for a parse; the engine borrows it itself
// only when that did not happen. Every handshake of the session runs on the
// engine thread, so no store is shared between threads.
X509_STORE* SessionTrustStore(AsyncSession* session, const std::string& caFile, TrustMiss* miss = nullptr);

// Test only: the references to the open session (0 when none), and how many
// sessions were opened so far in this process. Take asyncSessionMutex.
int AsyncSessionReferencesForTest();
std::uint64_t AsyncSessionsOpenedForTest();
// Test only: the engine's waits so far that ran out, or were woken, with no
// socket ready while a transfer ran (a timer of libcurl or of a watch).
std::uint64_t AsyncEngineEmptyWakesForTest();
