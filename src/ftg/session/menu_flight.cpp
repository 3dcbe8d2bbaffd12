/*
 * Holds the menu's state, initially no flight and position -1.
 */
#include "ftg/session/menu_flight.h"

std::string ftgPanelCallsign;
std::string ftgPanelIcao;
FtgMenuPos ftgMenuPos;
bool ftgMenuFromTag = false;
