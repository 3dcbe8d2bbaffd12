/*
 * Takes the page path out of the pairing reply and passes it on only if it starts with a slash and
 * holds nothing but visible ASCII; otherwise the result is empty.
 */
#include "service/panel_path.h"

#include <nlohmann/json.hpp>

#include "util/outside_json.h"

namespace {

bool StaysOnSite(const std::string& path) {
  if (path.empty() || path[0] != '/') return false;
  for (const char c : path) {
    if (c <= ' ' || c > '~') return false;
  }
  return true;
}

}  // namespace

std::string ReadPanelPath(const std::string& reply) {
  try {
    const nlohmann::json document = ParseOutsideJson(reply);
    // Throws on a reply that is no object or a "path" that is no text; the catch below makes both
    // "".
    const std::string path = document.value("path", std::string());
    return StaysOnSite(path) ? path : std::string();
  } catch (const nlohmann::json::exception&) {
    return {};
  }
}
