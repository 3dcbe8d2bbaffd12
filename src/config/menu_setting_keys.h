// Which setting a menu row changes: the rows of a setting the service pinned
// are marked in the menu and their clicks ignored.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// The settings key the menu row `id` changes ("barvis" -> "barStyle"), or
// none for a row that changes no setting. Exact comparison. Pure; any thread.
std::optional<std::string> SettingKeyForMenuId(std::string_view id);

// True when some menu row changes the setting `key`. Pure; any thread.
bool IsMenuSettingKey(std::string_view key);
