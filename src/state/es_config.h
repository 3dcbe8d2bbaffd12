// Reading the configuration the service publishes for the plug-in
// (GET "/api/es/config") into an EsConfig.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "state/records.h"

// Builds `config` from the reply: "rev" at the top, the rest from its
// "config" object (absent: defaults). The authority is kept only when it is
// exactly "scope", "panel" or "off"; the period is clamped to 5..120; a menu
// row is kept only with a label and a url under `siteUrl` + "/" in visible
// ASCII, at most 8; labels lose their control bytes and are cut to 40 bytes
// between characters. A member of the wrong type rejects the whole reply:
// the result is then false, `config` is untouched and `error` (when given)
// says what was expected where.
bool ReadEsConfig(const nlohmann::json& reply, const std::string& siteUrl, EsConfig& config,
                  std::string* error = nullptr);

// The log text of a configuration: "es config rev 12: leadOffAuthority=panel
// statePushSec=10 groundUpload=0 menu=2"; the revision cleaned and capped
// (CleanServiceText).
std::string DescribeEsConfig(const EsConfig& config);
