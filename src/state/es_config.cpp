#include "state/es_config.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "platform/http/request_headers.h"
#include "util/service_text.h"

namespace {

using nlohmann::json;

struct Rejected : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The member as text, `fallback` when absent; another type rejects the reply.
std::string TextMember(const json& object, const char* key, const std::string& fallback, const char* where) {
  const auto it = object.find(key);
  if (it == object.end()) return fallback;
  if (!it->is_string()) throw Rejected(std::string("\"") + key + "\" in " + where + " must be a string");
  return it->get<std::string>();
}

// "statePushSec": any number (truncated toward zero) or a boolean, clamped to
// 5..120. Clamping the real value first keeps huge numbers from overflowing.
std::int32_t PushPeriod(const json& config) {
  const auto it = config.find("statePushSec");
  if (it == config.end()) return 5;
  double value;
  if (it->is_boolean()) {
    value = it->get<bool>() ? 1.0 : 0.0;
  } else if (it->is_number()) {
    value = std::trunc(it->get<double>());
  } else {
    throw Rejected("\"statePushSec\" in \"config\" must be a number");
  }
  if (std::isnan(value)) return 5;
  return static_cast<std::int32_t>(std::max(std::min(value, 120.0), 5.0));
}

// The label as the menu shows it: no control bytes, at most 40 bytes, cut
// between characters.
std::string MenuLabel(const std::string& label) {
  std::string shown;
  for (const char c : label) {
    if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F) shown.push_back(c);
  }
  return CutAtCharBoundary(shown, 40);
}

}  // namespace

bool ReadEsConfig(const json& reply, const std::string& siteUrl, EsConfig& config, std::string* error) {
  try {
    if (!reply.is_object()) throw Rejected("the reply must be a JSON object");
    EsConfig read;
    read.revision = TextMember(reply, "rev", "", "the reply");
    const json empty = json::object();
    const auto found = reply.find("config");
    if (found != reply.end() && !found->is_object()) throw Rejected("\"config\" must be an object");
    const json& cfg = found != reply.end() ? *found : empty;

    const std::string authority = TextMember(cfg, "leadOffAuthority", "scope", "\"config\"");
    if (authority == "scope" || authority == "panel" || authority == "off") read.leadOffAuthority = authority;
    read.statePushSec = PushPeriod(cfg);
    if (const auto it = cfg.find("groundUpload"); it != cfg.end()) {
      if (!it->is_boolean()) throw Rejected("\"groundUpload\" in \"config\" must be a boolean");
      read.groundUpload = it->get<bool>();
    }
    if (const auto menu = cfg.find("menu"); menu != cfg.end() && menu->is_array()) {
      const std::string site = siteUrl + "/";
      for (const json& row : *menu) {
        // Every row is read, also after eight were kept: a malformed one
        // anywhere rejects the reply.
        if (!row.is_object()) throw Rejected("every \"menu\" row must be an object");
        const std::string label = MenuLabel(TextMember(row, "label", "", "a \"menu\" row"));
        // A link the browser can be handed as it is: no blank, control byte
        // or wide character changes where it leads.
        const std::string url = TextMember(row, "url", "", "a \"menu\" row");
        if (label.empty() || url.compare(0, site.size(), site) != 0 || !IsVisibleAscii(url) || read.menu.size() >= 8) {
          continue;
        }
        read.menu.push_back({label, url});
      }
    }
    config = std::move(read);
    return true;
  } catch (const std::exception& e) {
    if (error) *error = e.what();
    return false;
  }
}

std::string DescribeEsConfig(const EsConfig& config) {
  return "es config rev " + CleanServiceText(config.revision) + ": leadOffAuthority=" + config.leadOffAuthority +
         " statePushSec=" + std::to_string(config.statePushSec) +
         " groundUpload=" + (config.groundUpload ? "1" : "0") + " menu=" + std::to_string(config.menu.size());
}
