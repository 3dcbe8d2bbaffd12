/*
 * Builds a short-lived CA and a server certificate signed by it, and writes them as PEM files. One
 * function gathers host names and addresses from defaults and the environment; its two lists then
 * feed the certificate maker, which turns them into the subject alternative names. The CA has to
 * exist before the server certificate, whose issuer name, key identifier and signature come from
 * it. OpenSSL objects sit in owning pointers, so early returns free them.
 */
#include "localservice/tls.h"

#include <arpa/inet.h>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "platform/http/service_address.h"

namespace {

constexpr long kValiditySeconds = 30L * 24 * 3600;

struct KeyDeleter {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertDeleter {
  void operator()(X509* cert) const { X509_free(cert); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyDeleter>;
using Cert = std::unique_ptr<X509, CertDeleter>;

bool IsIpAddress(const std::string& text) {
  // Sixteen bytes hold an IPv6 address, the larger of the two forms; the parsed value itself is
  // dropped.
  unsigned char buffer[16];
  return inet_pton(AF_INET, text.c_str(), buffer) == 1 || inet_pton(AF_INET6, text.c_str(), buffer) == 1;
}

// "https://host:port/path" -> "host"; an IPv6 address loses its brackets.
std::string HostOfUrl(const std::string& url) {
  std::string rest = url;
  const auto scheme = rest.find("://");
  if (scheme != std::string::npos) rest = rest.substr(scheme + 3);
  rest = rest.substr(0, rest.find_first_of("/?#"));
  const auto at = rest.rfind('@');
  if (at != std::string::npos) rest = rest.substr(at + 1);
  if (!rest.empty() && rest.front() == '[') return rest.substr(1, rest.find(']') - 1);
  return rest.substr(0, rest.find(':'));
}

void AddName(const std::string& name, std::vector<std::string>& dnsNames,
             std::vector<std::string>& ipAddresses) {
  if (name.empty()) return;
  // Duplicates are dropped by exact text and the first position is kept, which matters because the
  // first DNS name also becomes the server's common name.
  auto& list = IsIpAddress(name) ? ipAddresses : dnsNames;
  if (std::find(list.begin(), list.end(), name) == list.end()) list.push_back(name);
}

bool AddExtension(X509* cert, X509* issuer, int nid, const std::string& value) {
  X509V3_CTX context;
  // The context lets values such as "hash" and "keyid" be worked out from the two certificates, so
  // the subject's public key must be set before this runs.
  X509V3_set_ctx(&context, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* extension = X509V3_EXT_nconf_nid(nullptr, &context, nid, value.c_str());
  if (!extension) return false;
  const bool added = X509_add_ext(cert, extension, -1) == 1;
  // X509_add_ext stores a copy, so this one is freed whether or not it was added.
  X509_EXTENSION_free(extension);
  return added;
}

bool SetRandomSerial(X509* cert) {
  unsigned char bytes[16];
  if (RAND_bytes(bytes, sizeof bytes) != 1) return false;
  bytes[0] &= 0x7F;  // positive
  BIGNUM* number = BN_bin2bn(bytes, sizeof bytes, nullptr);
  if (!number) return false;
  // Writes straight into the certificate's own serial field, so only the BIGNUM needs freeing.
  const bool ok = BN_to_ASN1_INTEGER(number, X509_get_serialNumber(cert)) != nullptr;
  BN_free(number);
  return ok;
}

// A certificate for `key` named `commonName`, signed by `issuerKey` under
// `issuer` (itself when both are null).
Cert MakeCertificate(EVP_PKEY* key, const std::string& commonName, X509* issuer,
                     EVP_PKEY* issuerKey, const std::vector<std::pair<int, std::string>>& extensions) {
  Cert cert(X509_new());
  // Versions count from zero: 2 means X.509 v3, the version that allows extensions.
  if (!cert || X509_set_version(cert.get(), 2) != 1 || !SetRandomSerial(cert.get())) return nullptr;
  // Starts an hour in the past, so a client whose clock runs slightly behind still accepts it.
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), kValiditySeconds);
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>("Varnoke local service"), -1, -1, 0);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>(commonName.c_str()), -1, -1, 0);
  // When self-signed, the issuer name is copied from this same certificate, so the subject entries
  // above must already be filled in.
  X509* signer = issuer ? issuer : cert.get();
  if (X509_set_issuer_name(cert.get(), X509_get_subject_name(signer)) != 1 ||
      X509_set_pubkey(cert.get(), key) != 1) {
    return nullptr;
  }
  for (const auto& [nid, value] : extensions) {
    if (!AddExtension(cert.get(), signer, nid, value)) return nullptr;
  }
  // Signing comes last because the signature covers every field and extension set before it. The
  // call returns the signature's length, hence the test for a positive result.
  if (X509_sign(cert.get(), issuerKey ? issuerKey : key, EVP_sha256()) <= 0) return nullptr;
  return cert;
}

bool WritePem(const std::string& path, mode_t mode, X509* cert, EVP_PKEY* key) {
  FILE* file = std::fopen(path.c_str(), "w");
  if (!file) return false;
  ::fchmod(fileno(file), mode);
  const bool written = cert ? PEM_write_X509(file, cert) == 1
                            : PEM_write_PrivateKey(file, key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
  // fclose comes first so the file is closed even after a failed write; its result counts because
  // buffered data may fail to reach the disk only then.
  return std::fclose(file) == 0 && written;
}

}  // namespace

// Appends to both lists without clearing them. The API host variable is taken as a bare name,
// while the site variable is a URL and is cut down to its host.
void ServiceCertificateNames(std::vector<std::string>& dnsNames,
                             std::vector<std::string>& ipAddresses) {
  AddName(kDefaultApiHost, dnsNames, ipAddresses);
  AddName(HostOfUrl(kDefaultSiteUrl), dnsNames, ipAddresses);
  AddName("localhost", dnsNames, ipAddresses);
  AddName("127.0.0.1", dnsNames, ipAddresses);
  if (const char* apiHost = std::getenv("VARNOKE_API_HOST")) AddName(apiHost, dnsNames, ipAddresses);
  if (const char* siteUrl = std::getenv("VARNOKE_SITE_URL")) {
    AddName(HostOfUrl(siteUrl), dnsNames, ipAddresses);
  }
}

bool MakeThrowAwayCertificates(const std::string& dir, const std::vector<std::string>& dnsNames,
                               const std::vector<std::string>& ipAddresses, TlsFiles& files,
                               std::string& error) {
  std::error_code ec;
  // A folder that already exists is no error.
  std::filesystem::create_directories(dir, ec);
  if (ec) {
    error = dir + ": cannot make the folder (" + ec.message() + ")";
    return false;
  }
  Key caKey(EVP_EC_gen("P-256"));
  Key serverKey(EVP_EC_gen("P-256"));
  if (!caKey || !serverKey) {
    error = "cannot make TLS keys";
    return false;
  }
  Cert ca = MakeCertificate(caKey.get(), "Varnoke local service CA", nullptr, nullptr,
                            {{NID_basic_constraints, "critical,CA:TRUE"},
                             {NID_key_usage, "critical,keyCertSign,cRLSign"},
                             {NID_subject_key_identifier, "hash"}});
  std::string altNames;
  for (const auto& name : dnsNames) altNames += (altNames.empty() ? "DNS:" : ",DNS:") + name;
  for (const auto& address : ipAddresses) altNames += (altNames.empty() ? "IP:" : ",IP:") + address;
  Cert server = ca ? MakeCertificate(serverKey.get(), dnsNames.empty() ? "localhost" : dnsNames.front(),
                                     ca.get(), caKey.get(),
                                     {{NID_basic_constraints, "critical,CA:FALSE"},
                                      {NID_key_usage, "critical,digitalSignature,keyEncipherment"},
                                      {NID_ext_key_usage, "serverAuth"},
                                      {NID_subject_key_identifier, "hash"},
                                      {NID_authority_key_identifier, "keyid"},
                                      {NID_subject_alt_name, altNames}})
                   : nullptr;
  if (!ca || !server) {
    error = "cannot make the TLS certificates";
    return false;
  }
  // The paths are filled in before writing, so after a write failure they are set although some
  // files may be absent.
  files.caFile = dir + "/ca.pem";
  files.certFile = dir + "/cert.pem";
  files.keyFile = dir + "/key.pem";
  if (!WritePem(files.caFile, 0644, ca.get(), nullptr) ||
      !WritePem(files.certFile, 0644, server.get(), nullptr) ||
      !WritePem(files.keyFile, 0600, nullptr, serverKey.get())) {
    error = dir + ": cannot write the TLS files";
    return false;
  }
  return true;
}
