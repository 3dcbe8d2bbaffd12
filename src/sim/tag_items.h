// The plug-in's part of the aircraft tags: on every refresh the host asks
// the plug-in for each tag item type it registered, for every aircraft on the
// scope (OnTagItemRequest), and draws what comes back beside the aircraft.
#pragma once

#include <string>
#include <vector>

#include "platform/host/RevaDiridPlugIn.h"
#include "sim/traffic.h"

struct TagItemType {
  int code = 0;
  std::string name;
};

struct TagItemText {
  int code = 0;
  std::string text;         // at most 15 characters
  bool hasColour = false;   // the plug-in gave its own colour
  COLORREF colour = 0;
};

struct AircraftTagItems {
  std::size_t target = 0;   // the traffic's index
  std::vector<TagItemText> items;  // one per registered type, in registration order
};

// Asks `plugIn` for every item of `types` for every aircraft on the scope, in
// the traffic's order; `milliseconds` gets the time the calls took. Each call
// is watched like every other call into the plug-in. Host thread, between
// plug-in calls.
std::vector<AircraftTagItems> RequestTagItems(RevaDiridPlugIn::CPlugIn* plugIn, const Traffic& traffic,
                                              const std::vector<TagItemType>& types, double* milliseconds);
