// The --act file: actions applied before the first request, so a demo or a
// script can start the service with claims and lights already set; and the
// --faults file: fault rules in force from the first request, for a soak.
#include <fstream>
#include <sstream>

#include "localservice/api.h"
#include "localservice/faults.h"

namespace {

// The file's JSON array of `what`; false with a message when it is none.
bool ReadArrayFile(const std::string& file, const char* what, nlohmann::json& list, std::string& error) {
  std::ifstream in(file);
  if (!in) {
    error = file + ": cannot be read";
    return false;
  }
  std::ostringstream text;
  text << in.rdbuf();
  list = nlohmann::json::parse(text.str(), nullptr, false);
  if (!list.is_array()) {
    error = file + ": expected a JSON array of " + what;
    return false;
  }
  return true;
}

}  // namespace

bool AddStartFaults(FaultTable& faults, const std::string& file, std::string& error) {
  nlohmann::json rules;
  if (!ReadArrayFile(file, "fault rules", rules, error)) return false;
  for (std::size_t i = 0; i < rules.size(); ++i) {
    FaultRule rule;
    std::string why;
    if (!ParseFaultRule(rules[i], rule, why)) {
      error = file + ": rule " + std::to_string(i + 1) + ": " + why;
      return false;
    }
    faults.Add(std::move(rule));
  }
  return true;
}

bool ApplyStartActions(ServiceState& state, const std::string& file, std::string& error) {
  nlohmann::json actions;
  if (!ReadArrayFile(file, "actions", actions, error)) return false;
  for (std::size_t i = 0; i < actions.size(); ++i) {
    ApiReply reply;
    if (!actions[i].is_object()) {
      error = file + ": action " + std::to_string(i + 1) + " is not a JSON object";
      return false;
    }
    if (!ApplyTestAction(state, actions[i], reply)) {
      error = file + ": action " + std::to_string(i + 1) + " refused: " + reply.body;
      return false;
    }
  }
  return true;
}
