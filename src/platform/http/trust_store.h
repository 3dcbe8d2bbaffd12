// The certificates our TLS connections trust: the system's CA bundle and,
// for tests, one extra CA file (VARNOKE_CA_FILE). Parsing the bundle (some
// 200 kB of certificates) costs more than the rest of a handshake, so each
// store is built once per process and shared by every connection, blocking or
// on a lane, instead of being parsed again for each new connection.
#pragma once

#include <string>

typedef struct x509_store_st X509_STORE;

// The store for connections with the extra CA `caFile` ("" for none): the
// system bundle (when there is one) and that file. Null when the extra file
// cannot be read (the next call tries again). The store lives until the
// process ends; it is safe to share between threads. Thread-safe.
X509_STORE* SharedTrustStore(const std::string& caFile);
