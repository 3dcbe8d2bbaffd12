/*
 * Reads the route from the environment and checks the connect-to value by its form alone, without
 * looking the address up. A malformed value stays in connectTo beside a filled error, so error has
 * to be read first.
 */
#include "platform/http/http_route.h"

#include <cstdlib>

#include "platform/http/request_headers.h"

namespace {

std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::string(value) : std::string();
}

}  // namespace

bool IsValidConnectTo(const std::string& value) {
  // The last colon splits the value: [::1]:8443 gives [::1] and 8443, while ::1:8443 leaves ::1,
  // refused below for colons outside brackets.
  const auto colon = value.rfind(':');
  if (colon == std::string::npos || colon == 0) return false;
  const std::string address = value.substr(0, colon);
  const std::string port = value.substr(colon + 1);
  if (!IsVisibleAscii(address)) return false;
  const bool bracketed = address.front() == '[' && address.back() == ']' && address.size() > 2;
  if (!bracketed && address.find_first_of(":[]") != std::string::npos) return false;
  // Five digits keep number at 99999 or less, so it cannot overflow.
  if (port.empty() || port.size() > 5) return false;
  int number = 0;
  for (char c : port) {
    if (c < '0' || c > '9') return false;
    number = number * 10 + (c - '0');
  }
  return number >= 1 && number <= 65535;
}

HttpRoute ReadHttpRoute() {
  HttpRoute route;
  route.connectTo = Environment("VARNOKE_CONNECT_TO");
  route.caFile = Environment("VARNOKE_CA_FILE");
  if (!route.connectTo.empty() && !IsValidConnectTo(route.connectTo)) {
    route.error = "VARNOKE_CONNECT_TO is not ADDRESS:PORT";
  }
  return route;
}
