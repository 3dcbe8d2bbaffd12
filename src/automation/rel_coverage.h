// Which runways the REL entrances cover: a claimed REL runway that no
// entrance serves is told to the controller once, and an entrance that
// serves no runway of its airport's runway data is left out with one log
// line. Pure.
#pragma once

#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "automation/alignment_offsets.h"

// The chat texts for this controller's REL claims (key(ICAO, runway) ->
// mine) that no entrance covers and were not told yet; `warned` keeps the
// keys told while they stay claimed and uncovered, so a claim taken anew, or
// coverage lost again, is told again. Nothing before any REL anchor
// arrived (`anchorCount` 0).
std::vector<std::string> FindUncoveredRelClaims(const std::unordered_map<std::string, bool>& relClaims,
                                                std::size_t anchorCount, const std::vector<RelEntrance>& entrances,
                                                std::set<std::string>& warned);

// The runway names of each airport's runway data (ICAO -> names such as
// "04/22").
using RunwayNamesByAirport = std::map<std::string, std::set<std::string>>;

// Leaves out of `entrances` every one whose runway names match no runway
// of its airport's runway data (an airport without runway data keeps all of
// its entrances) and answers the log lines of those whose key(ICAO, anchor
// id) is not in `reported` yet; `reported` becomes the keys left out now.
std::vector<std::string> DropEntrancesWithoutRunway(std::vector<RelEntrance>& entrances,
                                                    const RunwayNamesByAirport& runways,
                                                    std::set<std::string>& reported);
