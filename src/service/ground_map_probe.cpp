#include "service/ground_map_probe.h"

#include <nlohmann/json.hpp>

bool ProbeSaysUnchanged(const std::string& reply) {
  try {
    const nlohmann::json document = nlohmann::json::parse(reply);
    if (document.value("need", false)) return false;
    return document.value("unchanged", false);
  } catch (const nlohmann::json::exception&) {
    return false;
  }
}
