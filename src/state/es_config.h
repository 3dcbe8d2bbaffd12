// Reading the configuration the service publishes for the plug-in
// (GET "/api/es/config") into an EsConfig.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "state/records.h"

// Builds `config` from the reply member by member: "rev" at the top, the
// rest from its "config" object (absent: defaults). The authority is kept only
// when it is exactly "scope", "panel" or "off"; the period is clamped to
// 5..120; a menu row is kept only with a label and a url under `siteUrl` + "/"
// in visible ASCII, at most 8; labels lose their control bytes and are cut to
// 40 bytes between characters. A member that is there but unusable (of
// another type, an authority of another text, a "config" that is no object,
// menu rows that are no objects of texts) gets its default, and its name
// goes into `refused` (when given); the other members are still taken. False
// only for a reply that is no JSON object: `config` is then untouched.
bool ReadEsConfig(const nlohmann::json& reply, const std::string& siteUrl, EsConfig& config,
                  std::vector<std::string>* refused = nullptr);

// The log text of a configuration: "es config rev 12: leadOffAuthority=panel
// statePushSec=10 groundUpload=0 menu=2"; the revision cleaned and capped
// (CleanServiceText).
std::string DescribeEsConfig(const EsConfig& config);

// The log text of the members a configuration refused: "es config rev 12:
// refused leadOffAuthority, menu - their defaults hold".
std::string DescribeRefusedMembers(const EsConfig& config, const std::vector<std::string>& refused);
