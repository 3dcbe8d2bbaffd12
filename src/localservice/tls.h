// The service always speaks TLS. With --tls-dir it makes its own throw-away
// CA and a server certificate signed by it, so tests can trust exactly this
// run's service and nothing else.
#pragma once

#include <string>
#include <vector>

struct TlsFiles {
  std::string caFile;    // DIR/ca.pem: the CA to trust (its key is never written)
  std::string certFile;  // DIR/cert.pem
  std::string keyFile;   // DIR/key.pem (mode 0600)
};

// The names the server certificate must carry: the default API and site
// host names, "localhost", and the hosts of VARNOKE_API_HOST and
// VARNOKE_SITE_URL when set. Addresses (127.0.0.1 and any address given
// there) go to `ipAddresses`.
void ServiceCertificateNames(std::vector<std::string>& dnsNames,
                             std::vector<std::string>& ipAddresses);

// Makes the folder if needed and writes a fresh CA and server certificate
// for those names into it. False with a reason on failure.
bool MakeThrowAwayCertificates(const std::string& dir, const std::vector<std::string>& dnsNames,
                               const std::vector<std::string>& ipAddresses, TlsFiles& files,
                               std::string& error);
