/*
 * Sends one prepared HTTPS request as often as asked with plain libcurl, either on the handle's
 * own connection or on one borrowed from the client's pool. The constructor sets address, trust,
 * callbacks and headers once; each perform call then empties the body, runs the transfer and
 * returns the HTTP status, or 0 if it failed. The callbacks write the body, the ETag and the time
 * of sending into the object's members through stored pointers, so the object must stay in place
 * while its handle is in use.
 */
#include "bare_handle.h"

#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <strings.h>

#include <chrono>

#include "platform/http/connection_pool.h"
#include "platform/http/http_route.h"
#include "platform/http/service_address.h"

namespace {

// A body may come in several pieces, so each is appended. Returning less than the full size would
// make libcurl abort the transfer.
size_t Collect(char* data, size_t size, size_t count, void* user) {
  static_cast<std::string*>(user)->append(data, size * count);
  return size * count;
}

// Called for each header line, which isn't null-terminated, hence the copy. The name matches in
// either case, and blanks and line end are cut: "ETag: "a1"" yields "a1" with its quotes, ready
// for If-None-Match.
size_t KeepEtag(char* data, size_t size, size_t count, void* user) {
  const std::string line(data, size * count);
  const std::string name = "etag:";
  if (line.size() > name.size() && strncasecmp(line.c_str(), name.c_str(), name.size()) == 0) {
    std::string value = line.substr(name.size());
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.erase(0, 1);
    while (!value.empty() && (value.back() == '\r' || value.back() == '\n' || value.back() == ' ')) value.pop_back();
    *static_cast<std::string*>(user) = value;
  }
  return size * count;
}

// The system's bundle and the service's CA, parsed into the store of each
// new connection, as libcurl parses its bundle for a handle of its own.
CURLcode TrustSystemAndServiceCa(CURL*, void* sslContext, void* user) {
  // The store still belongs to the SSL context, so it isn't freed here.
  X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(sslContext));
  const auto* caFile = static_cast<const std::string*>(user);
  const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
  if (!store) return CURLE_SSL_CACERT_BADFILE;
  if (info && info->cainfo) X509_STORE_load_file(store, info->cainfo);
  return X509_STORE_load_file(store, caFile->c_str()) == 1 ? CURLE_OK : CURLE_SSL_CACERT_BADFILE;
}

// libcurl calls this once the connection stands and just before the request goes out, so the time
// noted leaves out connecting and the TLS handshake.
int NoteSending(void* user, char*, char*, int, int) {
  *static_cast<std::int64_t*>(user) = std::chrono::steady_clock::now().time_since_epoch().count();
  return CURL_PREREQFUNC_OK;
}

}  // namespace

BareHandle::BareHandle(const LocalService& service, const std::string& path, const std::string& body,
                       const std::string& ifNoneMatch, const std::string& token)
    : url_(std::string("https://") + kDefaultApiHost + ":443" + path),
      ca_(service.caFile()),
      connectTo_(curl_slist_append(nullptr, ("::" + service.connectTo()).c_str())),
      curl_(curl_easy_init()) {
  curl_easy_setopt(curl_, CURLOPT_URL, url_.c_str());
  curl_easy_setopt(curl_, CURLOPT_SSL_CTX_FUNCTION, TrustSystemAndServiceCa);
  // libcurl keeps this pointer and the CONNECT_TO list without copying them, so both are members
  // that outlive the handle.
  curl_easy_setopt(curl_, CURLOPT_SSL_CTX_DATA, &ca_);
  // The empty host and port before "::" match every request: the connection goes to the local
  // service, while the URL's host still serves for the Host header and the certificate check.
  curl_easy_setopt(curl_, CURLOPT_CONNECT_TO, connectTo_);
  // No certificate file or folder of libcurl's own, as the client sets it
  // (and so one connection serves both).
  curl_easy_setopt(curl_, CURLOPT_CAINFO, nullptr);
  curl_easy_setopt(curl_, CURLOPT_CAPATH, nullptr);
  curl_easy_setopt(curl_, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl_, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
  curl_easy_setopt(curl_, CURLOPT_USERAGENT, "Varnoke/1.0");
  curl_easy_setopt(curl_, CURLOPT_ACCEPT_ENCODING, "gzip, deflate");
  curl_easy_setopt(curl_, CURLOPT_WRITEFUNCTION, Collect);
  curl_easy_setopt(curl_, CURLOPT_WRITEDATA, &body_);
  curl_easy_setopt(curl_, CURLOPT_HEADERFUNCTION, KeepEtag);
  curl_easy_setopt(curl_, CURLOPT_HEADERDATA, &etag_);
  curl_easy_setopt(curl_, CURLOPT_PREREQFUNCTION, NoteSending);
  curl_easy_setopt(curl_, CURLOPT_PREREQDATA, &sendingAt_);
  headers_ = curl_slist_append(headers_, ("Authorization: Bearer " + token).c_str());
  if (!ifNoneMatch.empty()) headers_ = curl_slist_append(headers_, ("If-None-Match: " + ifNoneMatch).c_str());
  // An empty body leaves the request a GET; setting POSTFIELDS turns it into a POST.
  if (!body.empty()) {
    headers_ = curl_slist_append(headers_, "Content-Type: application/json");
    SetBody(body);
  }
  curl_easy_setopt(curl_, CURLOPT_HTTPHEADER, headers_);
}

BareHandle::~BareHandle() {
  // The handle goes first, as it still refers to both lists.
  curl_easy_cleanup(curl_);
  curl_slist_free_all(headers_);
  curl_slist_free_all(connectTo_);
}

void BareHandle::SetBody(const std::string& body) {
  // POSTFIELDS isn't copied by libcurl, so the text is kept in a member until the next body
  // replaces it.
  postBody_ = body;
  curl_easy_setopt(curl_, CURLOPT_POSTFIELDSIZE, static_cast<long>(postBody_.size()));
  curl_easy_setopt(curl_, CURLOPT_POSTFIELDS, postBody_.c_str());
}

long BareHandle::Perform() {
  body_.clear();
  long status = 0;
  if (curl_easy_perform(curl_) != CURLE_OK) return 0;
  curl_easy_getinfo(curl_, CURLINFO_RESPONSE_CODE, &status);
  return status;
}

long BareHandle::PerformOnPooledConnection() {
  body_.clear();
  const HttpRoute route = ReadHttpRoute();
  const PooledConnection pooled =
      AcquireConnection(ConnectionKey{kDefaultApiHost, 443, route.connectTo, route.caFile});
  if (!pooled) return 0;
  CURLcode result = CURLE_FAILED_INIT;
  // Open connections are held by the multi handle, so the request has to run inside it to reuse
  // one.
  if (curl_multi_add_handle(pooled.multi, curl_) == CURLM_OK) {
    for (bool done = false; !done;) {
      int running = 0;
      curl_multi_perform(pooled.multi, &running);
      int left = 0;
      while (CURLMsg* message = curl_multi_info_read(pooled.multi, &left)) {
        if (message->msg == CURLMSG_DONE && message->easy_handle == curl_) {
          result = message->data.result;
          done = true;
        }
      }
      // Nothing runs and no result came: the loop ends with the result still at CURLE_FAILED_INIT,
      // which gives 0.
      if (!done && running == 0) break;
      if (!done) curl_multi_poll(pooled.multi, nullptr, 0, 1000, nullptr);
    }
    // The handle is taken out before the connection goes back, so the next borrower doesn't find
    // it there.
    curl_multi_remove_handle(pooled.multi, curl_);
  }
  ReleaseConnection(pooled, false);
  long connects = 0;
  long status = 0;
  curl_easy_getinfo(curl_, CURLINFO_NUM_CONNECTS, &connects);
  // A request that had to open a connection counts as failed even with status 200, since it didn't
  // use the pooled one.
  if (result != CURLE_OK || connects != 0) return 0;
  curl_easy_getinfo(curl_, CURLINFO_RESPONSE_CODE, &status);
  return status;
}
