// Where requests really go and whom they trust, read from the environment at
// every request (tests start a new local service per case):
//   VARNOKE_CONNECT_TO=ADDRESS:PORT  every connection goes there instead, as
//                                    curl's connect-to does; the request keeps
//                                    its host name for TLS and Host
//   VARNOKE_CA_FILE=FILE             a CA trusted besides the system's
// Certificate and host-name checking stay on either way.
#pragma once

#include <string>

struct HttpRoute {
  std::string connectTo;  // "" or "ADDRESS:PORT" (an IPv6 address in brackets)
  std::string caFile;     // "" or a path
  std::string error;      // not empty when VARNOKE_CONNECT_TO is malformed
};

HttpRoute ReadHttpRoute();

// Checks a connect-to value: a non-empty address of visible ASCII (no ':'
// unless it is a bracketed IPv6 address), a colon and a port 1..65535.
bool IsValidConnectTo(const std::string& value);
