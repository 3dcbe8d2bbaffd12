#include "util/tick_log.h"

#include <mutex>
#include <vector>

#include "util/log.h"
#include "util/paths.h"
#include "util/service_text.h"

namespace {

// The line without its control bytes, cut as a product log line is.
std::string CleanLine(std::string_view line) {
  return NeedsCleaning(line, kLogLineCap) ? CleanServiceText(line, kLogLineCap) : std::string(line);
}

}  // namespace

std::string TickLogPath(TickLog log) {
  switch (log) {
    case TickLog::kThl:
      return PluginFolder() + "/THL.log";
    case TickLog::kRel:
      return PluginFolder() + "/REL.log";
    case TickLog::kLead:
      break;
  }
  return PluginFolder() + "/LEAD.log";
}

std::string CleanTickLogBlock(std::string_view block) {
  if (block.empty()) return {};
  std::vector<std::string_view> pieces;
  for (std::size_t start = 0;;) {
    const std::size_t end = block.find('\n', start);
    pieces.push_back(block.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  // What follows the last line feed is the end of the block.
  if (pieces.size() > 1 && pieces.back().empty()) pieces.pop_back();
  // Blank lines the engine ends its block with stay.
  std::size_t trailing = pieces.size();
  while (trailing > 1 && pieces[trailing - 1].empty()) --trailing;
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < trailing; ++i) {
    if (i == 0 || (!pieces[i].empty() && pieces[i].front() == ' ')) {
      lines.emplace_back(pieces[i]);
    } else {
      lines.back() += pieces[i];
    }
  }
  lines.resize(lines.size() + (pieces.size() - trailing));
  std::string text;
  for (const std::string& line : lines) {
    text += CleanLine(line);
    text += '\n';
  }
  return text;
}

void WriteTickLog(TickLog log, std::string_view block) {
  const std::string text = CleanTickLogBlock(block);
  std::lock_guard<std::mutex> lock(logMutex);
  AppendToRollingLog(TickLogPath(log), text);
}
