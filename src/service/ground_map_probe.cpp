/*
 * Reads the two flags so that a doubtful reply ends in false, which leads the upload pass to send
 * the whole map.
 */
#include "service/ground_map_probe.h"

#include <nlohmann/json.hpp>

#include "util/outside_json.h"

bool ProbeSaysUnchanged(const std::string& reply) {
  try {
    const nlohmann::json document = ParseOutsideJson(reply);
    // value() throws on a document that is no object and on a member that is no boolean; the catch
    // below turns both into false.
    if (document.value("need", false)) return false;
    return document.value("unchanged", false);
  } catch (const nlohmann::json::exception&) {
    return false;
  }
}
