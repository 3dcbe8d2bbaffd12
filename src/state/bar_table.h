// Finding a stop bar in a table of records (barTable, or a copy of it).
#pragma once

#include <string>
#include <vector>

#include "state/records.h"
#include "state/stamped_table.h"

// The first record with that airport and id (exact comparison), or null. The
// caller holds stateMutex when `bars` is barTable.
StopBar* FindStopBar(std::vector<StopBar>& bars, const std::string& airport, const std::string& id);
const StopBar* FindStopBar(const std::vector<StopBar>& bars, const std::string& airport, const std::string& id);

// The same record of the shared table, to write: moves the table's stamp
// when there is one.
StopBar* EditStopBar(StampedTable<StopBar>& bars, const std::string& airport, const std::string& id);
