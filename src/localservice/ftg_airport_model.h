// What an airport's FTG operations keep beside its state document, apart
// from the operations themselves so the service state can hold it without
// including the model that works on that state.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include <nlohmann/json.hpp>

struct PublishedTaxiNetwork;

// The lit stretch of a flight's route a "window" operation asked for.
struct FtgWindowRecord {
  double s0 = 0.0;
  double s1 = 0.0;
  std::string holdBar;
};

// What an airport's FTG operations keep beside its state document.
struct FtgAirportModel {
  // How a new request is answered: "accept" (the pilot accepts at once),
  // "wait" (it waits in "requests" for a test control) or "decline".
  std::string requestMode = "accept";
  std::map<std::string, FtgWindowRecord> windows;  // by callsign
  std::map<std::int32_t, bool> greenSwitches;      // edges "/greens" switched, by id
};

// A taxi-network revision as the document carries it: null when there is none.
nlohmann::json RevisionOf(const std::string& text);

// The FTG state document an airport starts with: available, no flights, and
// the revisions of its taxi network when it has one.
nlohmann::json InitialFtgDocument(const PublishedTaxiNetwork& network);

// The airport's FTG model for "/_test/state".
nlohmann::json DumpFtgModel(const FtgAirportModel& model);
