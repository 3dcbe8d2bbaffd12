// The text layout of settings.json: readable by a person, members one per
// line, small containers on one line. Pure; any thread.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

// Appends `value` laid out with `width` spaces per level, starting at `depth`.
// Scalars are compact; "{}" and "[]" stay empty; below the top level an
// object or array holding no containers takes one line ("{ "k": v, ... }",
// "[a, b]"); everything else puts each element on its own indented line.
// Throws nlohmann::json::type_error for text that is not valid UTF-8.
void WritePrettyJson(const nlohmann::json& value, int width, int depth, std::string& out);

// settings.json's whole text: WritePrettyJson with width 2 from depth 0, and
// a final line break.
std::string SettingsFileText(const nlohmann::json& document);
