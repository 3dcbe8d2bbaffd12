// Runs the real simulated host (bin/revadirid-sim) as a child process for
// end-to-end tests and reads back what it left: its exit status, chat.txt,
// host.jsonl and its standard output and error.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/test_paths.h"

struct SimChatLine {
  double t = 0;
  std::string handler;
  std::string sender;
  std::array<bool, 5> flags{};
  std::string text;
};

struct SimRunOptions {
  std::string pluginFile = std::string(VARNOKE_BIN_DIR) + "/varnoke.so";
  int servicePort = 0;  // 0: a loopback port that refuses every connection
  std::string caFile;   // empty: no --ca
  // A bound on the whole run, so a stuck sim fails the test instead of
  // hanging the suite; not a measure of anything. A scenario's own waits
  // bound a run that is not stuck, and on a loaded machine they may add up
  // past two minutes; the bound stays below ctest's 300 s, so the test still
  // says what the run left.
  double timeoutSeconds = 240;
};

struct SimRun {
  int exitCode = -1;      // the sim's status; 128 + N when signal N ended it
  bool timedOut = false;  // killed after SimRunOptions::timeoutSeconds
  std::vector<SimChatLine> chat;
  std::vector<nlohmann::json> events;  // host.jsonl, one object per line
  std::string stdoutText;
  std::string stderrText;

  std::vector<std::string> ChatTexts() const;
  // The events whose "event" is `name`, in order.
  std::vector<nlohmann::json> Events(std::string_view name) const;
  // Everything the run left, for a failing assertion's message.
  std::string Describe() const;
};

// Writes `scenario` to `outDir` + ".scenario.json" and runs it; relative
// paths inside it resolve from there, so tests use absolute ones.
SimRun RunSim(const nlohmann::json& scenario, const std::string& outDir,
              const SimRunOptions& options = {});
// Runs the scenario file as it is (also one that is not valid JSON).
SimRun RunSimFile(const std::string& scenarioFile, const std::string& outDir,
                  const SimRunOptions& options = {});

// A "waitFor" step's value: holds the script until the product log has a
// line matching the regular expression `line`, 60 s at most.
nlohmann::json WaitForProductLog(const std::string& line);

// The sector entry of EDDF that the end-to-end scenarios share: its reference
// point and the runway 07C/25C.
nlohmann::json EddfSectorEntry();

// Parses chat.txt's text: t, handler, sender, five 0/1 flags, text, separated
// by tabs, with \\, \t, \n and \r escaped in the texts.
std::vector<SimChatLine> ParseSimChat(const std::string& text);
