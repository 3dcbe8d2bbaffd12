// REL.log, while ".vrn logrel" is on: per tick a header, a line per target
// near a REL direction with the values the prediction works from, and a
// line per entrance with its verdict and why.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "automation/rel_prediction.h"

// The target lines: one per target (outer, snapshot order) and direction
// (inner, list order) where the target lies within 400 m across and 600 m
// beyond the runway's ends. Pure.
std::string FormatRelTargetLines(const RelScene& scene);

// "  KROC A1 ON  * <- JBU401  [arr tPass=...]\n": the star when this tick
// switched the entrance. Pure.
std::string FormatRelEntranceLine(const RelEntrance& entrance, const RelHazardEntry& verdict, bool changed);

// "[12:00:00] REL tick (3 tgt)\n". Pure.
std::string FormatRelTickHeader(const std::string& clock, std::size_t targets);
