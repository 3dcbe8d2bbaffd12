/*
 * Reads outside JSON in two passes over the same text: a flat scan that counts brackets refuses
 * deep nesting, and then the library's SAX parser drives a builder that makes the document. The
 * builder counts values, keys and container starts as they arrive and polls the HTTP abort switch
 * through that count. Too deep, malformed, stopped or out of memory all end in one discarded
 * value, so callers test for that alone.
 */
#include "util/outside_json.h"

#include <cstdint>
#include <exception>
#include <string>

#include "platform/http/http_abort.h"

namespace {

using nlohmann::json;

// The library's own document builder, stopped (a false result ends the
// parse) once the plug-in unloads: the abort switch is looked at every few
// thousand values, so no document, however large, holds the unload.
class StoppableDomBuilder {
 public:
  // With false the library's builder records an error instead of throwing, and failed() reads it
  // later.
  explicit StoppableDomBuilder(json& result) : builder_(result, false) {}

  bool null() { return Go() && builder_.null(); }
  bool boolean(bool value) { return Go() && builder_.boolean(value); }
  bool number_integer(json::number_integer_t value) { return Go() && builder_.number_integer(value); }
  bool number_unsigned(json::number_unsigned_t value) { return Go() && builder_.number_unsigned(value); }
  bool number_float(json::number_float_t value, const std::string& text) {
    return Go() && builder_.number_float(value, text);
  }
  bool string(std::string& value) { return Go() && builder_.string(value); }
  bool binary(json::binary_t& value) { return Go() && builder_.binary(value); }
  bool start_object(std::size_t elements) { return Go() && builder_.start_object(elements); }
  bool key(std::string& value) { return Go() && builder_.key(value); }
  // The ends skip Go(): once it has returned false the parse is over and no end arrives.
  bool end_object() { return builder_.end_object(); }
  bool start_array(std::size_t elements) { return Go() && builder_.start_array(elements); }
  bool end_array() { return builder_.end_array(); }
  bool parse_error(std::size_t position, const std::string& token, const nlohmann::detail::exception& error) {
    return builder_.parse_error(position, token, error);
  }

  bool failed() const { return stopped_ || builder_.is_errored(); }

 private:
  static constexpr std::uint32_t kValuesPerLook = 4096;

  bool Go() {
    // A document of under 4096 events never looks here; the check before the parse covers it.
    if (++values_ % kValuesPerLook == 0 && HttpTransfersAborted()) stopped_ = true;
    return !stopped_;
  }

  nlohmann::detail::json_sax_dom_parser<json> builder_;
  std::uint32_t values_ = 0;
  bool stopped_ = false;
};

}  // namespace

bool JsonNestingWithin(std::string_view text, int maxDepth) {
  int depth = 0;
  bool inString = false;
  bool escaped = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        inString = false;
      }
      continue;
    }
    switch (c) {
      case '"':
        inString = true;
        break;
      case '/':
        // Comments (settings.json may hold them) are skipped whole, so a
        // quote inside one cannot hide the brackets after it.
        if (i + 1 < text.size() && text[i + 1] == '/') {
          // Where the JSON library ends a line comment too.
          const std::size_t end = text.find_first_of(std::string_view("\n\r\0", 3), i);
          i = end == std::string_view::npos ? text.size() : end;
        } else if (i + 1 < text.size() && text[i + 1] == '*') {
          const std::size_t end = text.find("*/", i + 2);
          // Lands on the closing slash, which the loop's ++i then passes; an unclosed comment
          // swallows the rest.
          i = end == std::string_view::npos ? text.size() : end + 1;
        }
        break;
      case '[':
      case '{':
        if (++depth > maxDepth) return false;
        break;
      case ']':
      case '}':
        // Held at zero so stray closers earn no credit: with maxDepth 1, "]][[" still fails at the
        // second opener.
        if (depth > 0) --depth;
        break;
      default:
        break;
    }
  }
  return true;
}

nlohmann::json ParseOutsideJson(std::string_view text, bool allowComments) {
  const json discarded(json::value_t::discarded);
  if (HttpTransfersAborted() || !JsonNestingWithin(text)) return discarded;
  try {
    json result;
    StoppableDomBuilder builder(result);
    const bool parsed = json::sax_parse(text, &builder, json::input_format_t::json, true, allowComments);
    // Returning result copies it, one recursion per level, which the nesting check has bounded.
    return parsed && !builder.failed() ? result : discarded;
  } catch (const std::exception&) {
    return discarded;  // only an allocation can fail here
  }
}
