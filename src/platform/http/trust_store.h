// The certificates a TLS connection trusts: the system's CA bundle and, for
// tests, one extra CA file (VARNOKE_CA_FILE), as one store built in advance.
// Parsing the bundle (some 200 kB of certificates) costs more than the rest
// of a handshake, and libcurl would do it inside the call that opens a
// connection, where no time-out can cut it. So stores are built ahead and
// kept, and lent (TrustLease): the blocking client lends one to each
// transfer that opens a connection, and the asynchronous session borrows
// one for the connections of its engine thread.
//
// A parse is given up, piece by piece of the file and certificate by
// certificate, once the abort switch stands or the parsing thread's
// HttpDeadlineScope ran out (http_abort.h): an unload never waits for one.
// A bundle that cannot be read is told, not thrown (trust_bundle.h); the
// host's thread never reads one (BuiltTrustOnlyScope).
//
// A store serves one thread's handshakes at a time: OpenSSL's verification
// writes cached fields of the store's certificates under the store's lock
// while another verification may read them without it.
#pragma once

#include <string>

typedef struct x509_store_st X509_STORE;

// Why a lease has no store to lend.
enum class TrustMiss {
  kNone,
  kAbandoned,  // the parse was given up: the abort switch or the thread's deadline
  kUnusable,   // a bundle cannot be read (told to the controller, trust_bundle.h)
  kNotBuilt,   // none was free, and this thread may not build one (BuiltTrustOnlyScope)
};

// The store one holder (a blocking transfer, the asynchronous session)
// verifies the connections it opens with, lent to it alone until given
// back; then it goes to the next holder that opens a connection, on
// whatever thread. The process keeps every store given back (as many as
// holders ever opened connections at once), so a new connection costs its
// handshake, not a parse of the bundle. A lease is used by one thread at a
// time.
class TrustLease {
 public:
  TrustLease() = default;
  ~TrustLease() { GiveBack(); }
  TrustLease(const TrustLease&) = delete;
  TrustLease& operator=(const TrustLease&) = delete;

  // The extra CA file ("" for none) of the store to lend; a store held for
  // another is given back.
  void SetCaFile(const std::string& caFile);

  // The store lent; borrowed now when none is held: one given back earlier,
  // else a new one (the bundles read and parsed here). Null when there is
  // none to lend (Miss says why). A blocking transfer asks before its
  // time-outs start whenever it is to open a connection.
  X509_STORE* Store();

  // Why the last Store() lent nothing; kNone when it lent a store.
  TrustMiss Miss() const { return miss_; }

  // Gives the store back, once its holder verifies nothing more with it
  // (its connections refuse renegotiation, transfer.cpp, or are closed).
  void GiveBack();

 private:
  std::string caFile_;
  X509_STORE* store_ = nullptr;
  TrustMiss miss_ = TrustMiss::kNone;
};

// While it lives, no store is built on the calling thread: its requests
// connect only with a store built before, or not at all (kNotBuilt). For the
// host's thread, which must never open or read a bundle. Scopes nest.
class BuiltTrustOnlyScope {
 public:
  BuiltTrustOnlyScope();
  ~BuiltTrustOnlyScope();
  BuiltTrustOnlyScope(const BuiltTrustOnlyScope&) = delete;
  BuiltTrustOnlyScope& operator=(const BuiltTrustOnlyScope&) = delete;

  // A connection of this thread went without a store since the scope began.
  bool Refused() const;

 private:
  int refusalsBefore_;
};

// Test only: how many stores the leases have built so far in this process.
int LentTrustStoresBuiltForTest();

// Test only: while held, every parse that begins waits before the first
// piece of its file until the hold is lifted, or gives up as it would
// between two pieces (the abort switch, its thread's deadline). The file is
// open and its read listed meanwhile (a read that takes long).
void HoldTrustStoreParsesForTest(bool hold);

// Test only: waits until `count` parses wait in the hold; false when they do
// not within a minute.
bool AwaitHeldTrustStoreParsesForTest(int count);
