// The certificates a TLS connection trusts: the system's CA bundle and, for
// tests, one extra CA file (VARNOKE_CA_FILE), as one store built in advance.
// Parsing the bundle (some 200 kB of certificates) costs more than the rest
// of a handshake, and libcurl would do it inside the call that opens a
// connection, where no time-out can cut it. So stores are built ahead and
// kept: the asynchronous session keeps one for the connections of its engine
// thread, and the blocking client lends the stores it keeps to its transfers
// (TrustLease).
//
// A store serves one handshake at a time: OpenSSL's verification writes
// cached fields of the store's certificates under the store's lock while
// another verification may read them without it.
#pragma once

#include <string>

typedef struct x509_store_st X509_STORE;

// A new store with the system bundle (when there is one) and `caFile` (""
// for none); null when `caFile` cannot be read. The caller owns it
// (X509_STORE_free) and lets one handshake at a time use it.
X509_STORE* NewTrustStore(const std::string& caFile);

// The store one blocking transfer verifies the connections it opens with,
// lent to it alone until given back; then it goes to the next transfer that
// opens a connection, on whatever thread. The process keeps every store
// given back (as many as transfers ever opened connections at once), so a
// new connection costs its handshake, not a parse of the bundle. A lease is
// used by one thread at a time (the thread that drives its transfer).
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
  // else a new one (the bundle parsed here). Null when the CA file cannot be
  // read. A transfer asks before its time-outs start whenever it is to open
  // a connection.
  X509_STORE* Store();

  // Gives the store back, once the transfer has ended: its connections no
  // longer verify anything (they refuse renegotiation, transfer.cpp).
  void GiveBack();

 private:
  std::string caFile_;
  X509_STORE* store_ = nullptr;
};

// Test only: how many stores the leases have built so far in this process.
int LentTrustStoresBuiltForTest();
