// A record's IHP lights: whether it has them and how its state shows. Apart
// from the light-status application so the light commands can show a
// reverted IHP without including the documents that include them.
#pragma once

#include <cstdint>

#include "state/records.h"

// A record with IHP lights: its type is neither empty nor "bar". Pure.
bool IsSpecialRecord(const StopBar& record);

// Sets the record's IHP state and derives ihpLit by the override rule. Pure
// on its argument; the caller holds stateMutex when it is a barTable record.
void SetIhpState(StopBar& record, std::int32_t state);

// Shows the record's IHP as the service has it, or as a live pending command
// wants it (`pending`, with its state): dark while the record is INOP or on.
// Pure on its argument; the caller holds stateMutex when it is a barTable
// record.
void ShowIhpState(StopBar& record, bool pending, std::int32_t pendingState);
