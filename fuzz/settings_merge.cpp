// settings.json as read (nesting guard, comments allowed) and the three-way
// merge of an outside edit: the input holds base, mine and theirs, split at
// NUL bytes.
#include <optional>
#include <string>
#include <vector>

#include "config/settings_merge.h"
#include "fuzz_input.h"
#include "util/outside_json.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text = FuzzText(data, size);
  std::vector<nlohmann::json> documents;
  while (documents.size() < 3) {
    const std::size_t end = text.find('\0');
    nlohmann::json document = ParseOutsideJson(text.substr(0, end), true);
    documents.push_back(document.is_discarded() ? nlohmann::json::object() : std::move(document));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  while (documents.size() < 3) documents.push_back(documents.front());
  const std::optional<nlohmann::json> merged = MergeJson3Way(&documents[0], &documents[1], &documents[2]);
  if (merged) merged->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  MergeJson3Way(nullptr, &documents[1], &documents[2]);
  return 0;
}
