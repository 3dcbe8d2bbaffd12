/*
 * Gathers the diagnostic text of one bar and decides whether it is written this tick.
 * LogResolution and LogLine each add to two strings of the same BarLog: text, which a person
 * reads, and signature, which holds only the parts whose change deserves a new entry.
 * ThrottleBarLog comes last and compares the signature with the one stored in memory_ before
 * appending the text to tickLog_.
 */
#include "automation/lead_on_pass.h"

#include <cstring>

#include "state/geometry.h"

namespace {

std::string BarName(const StopBar& bar) { return bar.name.empty() ? bar.id : bar.name; }

}  // namespace

// Distances, angles and speeds go into the text only; the signature takes callsigns and labels, so
// an aircraft that merely moves does not force a new entry.
void LeadOnPass::LogResolution(BarLog& log, const StopBar& bar, std::size_t b, const LeadOnLineHit& hit, bool mine,
                               bool lvp) {
  log.text += "  bar " + BarName(bar) + "  GREEN" + (mine ? " mine" : " NOT-MINE") + "  lvp=" +
              std::to_string(bar.lvp) + (lvp ? "/LVP" : "/normal") + "\n";
  log.text += "    resolve: " + (hit.subject.empty() ? std::string("(nobody)") : hit.subject) + " -> " +
              (hit.index >= 0 ? "line " + std::to_string(hit.index + 1) : std::string("nothing")) +
              (hit.ambiguous ? " [AMBIGUOUS]" : "") + "  " + hit.reason + "\n";
  log.signature += std::to_string(hit.index) + "," + hit.subject + "," + (hit.ambiguous ? "A" : "-") + "," +
                   hit.reason + "|";
  const BarInfo& info = FetchBarInfoOnce(b);
  std::vector<SensorRow> rows;
  ClassifyBarTraffic(info.targets, info.summary, in_.tuning, &rows);
  int outOfReach = 0;
  for (const SensorRow& row : rows) {
    // Added before the out-of-reach rows are skipped, so such an aircraft coming or going changes
    // the signature although the text only counts it.
    log.signature += row.callsign + ":" + row.label + ";";
    if (std::strcmp(row.label, kLabelOutOfReach) == 0) {
      ++outOfReach;
      continue;
    }
    log.text += "      " + row.callsign + "  d=" + FormatOneDecimal(row.distanceM) + "m side=" +
                FormatOneDecimal(row.sideDeg) + " nose=" + FormatOneDecimal(row.noseDeg) +
                " close=" + FormatOneDecimal(row.closingMs) + "m/s   " + row.label + "\n";
  }
  if (outOfReach > 0) log.text += "      (+" + std::to_string(outOfReach) + " out of reach)\n";
  log.signature += "|";
}

void LeadOnPass::LogLine(BarLog& log, const StopBar& bar, int index, const LeadOnLine& line,
                         const std::vector<LatLon>& polyline, const LeadOnResolverParams& params,
                         const LeadOnRowMemory& row, bool litByClearance, bool held, bool dropped, bool mine,
                         bool claimUnconfirmed, int displayedCut, int sentCut) {
  if (!log.headed) {
    log.headed = true;
    log.text += "  bar " + BarName(bar) + (dropped ? "  GREEN" : "  RED") + (mine ? " mine" : " NOT-MINE") +
                (claimUnconfirmed ? " MUTED" : "") + "\n";
  }
  // Clearance takes precedence where both reasons apply; the sensor details below still follow
  // whenever held is set.
  const char* state = litByClearance ? "LIT(clearance)" : held ? "LIT(sensors)" : "dark";
  log.text += "    line " + std::to_string(index + 1) + " " + (line.rwy.empty() ? std::string("cross") : line.rwy) +
              "  " + state;
  log.signature += std::to_string(index + 1) + (dropped ? "d" : "o") + line.rwy + "," + state;
  if (held) {
    log.busy = true;
    const double length = LineLengthMetres(polyline);
    const char* aligned = line.displayLights.empty()                              ? ""
                          : line.displayS1 >= 0 || line.displayS2 >= 0 ? " [aligned row, own s1/s2]"
                                                                                  : " [aligned row]";
    // A corr of 0 or less is shown as 15.0. The sent cut is added only when it differs: 3
    // displayed and 5 sent reads "cut=3(wire 5)".
    log.text += std::string("  armed s1=") + (row.sets.pastFirstBlock ? "1" : "0") +
                " s2=" + (row.sets.crossedEnd ? "1" : "0") + " mark=" +
                FormatOneDecimal(ClampLeadOnWindow(length, params)) + "/" + FormatOneDecimal(length) +
                "m corr=" + FormatOneDecimal(line.corr > 0 ? line.corr : 15.0) +
                "m cut=" + std::to_string(displayedCut) +
                (sentCut != displayedCut ? "(wire " + std::to_string(sentCut) + ")" : "") + aligned +
                " rear=" + FormatOneDecimal(MinimumOverEntries(row.sets)) + "m";
    // The armed flags and the displayed cut count as a change; mark, rear and the track times do
    // not, so they can drift without a new entry.
    log.signature += std::string(",") + (row.sets.pastFirstBlock ? "1" : "0") + (row.sets.crossedEnd ? "1" : "0") +
                     "," + std::to_string(displayedCut);
    for (const auto& [callsign, aircraft] : row.sets.tracked) {
      log.text += "\n        track " + callsign + " s=" + FormatOneDecimal(aircraft.along) +
                  " lastSeen=" + FormatOneDecimal(in_.now - aircraft.lastSeen) + "s lastMoved=" +
                  FormatOneDecimal(in_.now - aircraft.lastMoved) + "s fromBar=" + (aircraft.fromBar ? "1" : "0");
      log.signature += std::string(",") + (aircraft.fromBar ? "1" : "0") + callsign;
    }
  }
  log.text += "\n";
  log.signature += "|";
}

void LeadOnPass::ThrottleBarLog(const std::string& key, const BarLog& log) {
  // No text means there is nothing to report: the stored signature and time go, so the bar's next
  // text is written at once.
  if (log.text.empty()) {
    memory_.leadLogSignatures.erase(key);
    memory_.leadLogTimes.erase(key);
    return;
  }
  const auto signature = memory_.leadLogSignatures.find(key);
  const auto written = memory_.leadLogTimes.find(key);
  const double quiet = log.busy ? kBusyLogQuietSec : kIdleLogQuietSec;
  // An unchanged signature is held back until the quiet seconds have passed since the last write.
  // The time is stored only on writing, so skipped ticks do not prolong the silence.
  if (signature != memory_.leadLogSignatures.end() && signature->second == log.signature &&
      written != memory_.leadLogTimes.end() && in_.now - written->second < quiet) {
    return;
  }
  memory_.leadLogSignatures[key] = log.signature;
  memory_.leadLogTimes[key] = in_.now;
  tickLog_ += log.text;
}
