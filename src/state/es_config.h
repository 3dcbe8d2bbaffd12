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
// 40 bytes between characters. A member of "config" that is there but
// unusable (of another type, an authority of another text, menu rows that are
// no objects of texts) gets its default, and its name goes into `refused`
// (when given); the other members are still taken. False, `config`
// untouched, for a reply that is no JSON object, and for one whose "config"
// is there but no object (null, a list, a text): that says nothing of any
// member, and its defaults would hand the panel's lead-off rows to the scope.
// For the latter "config" goes into `refused`.
bool ReadEsConfig(const nlohmann::json& reply, const std::string& siteUrl, EsConfig& config,
                  std::vector<std::string>* refused = nullptr);

// The log text of a configuration: "es config rev 12: leadOffAuthority=panel
// statePushSec=10 groundUpload=0 menu=2"; the revision cleaned and capped
// (CleanServiceText).
std::string DescribeEsConfig(const EsConfig& config);

// The log text of a reply whose "config" is no object: "es config rev 12:
// "config" is not an object - the configuration in force stays".
std::string DescribeConfigNotAnObject(const nlohmann::json& reply);

// The log text of the members a configuration refused: "es config rev 12:
// refused leadOffAuthority, menu - their defaults hold".
std::string DescribeRefusedMembers(const EsConfig& config, const std::vector<std::string>& refused);
