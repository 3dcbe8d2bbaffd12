// ".vrn ftg <callsign> [ICAO] [cancel|off]": asks the service for a
// follow-the-greens route on a pilot's behalf, or withdraws the request. The
// service worker sends the queued operation with its next pass; the chat
// confirms it once the service took it, and the FTG notice tells when it did
// not (no token, a refusal, no answer).
#include <mutex>

#include "host/chat_commands.h"
#include "host/chat_words.h"
#include "host/plugin.h"
#include "state/ftg_state.h"
#include "state/ftg_words.h"
#include "state/keys.h"
#include "state/shared_state.h"
#include "state/target_airport.h"

namespace {

// The airport the request is for: the one typed, else where the aircraft
// stands, else the first active airport. A typed code that cannot be an
// airport resolves to none, so it never reaches a request path.
std::string ResolveAirport(CVrnPlugIn& plugin, const FtgArguments& ftg) {
  if (!ftg.airport.empty()) return IsPlausibleAirportCode(ftg.airport) ? ftg.airport : std::string();
  std::string airport = AirportOfTarget(plugin.RadarTargetSelect(ftg.callsign.c_str()));
  if (!airport.empty()) return airport;
  std::lock_guard<std::mutex> lock(stateMutex);
  return activeAirports.empty() ? std::string() : activeAirports.front();
}

}  // namespace

void RunFtgCommand(const ChatCommand& command) {
  const FtgArguments ftg = ReadFtgArguments(command.args);
  if (ftg.callsign.empty()) {
    ChatReply("usage: .vrn ftg <callsign> [ICAO] [cancel]");
    return;
  }
  const std::string airport = ResolveAirport(command.plugin, ftg);
  if (airport.empty()) {
    ChatReply("FTG: no airport resolved - give one: .vrn ftg " + ftg.callsign + " LTFM");
    return;
  }
  const std::string kind = ftg.cancel ? "cancel" : "request";
  bool queued = false;
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    // A withdrawal is always allowed; a request only for a pilot whose client
    // shows the greens.
    if (ftg.cancel || ftgCapableCallsigns.count(ftg.callsign)) {
      FtgOp op;
      op.kind = kind;
      op.icao = airport;
      op.callsign = ftg.callsign;
      op.sentReply = "FTG " + kind + " for " + ftg.callsign + " @ " + airport + " sent.";
      QueueFtgOp(std::move(op));
      ftgRequestedKeys.insert(airport);
      queued = true;
    }
  }
  if (!queued) {
    ChatReply("FTG: " + ftg.callsign + " - pilot's client cannot do FTG here");
    return;
  }
}
