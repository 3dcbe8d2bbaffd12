// Small text helpers shared by the service's handlers.
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

// 2 to 8 ASCII letters and digits: the only airport codes a path may carry.
bool IsAirportCode(std::string_view code);

// ASCII letters in upper case, everything else unchanged.
std::string UpperCase(std::string_view text);

// A strong entity tag ("\"" + 16 hex digits + "\"") from the bytes of `text`.
std::string EntityTagOf(std::string_view text);

// Compact JSON; bytes that are not UTF-8 become U+FFFD instead of throwing,
// since logged request bodies are whatever a client sent.
std::string DumpJson(const nlohmann::json& value);
