// The per-tick diagnostic logs THL.log, REL.log and LEAD.log: their one
// writer and where they are. Each engine builds a tick's block (a first line
// with the time, then lines that begin with a blank) and hands it over
// whole; the writer makes it safe as the product log makes its lines, and
// rolls each file over as the product log is rolled (AppendToRollingLog).
//
// Any thread, also while stateMutex is held (logMutex nests inside it). A
// file that cannot be opened or rolled loses the block silently.
#pragma once

#include <string>
#include <string_view>

enum class TickLog { kThl, kRel, kLead };

std::string TickLogPath(TickLog log);  // plug-in folder + "/THL.log", "/REL.log" or "/LEAD.log"

// Appends `block` to the log under logMutex, cleaned (CleanTickLogBlock),
// rolling the file over first when it would grow past the roll size.
void WriteTickLog(TickLog log, std::string_view block);

// The block as it is written. Every byte below 0x20 but the line feed, and
// 0x7F, is left out, and each line is cut to kLogLineCap bytes as the
// product log's lines are. A line after the first that is empty or does not
// begin with a blank was made by a line break inside a text (a callsign, a
// name from the service), so it goes back onto the line before, the line
// break left out: no text can start a line of its own, such as one that
// looks like a tick's time line. Blank lines at the block's end are kept;
// the block ends with a line feed. Pure.
std::string CleanTickLogBlock(std::string_view block);
