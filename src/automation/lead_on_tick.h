// The lead-on evaluation's tick: copies the shared tables under stateMutex
// (of the bars and lines only what switches, while the map stays the same),
// runs the engine (lead_on_evaluation.h) without the lock, and hands back
// what changed: the state documents and lit-line commands for the worker,
// and, under the lock, the display state of the lines, the mini windows,
// picks, status texts and subjects the scope draws. Host thread only.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "automation/lead_on_evaluation.h"
#include "state/traffic.h"

// The evaluation's memory from tick to tick. Host thread only.
extern LeadOnMemory leadOnMemory;

// Whether a tick has anything to do: lines to evaluate, lines to forget or
// states the worker handed back. Takes stateMutex; the caller must not hold it.
bool HasLeadOnWork();

// One evaluation over `traffic`. Adds the lead-on lines' states to
// `stateDocuments` (ICAO -> {light name: lit}; the REL tick's states may be
// there already) and appends the lit-line commands (ICAO, JSON text) to
// `litLineCommands`. Takes stateMutex briefly, several times; the caller
// must not hold it.
void EvaluateLeadOns(const TrafficSnapshot& traffic, std::map<std::string, nlohmann::json>& stateDocuments,
                     std::vector<std::pair<std::string, std::string>>& litLineCommands);

// Queues the documents (those not empty) and then the commands for the
// service worker, in that order. Takes stateMutex; the caller must not hold it.
void QueueLightStatePosts(const std::map<std::string, nlohmann::json>& stateDocuments,
                          const std::vector<std::pair<std::string, std::string>>& litLineCommands);
