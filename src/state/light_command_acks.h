// What the service's answer to a posted bar or IHP command does to the pending
// entries and the records: confirm them, reset the partners the service left
// unchanged, or undo the whole group after a refusal.
//
// Every operation works on barTable, the pending maps, recentBarClears and
// changeCounter, and expects the caller to hold stateMutex, except
// DescribeLinkedPartners, which is pure.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "state/records.h"
#include "state/stamped_table.h"

// What one name of an acknowledged command comes to.
struct AckOutcome {
  std::string name;
  std::int32_t outcome = 0;  // 0 nothing to do, 1 confirmed, 2 reset
  bool value = false;        // the on value a bar reset sets (not read for IHPs)
};
inline constexpr std::int32_t kAckNone = 0;
inline constexpr std::int32_t kAckConfirmed = 1;
inline constexpr std::int32_t kAckReset = 2;

// Marks the bar's entry (key(command.airport, barId)) acknowledged when its
// stamp and on match and `served` equals `on`; stores `served` as the first
// matching record's serverOn either way.
void ApplyBarAcknowledgement(StampedTable<StopBar>& bars, std::map<std::string, PendingBarCommand>& pending,
                             const LightCommand& command, const std::string& barId, bool on, std::uint64_t stamp,
                             bool served);

// The IHP twin: acknowledges on a matching sequence and desired state and
// keeps the service's state and lit value in the record.
void ApplyIhpAcknowledgement(StampedTable<StopBar>& bars, std::map<std::string, PendingIhpCommand>& pending,
                             const LightCommand& command, const std::string& id, std::int32_t state,
                             std::int32_t sequence, bool servedLit);

// Applies the answer `reply` (null: none) to the command's partners, and with
// `revert` also to the command itself, on barTable and pendingBarCommands:
// partners the service left in another state, and with `revert` every entry
// of the command's stamp, are reset; the others are confirmed. Returns the
// reset names, the command's own first. A reply must be given when `revert`
// is false.
std::vector<std::string> AcknowledgeBarCommand(const LightCommand& command, const nlohmann::json* reply,
                                               bool revert);

// The IHP twin on pendingIhpCommands, reading the reply's "ihpOverride".
std::vector<std::string> AcknowledgeIhpCommand(const LightCommand& command, const nlohmann::json* reply,
                                               bool revert);

// " (linked: B2, B3 reverted with it)" for the names other than the command's
// own light key; empty when there is none.
std::string DescribeLinkedPartners(const LightCommand& command, const std::vector<std::string>& names);
