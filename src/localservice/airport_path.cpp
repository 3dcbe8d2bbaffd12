/*
 * Checks the code's form before looking the airport up, so a malformed code and an unknown airport
 * get different answers.
 */
#include "localservice/airport_path.h"

#include "localservice/http_text.h"

AirportState* AirportOfPath(ServiceState& state, const std::string& code, ApiReply& reply) {
  if (!IsAirportCode(code)) {
    ReplyError(reply, 400, "airport code must be 2 to 8 letters and digits");
    return nullptr;
  }
  AirportState* airport = FindAirport(state, code);
  if (!airport) ReplyError(reply, 404, "unknown airport: " + code);
  return airport;
}
