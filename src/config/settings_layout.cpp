/*
 * Lays out a JSON value as text by recursion, appending to one string. Scalars and small nested
 * containers go out on one line; other containers open a level and hand each element back to
 * WritePrettyJson one level deeper.
 */
#include "config/settings_layout.h"

using nlohmann::json;

namespace {

std::string Compact(const json& value) {
  return value.dump(-1, ' ', false, json::error_handler_t::strict);
}

bool HoldsContainer(const json& value) {
  for (const json& element : value) {
    if (element.is_structured()) return true;
  }
  return false;
}

}  // namespace

void WritePrettyJson(const json& value, int width, int depth, std::string& out) {
  if (!value.is_structured()) {
    out += Compact(value);
    return;
  }
  const bool object = value.is_object();
  if (value.empty()) {
    out += object ? "{}" : "[]";
    return;
  }
  // The depth test keeps the top level at one member per line even when it holds just scalars.
  // {"a": {"b": 1}} puts "a" on its own line, followed by { "b": 1 }.
  if (depth >= 1 && !HoldsContainer(value)) {
    out += object ? "{ " : "[";
    bool first = true;
    if (object) {
      for (const auto& [key, element] : value.items()) {
        // Keys pass through a JSON string to get their quotes and escapes.
        if (!first) out += ", ";
        first = false;
        out += Compact(json(key)) + ": " + Compact(element);
      }
    } else {
      for (const json& element : value) {
        if (!first) out += ", ";
        first = false;
        out += Compact(element);
      }
    }
    out += object ? " }" : "]";
    return;
  }
  const std::string indent(static_cast<size_t>((depth + 1) * width), ' ');
  out += object ? "{\n" : "[\n";
  bool first = true;
  // The comma goes before each element but the first, so none trails the last.
  auto next = [&] {
    if (!first) out += ",\n";
    first = false;
    out += indent;
  };
  if (object) {
    for (const auto& [key, element] : value.items()) {
      next();
      out += Compact(json(key)) + ": ";
      WritePrettyJson(element, width, depth + 1, out);
    }
  } else {
    for (const json& element : value) {
      next();
      WritePrettyJson(element, width, depth + 1, out);
    }
  }
  out += '\n';
  out.append(static_cast<size_t>(depth * width), ' ');
  out += object ? '}' : ']';
}

std::string SettingsFileText(const json& document) {
  std::string text;
  WritePrettyJson(document, 2, 0, text);
  text += "\n";
  return text;
}
