// The certificates a TLS connection trusts: the system's CA bundle and, for
// tests, one extra CA file (VARNOKE_CA_FILE), as one store built in advance.
// Parsing the bundle (some 200 kB of certificates) costs more than the rest
// of a handshake, and libcurl would do it inside the call that opens a
// connection, where no time-out can cut it: stores are built once, before
// a transfer starts, and given to every connection.
#pragma once

#include <string>

typedef struct x509_store_st X509_STORE;

// The process's store of the system bundle (when there is one) and
// `caFile` ("" for none), built at its first use and kept (and
// never changed) until the process ends or the library is unloaded; null
// when `caFile` cannot be read, and the next call tries again. OpenSSL locks
// a store's lookups, so the connections of every thread may share it.
// Thread-safe.
X509_STORE* SharedTrustStore(const std::string& caFile);

// Test only: how many stores SharedTrustStore has built so far.
int SharedTrustStoresBuiltForTest();
