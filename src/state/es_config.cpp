#include "state/es_config.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/http/request_headers.h"
#include "util/service_text.h"

namespace {

using nlohmann::json;

// Notes a member that was there but unusable.
void Refuse(std::vector<std::string>* refused, const char* name) {
  if (refused) refused->push_back(name);
}

// The member as text when it is one; `fallback` when absent or (refused)
// of another type.
std::string TextMember(const json& object, const char* key, const std::string& fallback,
                       std::vector<std::string>* refused) {
  const auto it = object.find(key);
  if (it == object.end()) return fallback;
  if (!it->is_string()) {
    Refuse(refused, key);
    return fallback;
  }
  return it->get<std::string>();
}

// "statePushSec": any number (truncated toward zero) or a boolean, clamped to
// 5..120. Clamping the real value first keeps huge numbers from overflowing.
std::int32_t PushPeriod(const json& config, std::vector<std::string>* refused) {
  const auto it = config.find("statePushSec");
  if (it == config.end()) return 5;
  double value;
  if (it->is_boolean()) {
    value = it->get<bool>() ? 1.0 : 0.0;
  } else if (it->is_number()) {
    value = std::trunc(it->get<double>());
  } else {
    Refuse(refused, "statePushSec");
    return 5;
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

// The usable rows of "menu", at most 8; a row that is no object with text
// "label" and "url" is skipped and refuses "menu" (once).
std::vector<EsMenuRow> MenuRows(const json& config, const std::string& siteUrl, std::vector<std::string>* refused) {
  std::vector<EsMenuRow> rows;
  const auto menu = config.find("menu");
  if (menu == config.end()) return rows;
  if (!menu->is_array()) {
    Refuse(refused, "menu");
    return rows;
  }
  const std::string site = siteUrl + "/";
  bool malformed = false;
  for (const json& row : *menu) {
    const auto label = row.is_object() ? row.find("label") : row.end();
    const auto url = row.is_object() ? row.find("url") : row.end();
    if (!row.is_object() || (label != row.end() && !label->is_string()) || (url != row.end() && !url->is_string())) {
      malformed = true;
      continue;
    }
    const std::string shown = label != row.end() ? MenuLabel(label->get<std::string>()) : std::string();
    const std::string link = url != row.end() ? url->get<std::string>() : std::string();
    // A link the browser can be handed as it is: no blank, control byte or
    // wide character changes where it leads.
    if (shown.empty() || link.compare(0, site.size(), site) != 0 || !IsVisibleAscii(link) || rows.size() >= 8) {
      continue;
    }
    rows.push_back({shown, link});
  }
  if (malformed) Refuse(refused, "menu");
  return rows;
}

}  // namespace

bool ReadEsConfig(const json& reply, const std::string& siteUrl, EsConfig& config,
                  std::vector<std::string>* refused) {
  if (!reply.is_object()) return false;
  const json empty = json::object();
  const auto found = reply.find("config");
  if (found != reply.end() && !found->is_object()) {
    Refuse(refused, "config");
    return false;
  }
  const json& cfg = found != reply.end() ? *found : empty;
  EsConfig read;
  read.revision = TextMember(reply, "rev", "", refused);

  const std::string authority = TextMember(cfg, "leadOffAuthority", "scope", refused);
  if (authority == "scope" || authority == "panel" || authority == "off") {
    read.leadOffAuthority = authority;
  } else {
    Refuse(refused, "leadOffAuthority");
  }
  read.statePushSec = PushPeriod(cfg, refused);
  if (const auto it = cfg.find("groundUpload"); it != cfg.end()) {
    if (it->is_boolean()) {
      read.groundUpload = it->get<bool>();
    } else {
      Refuse(refused, "groundUpload");
    }
  }
  read.menu = MenuRows(cfg, siteUrl, refused);
  config = std::move(read);
  return true;
}

std::string DescribeEsConfig(const EsConfig& config) {
  return "es config rev " + CleanServiceText(config.revision) + ": leadOffAuthority=" + config.leadOffAuthority +
         " statePushSec=" + std::to_string(config.statePushSec) +
         " groundUpload=" + (config.groundUpload ? "1" : "0") + " menu=" + std::to_string(config.menu.size());
}

std::string DescribeConfigNotAnObject(const nlohmann::json& reply) {
  const auto rev = reply.find("rev");
  const std::string revision = rev != reply.end() && rev->is_string() ? rev->get<std::string>() : std::string();
  return "es config rev " + CleanServiceText(revision) + ": \"config\" is not an object - the configuration in force stays";
}

std::string DescribeRefusedMembers(const EsConfig& config, const std::vector<std::string>& refused) {
  std::string names;
  for (const std::string& name : refused) names += (names.empty() ? "" : ", ") + name;
  return "es config rev " + CleanServiceText(config.revision) + ": refused " + names + " - their defaults hold";
}
