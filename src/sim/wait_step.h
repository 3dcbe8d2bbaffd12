// The script's "waitFor" step: holds the rest of the script until a line
// matching a regular expression has appeared in a file of the run, so a
// scenario waits for what the plug-in does instead of for a time:
//
//   {"at": 2, "waitFor": {"file": "plugin/varnoke.log", "line": "stored",
//                         "count": 1, "within": 30}}
//
// "file" is relative to the output folder; the step holds once the file has
// at least "count" (default 1) lines matching "line" (ECMAScript, searched
// anywhere in the line). While it waits the timer and the refreshes go on;
// when it holds, every later step and the run's end move by the time it
// waited. After "within" seconds without the lines it fails the run (status
// 1) and the script goes on.
#pragma once

#include <regex>
#include <string>

#include <nlohmann/json.hpp>

struct WaitForStep {
  std::string file;     // relative to the output folder
  std::string pattern;  // as written, for messages
  std::regex regex;
  int count = 1;
  double within = 0;
};

// Reads the step's object. Throws InputError naming the place.
WaitForStep ReadWaitFor(const nlohmann::json& value, const std::string& path);

// The number of lines of `file` that `regex` matches; 0 when the file cannot
// be read.
int CountMatchingLines(const std::string& file, const std::regex& regex);
