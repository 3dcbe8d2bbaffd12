/*
 * Holds the armed button and the tag functions' copy, and decides whether a click confirms. A
 * confirming click must bring the same command, airport and callsign that were armed.
 */
#include "ftg/actions/click_again.h"

#include "util/log.h"

FtgClickAgain clickAgain;
FtgClickAgain tagClickAgain;

void ArmClickAgain(const FtgClickAgain& armed) {
  clickAgain = armed;
  tagClickAgain = FtgClickAgain{};
}

void DisarmClickAgain() {
  clickAgain = FtgClickAgain{};
  tagClickAgain = FtgClickAgain{};
}

void DisarmMenuClickAgain() { clickAgain = FtgClickAgain{}; }

bool IsClickAgain(const std::string& command, const std::string& icao, const std::string& callsign) {
  if (clickAgain.command.empty()) return false;
  // At exactly 3.0 s the click still counts; at 3.1 s both copies are forgotten.
  if (NowSeconds() - clickAgain.armedAt > 3.0) {
    DisarmClickAgain();
    return false;
  }
  // A match does not disarm, so the button stays armed until it expires or is disarmed.
  return clickAgain.command == command && clickAgain.icao == icao && clickAgain.callsign == callsign;
}

std::string ClickAgainAction(const std::string& command) {
  if (command == "clear") return "clear route";
  if (command == "cancel") return "end the FTG session";
  if (command == "horej") return "reject the handoff";
  if (command == "stdhand") return "drop manual join route";
  if (command == "stdhp:-1") return "run the greens past the holding point this route names";
  if (command == "confirm") return "send it anyway";
  return "do it";
}
