/*
 * Keeps the set of airports whose bars are installed but whose light status has not been applied.
 * An install works the set out anew, an applied status takes its airport out, and clicks and
 * drawing can ask whether an airport is still in it. Log lines are handed back to the caller
 * instead of being written here.
 */
#include "state/unread_light_status.h"

#include "util/service_text.h"

std::set<std::string> lightStatusUnread;

namespace {

std::string ReadLine(const std::string& airport) {
  return "light status " + CleanServiceText(airport) + ": read - its bars show the service's state";
}

}  // namespace

std::set<std::string> AirportsWithBars(const std::vector<StopBar>& bars) {
  std::set<std::string> airports;
  for (const StopBar& bar : bars) airports.insert(bar.airport);
  return airports;
}

bool NoteInstalledLightStatus(const std::vector<StopBar>& bars, const std::set<std::string>& hadRecords,
                              const std::set<std::string>& applied, std::vector<std::string>& lines) {
  const std::set<std::string> installed = AirportsWithBars(bars);
  std::set<std::string> unread;
  for (const std::string& airport : installed) {
    if (applied.count(airport)) {
      if (lightStatusUnread.count(airport)) lines.push_back(ReadLine(airport));
      continue;
    }
    // Read before and reinstalled without a status: it stays read. One still unread goes on to be
    // kept, without a second log line.
    if (hadRecords.count(airport) && !lightStatusUnread.count(airport)) continue;
    if (!lightStatusUnread.count(airport)) {
      lines.push_back("light status " + CleanServiceText(airport) +
                      ": not read yet - its bars are drawn as not known and take no clicks until it is");
    }
    unread.insert(airport);
  }
  // Built from installed airports alone, so one that lost its bars drops out here without a line.
  if (unread == lightStatusUnread) return false;
  lightStatusUnread = std::move(unread);
  return true;
}

bool NoteLightStatusApplied(const std::string& airport, std::vector<std::string>& lines) {
  if (lightStatusUnread.erase(airport) == 0) return false;
  lines.push_back(ReadLine(airport));
  return true;
}

bool IsLightStatusUnread(const std::string& airport) { return lightStatusUnread.count(airport) > 0; }

std::string LightStatusUnreadText(const std::string& airport) {
  return "light status of " + CleanServiceText(airport) + " not known yet - try again in a moment";
}
