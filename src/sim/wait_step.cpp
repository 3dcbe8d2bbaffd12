/*
 * Reads a "waitFor" step into checked values and counts the matching lines of a file. Errors in
 * the step surface while it is read, each with the path of the member at fault.
 */
#include "sim/wait_step.h"

#include <filesystem>
#include <fstream>

#include "sim/json_reader.h"

WaitForStep ReadWaitFor(const nlohmann::json& value, const std::string& path) {
  JsonObject object(value, path);
  object.AllowOnly({"file", "line", "count", "within"});
  WaitForStep step;
  step.file = object.Text("file", "the file to watch, relative to the output folder");
  const std::filesystem::path file(step.file);
  if (step.file.empty() || file.is_absolute()) FailAt(object.PathOf("file"), "must be a file inside the output folder");
  for (const auto& part : file)
    if (part == "..") FailAt(object.PathOf("file"), "must be a file inside the output folder (no \"..\")");
  step.pattern = object.Text("line", "a regular expression for the line to wait for");
  try {
    // Compiled here so that a bad pattern is reported on reading and the step carries a ready
    // regex.
    step.regex = std::regex(step.pattern, std::regex::ECMAScript);
  } catch (const std::regex_error& e) {
    FailAt(object.PathOf("line"), "not a valid regular expression: " + std::string(e.what()));
  }
  step.count = object.IntegerOr("count", 1);
  if (step.count < 1) FailAt(object.PathOf("count"), "must be at least 1");
  step.within = object.Number("within", "the seconds the lines may take to appear");
  // Written as a negation so that NaN is refused too.
  if (!(step.within >= 0)) FailAt(object.PathOf("within"), "must not be negative");
  return step;
}

// Reads the whole file on each call, so the result is a total, not the lines added since. A line
// with two matches counts once, and a last line without a newline counts too.
int CountMatchingLines(const std::string& file, const std::regex& regex) {
  std::ifstream in(file, std::ios::binary);
  int count = 0;
  for (std::string line; std::getline(in, line);)
    if (std::regex_search(line, regex)) ++count;
  return count;
}
