// Clicks and drags on the follow-the-greens objects of the radar screen: the
// traffic dots that open a flight's FTG menu, the marks, nodes and picks of a
// route being built or previewed, and the FTG panels' handles. Each acts only
// in the state its object belongs to and otherwise does nothing. Host thread;
// the caller must not hold stateMutex.
#pragma once

#include <string>

#include "platform/gdi/wintypes.h"

class ScopeScreen;

// True for the types of the FTG objects (7004 to 7008, 7012, 7013), which
// CVrnScreen hands here instead of to the scope.
bool IsFtgObject(int type);

// A click of `button` (the left one only) on the FTG object `id` of `type`.
void ClickFtgObject(ScopeScreen& screen, int type, const std::string& id, POINT point, RECT area, int button);

// One drag step of the FTG object to `area` (released: the last step): the
// list panel (saved on release), the aircraft menu and the network nodes.
void DragFtgObject(ScopeScreen& screen, int type, const std::string& id, RECT area, bool released);

// Traffic dot (7006), id the callsign: opens the flight's FTG menu at the
// dot, or says in ftgNotice why FTG is not offered there.
void ClickTrafficDot(ScopeScreen& screen, const std::string& callsign, RECT area);

// Preview route line (7004), id ICAO 0x1F number: a Shift-click on the route
// sets or removes the greens-end mark.
void ClickGreensEndMark(ScopeScreen& screen, const std::string& id, POINT point, bool shift);

// Network node (7005), id ICAO 0x1F node: builds the route through the node.
void ClickFtgNode(ScopeScreen& screen, const std::string& id, bool ctrl);

// Join-route pick (7012) and holding-point pick (7013), id ICAO 0x1F number.
void ClickJoinRoutePick(ScopeScreen& screen, const std::string& id);
void ClickHoldPointPick(ScopeScreen& screen, const std::string& id);

// One drag step on a network node (7005): with Ctrl, the release takes the
// node out of the vias; without, the route point follows the drag.
void DragFtgNode(ScopeScreen& screen, const std::string& id, RECT area, bool released, bool ctrl);
