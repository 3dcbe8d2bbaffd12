// Airports whose stop bars were installed before any light status of theirs
// was read: until one is applied, every light of theirs shows the record's
// default (off), which is a guess. Their bars are drawn as not known, and no
// click switches one of their lights from that guess.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "state/records.h"

// Exact codes as the records hold them. Guarded by stateMutex.
extern std::set<std::string> lightStatusUnread;

// The airports that have records in `bars`. Pure.
std::set<std::string> AirportsWithBars(const std::vector<StopBar>& bars);

// After an install of every airport's records (`bars`, as installed): an
// airport whose status was applied with them (`applied`) is read; one that
// had no records before (`hadRecords`) and came without its status is
// unread; one without records is forgotten; any other stays as it was. Each
// airport that becomes unread or read gets a product log line in `lines`,
// for the caller to write once stateMutex is free. True when the set
// changed. Caller holds stateMutex.
bool NoteInstalledLightStatus(const std::vector<StopBar>& bars, const std::set<std::string>& hadRecords,
                              const std::set<std::string>& applied, std::vector<std::string>& lines);

// A light status was applied to the airport's records. True, with its log
// line in `lines`, when the airport was unread. Caller holds stateMutex.
bool NoteLightStatusApplied(const std::string& airport, std::vector<std::string>& lines);

// Whether the airport's light states are not known yet. Caller holds
// stateMutex.
bool IsLightStatusUnread(const std::string& airport);

// What the controller reads when a light of the airport cannot be switched
// yet. Pure.
std::string LightStatusUnreadText(const std::string& airport);
