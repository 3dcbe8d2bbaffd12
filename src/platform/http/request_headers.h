// The header lines our requests add to what every request carries (Host,
// User-Agent "Varnoke/1.0", Accept-Encoding "gzip, deflate"), and the checks
// that keep caller text from bending a request.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// In this order, each only when its condition holds: the JSON content type
// when `body` is not empty, the bearer `token` when not empty, If-None-Match
// with `ifNoneMatch` when not empty. No CR LF at the ends.
std::vector<std::string> BuildRequestHeaderLines(const std::string& body, const std::string& token,
                                                 const std::string& ifNoneMatch);

// True when every byte is visible ASCII (0x21..0x7E); an empty text passes.
// Anything else could end a header early or be read differently by a peer.
bool IsVisibleAscii(std::string_view text);

// Why a request with these parts must not be sent (empty when it may): a host
// that is not a plain DNS name or address, a path that does not start with
// '/' or holds bytes outside visible ASCII, and a token or entity tag that
// would not go into a header unchanged. Never quotes the token itself.
std::string RequestRefusalReason(const std::string& host, int port, const std::string& path,
                                 const std::string& token, const std::string& ifNoneMatch);
