// The lead-on evaluation's view of an installed map: the bars and lines of
// the tables as dense slots of their keys, each bar's lines, and the texts
// made of a line's key once (its light's name, its out-of-service key).
// Built when the map's bars or lines come, go or move in the tables; the
// evaluation's memory is kept by slot and moves to the new slots by key
// then. Pure.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "automation/slot_table.h"
#include "state/records.h"

struct LeadOnLayout {
  // What it was made of: per bar its airport and id, per line its airport,
  // bar and id, in table order.
  std::vector<std::string> barAirports, barIds;
  std::vector<std::string> lineAirports, lineBars, lineIds;

  // key(ICAO, bar id) and key(ICAO, line id), each distinct key one slot;
  // bars (lines) under one key share it.
  std::shared_ptr<const SlotKeys> barKeys = std::make_shared<SlotKeys>();
  std::shared_ptr<const SlotKeys> lineKeys = std::make_shared<SlotKeys>();
  std::vector<std::uint32_t> barSlots;   // per bar of the table
  std::vector<std::uint32_t> lineSlots;  // per line of the table
  std::vector<std::vector<int>> barLines;  // per bar: its lines (table indices), in table order
  std::vector<std::string> leadNames;      // per line: "LEAD-" + id, as the service names its light
  std::vector<std::string> inopKeys;       // per line: key(ICAO, "LEAD-" + id)

  // The bars and lines are those it was made of, in the same places.
  bool Fits(const std::vector<StopBar>& bars, const std::vector<LeadOnLine>& lines) const;
};

LeadOnLayout MakeLeadOnLayout(const std::vector<StopBar>& bars, const std::vector<LeadOnLine>& lines);
