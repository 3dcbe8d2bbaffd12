// The radar screens the host holds, for code below host/ that acts on one of
// them or asks them all to repaint (the FTG tag functions, a popup's answer).
// host/ owns the screens and installs the lister when it makes a screen;
// without a lister there are none. Host thread only.
#pragma once

#include <vector>

class ScopeScreen;

using LiveScreensLister = std::vector<ScopeScreen*> (*)();

void SetLiveScreensLister(LiveScreensLister lister);

// Every live screen, in the order the host made them.
std::vector<ScopeScreen*> LiveScreens();
