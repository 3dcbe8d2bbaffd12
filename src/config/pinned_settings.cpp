#include "config/pinned_settings.h"

#include "config/settings_apply.h"
#include "config/settings_build.h"

using nlohmann::json;

bool vaccInForce = false;
json pinnedForcedSettings = json::object();
json pinnedUserValues = json::object();

bool IsSettingPinned(const std::string& key) {
  return vaccInForce && pinnedForcedSettings.is_object() && pinnedForcedSettings.contains(key);
}

void ResetVaccSettings() {
  // Nothing is fetched for an account yet, so there is no document to drop.
}

// ---------------------------------------------------------------- dotted paths

std::vector<std::string> SplitDotted(std::string_view text) {
  std::vector<std::string> parts;
  for (;;) {
    const auto dot = text.find('.');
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
      EraseJsonPath(result, name);
    }
  }
  return result;
}

json OverlayForcedSettings(const json& settings, json& userValues, const json& forced) {
  json result = settings;
  if (!forced.is_object()) return result;
  if (!userValues.is_object()) userValues = json::object();
  for (const auto& [name, entry] : forced.items()) {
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
  RestoreUserValuesOfPinnedSettings();
  ApplyMergedSettings(merged);
  ReapplyPinnedSettings();
}
