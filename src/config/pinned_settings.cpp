/*
 * Keeps forced settings in effect while remembering the user's own values, so that the user's
 * values are what gets saved. The overlay functions record the user's value of a pinned setting
 * before writing the forced one, and ApplyDottedOverrides goes the other way. Both maps are keyed
 * by the full dotted path, which is split only when walking the settings document. The hooks at
 * the end combine these with building and applying the live settings, and their order decides
 * whose value is remembered.
 */
#include "config/pinned_settings.h"

#include <algorithm>
#include <iterator>

#include "config/menu_setting_keys.h"
#include "config/settings_apply.h"
#include "config/settings_build.h"

using nlohmann::json;

bool vaccInForce = false;
json pinnedForcedSettings = json::object();
json pinnedUserValues = json::object();
std::string pinnedRevision;

bool IsSettingPinned(const std::string& key) {
  // The key is compared with whole pin names, so a pin on "barColors.line.on" does not make
  // "barColors" pinned.
  return vaccInForce && pinnedForcedSettings.is_object() && pinnedForcedSettings.contains(key);
}

bool IsMenuRowPinned(std::string_view id) {
  const std::optional<std::string> key = SettingKeyForMenuId(id);
  return key && IsSettingPinned(*key);
}

namespace {

// The settings the chat command changes beside those of the menu.
constexpr std::string_view kChatSettings[] = {"autoMode_time", "minZoom", "apronDimOff", "apronDimOn"};

}  // namespace

bool IsPinnableSettingPath(std::string_view path) {
  const std::string_view head = path.substr(0, path.find('.'));
  if (head == "barColors" || head == "commonColors") return true;
  // Only the two colour groups may be pinned below the top level: "barColors.saab.on" has passed
  // already, while "thlHorizon.x" is refused here.
  if (head.size() != path.size()) return false;
  return std::find(std::begin(kChatSettings), std::end(kChatSettings), path) != std::end(kChatSettings) ||
         IsMenuSettingKey(path);
}

// ---------------------------------------------------------------- dotted paths

std::vector<std::string> SplitDotted(std::string_view text) {
  std::vector<std::string> parts;
  for (;;) {
    const auto dot = text.find('.');
    // A part is added before the end is tested, so there is always at least one, even for empty
    // text, and callers may use parts.back(). "a..b" gives "a", "" and "b".
    parts.emplace_back(text.substr(0, dot));
    if (dot == std::string_view::npos) return parts;
    text.remove_prefix(dot + 1);
  }
}

const json* FindJsonPath(const json& root, std::string_view path) {
  if (path.empty()) return &root;
  const json* node = &root;
  for (const std::string& part : SplitDotted(path)) {
    if (!node->is_object()) return nullptr;
    const auto it = node->find(part);
    if (it == node->end()) return nullptr;
    node = &*it;
  }
  return node;
}

void SetJsonPath(json& root, std::string_view path, const json& value) {
  const std::vector<std::string> parts = SplitDotted(path);
  json* node = &root;
  for (size_t i = 0; i + 1 < parts.size(); ++i) {
    // Anything in the way that is not an object is replaced: setting "a.b" where "a" is 5 discards
    // the 5.
    if (!node->is_object()) *node = json::object();
    node = &(*node)[parts[i]];
  }
  if (!node->is_object()) *node = json::object();
  (*node)[parts.back()] = value;
}

void EraseJsonPath(json& root, std::string_view path) {
  const std::vector<std::string> parts = SplitDotted(path);
  json* node = &root;
  for (size_t i = 0; i + 1 < parts.size(); ++i) {
    if (!node->is_object()) return;
    const auto it = node->find(parts[i]);
    if (it == node->end()) return;
    node = &*it;
  }
  if (node->is_object()) node->erase(parts.back());
}

json ApplyDottedOverrides(const json& settings, const json& userValues, const json& forced) {
  json result = settings;
  if (!forced.is_object()) return result;
  for (const auto& [name, entry] : forced.items()) {
    if (userValues.is_object() && userValues.contains(name)) {
      SetJsonPath(result, name, userValues.at(name));
    } else {
      // With no remembered value the setting is removed, so the forced value is not passed on as
      // the user's own.
      EraseJsonPath(result, name);
    }
  }
  return result;
}

json OverlayJsonObject(const json& settings, json& userValues, const json& previous, const json& next) {
  json result = settings;
  if (!userValues.is_object()) userValues = json::object();
  const bool hadPins = previous.is_object();
  const bool hasPins = next.is_object();
  if (hadPins) {
    for (const auto& [name, entry] : previous.items()) {
      // For a name that stays pinned, `settings` holds the forced value, so the remembered one
      // must be kept and not read again.
      if (hasPins && next.contains(name)) continue;
      const auto own = userValues.find(name);
      if (own == userValues.end()) continue;
      // With a user value of 10 and a forced value of 20, lifting the pin puts 10 back and forgets
      // it.
      SetJsonPath(result, name, *own);
      userValues.erase(own);
    }
  }
  if (!hasPins) return result;
  for (const auto& [name, entry] : next.items()) {
    if (!(hadPins && previous.contains(name))) {
      if (const json* own = FindJsonPath(settings, name)) {
        userValues[name] = *own;
      } else {
        // The user has no value for this new pin, so an older remembered one must not come back
        // when the pin is lifted.
        userValues.erase(name);
      }
    }
    // An entry without "value" still counts as a pin but leaves the current value in place.
    if (entry.is_object() && entry.contains("value")) SetJsonPath(result, name, entry["value"]);
  }
  return result;
}

json OverlayForcedSettings(const json& settings, json& userValues, const json& forced) {
  json result = settings;
  if (!forced.is_object()) return result;
  if (!userValues.is_object()) userValues = json::object();
  for (const auto& [name, entry] : forced.items()) {
    // Unlike OverlayJsonObject, this records every forced name again, so `settings` must hold the
    // user's values at this point, not the forced ones.
    if (const json* own = FindJsonPath(settings, name)) userValues[name] = *own;
    if (entry.is_object() && entry.contains("value")) SetJsonPath(result, name, entry["value"]);
  }
  return result;
}

// ---------------------------------------------------------------- settings file hooks

json BuildSettingsToSave() {
  json settings = BuildSettingsJson();
  if (!vaccInForce) return settings;
  return ApplyDottedOverrides(settings, pinnedUserValues, pinnedForcedSettings);
}

void RestoreUserValuesOfPinnedSettings() {
  ApplySettingsDocument(
      ApplyDottedOverrides(BuildSettingsJson(), pinnedUserValues, pinnedForcedSettings));
}

void ReapplyPinnedSettings() {
  ApplySettingsDocument(
      OverlayForcedSettings(BuildSettingsJson(), pinnedUserValues, pinnedForcedSettings));
}

void AdoptMergedSettings(const json& merged) {
  if (!vaccInForce) {
    ApplyMergedSettings(merged);
    return;
  }
  // The user's values go back first, so that the reapply step, which records whatever is live as
  // the user's own, does not pick up forced values. The merged settings are applied in between and
  // so count as the user's.
  RestoreUserValuesOfPinnedSettings();
  ApplyMergedSettings(merged);
  ReapplyPinnedSettings();
}
