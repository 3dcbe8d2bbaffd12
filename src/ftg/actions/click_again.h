// The second click some commands of the aircraft menu ask for: the button a
// first click armed, and whether a click confirms it. Host thread only, no lock.
#pragma once

#include <string>

// The button armed by a first click of a command that needs a second one
// within 3 s (end a session, reject a handoff, ...). An empty command: none.
struct FtgClickAgain {
  std::string command;
  std::string callsign;
  std::string icao;
  double armedAt = 0.0;  // NowSeconds
};
extern FtgClickAgain clickAgain;

// The tag functions' copy of what they armed. On the host a tag press
// begins with a button press outside the aircraft menu, which disarms the
// menu's own; the copy lets the same function pressed again confirm.
// Anything else that disarms the menu's disarms it too.
extern FtgClickAgain tagClickAgain;

// Arms a button for the menu; the tag functions' earlier arming goes.
void ArmClickAgain(const FtgClickAgain& armed);

// Forgets the armed button, the menu's and the tag functions' copy.
void DisarmClickAgain();

// Forgets only the menu's: the host's press outside the menu, which every
// tag press begins with (ResetClickAgain, ftg_view.h).
void DisarmMenuClickAgain();

// True when `command` is armed for the flight and at most 3 s old; an older
// arming is forgotten on the way.
bool IsClickAgain(const std::string& command, const std::string& icao, const std::string& callsign);

// The words after "Click again to " for an armed command.
std::string ClickAgainAction(const std::string& command);
