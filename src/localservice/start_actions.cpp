// The --act file: actions applied before the first request, so a demo or a
// script can start the service with claims and lights already set.
#include <fstream>
#include <sstream>

#include "localservice/api.h"

bool ApplyStartActions(ServiceState& state, const std::string& file, std::string& error) {
  std::ifstream in(file);
  if (!in) {
    error = file + ": cannot be read";
    return false;
  }
  std::ostringstream text;
  text << in.rdbuf();
  const nlohmann::json actions = nlohmann::json::parse(text.str(), nullptr, false);
  if (!actions.is_array()) {
    error = file + ": expected a JSON array of actions";
    return false;
  }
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
