// The certificates a TLS connection trusts: the system's CA bundle and, for
// tests, one extra CA file (VARNOKE_CA_FILE), as one store built in advance.
// Parsing the bundle (some 200 kB of certificates) costs more than the rest
// of a handshake, so the asynchronous session builds a store once and gives
// it to every connection of its engine thread.
#pragma once

#include <string>

typedef struct x509_store_st X509_STORE;

// A new store with the system bundle (when there is one) and `caFile` (""
// for none); null when `caFile` cannot be read. The caller owns it
// (X509_STORE_free). A store must only be used on one thread.
X509_STORE* NewTrustStore(const std::string& caFile);
