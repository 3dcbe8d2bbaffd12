/*
 * Turns the scenario's "pluginFiles" and "pluginLinks" objects into lists of seeds. Both readers
 * walk the members and pass each key through CheckSeedName before storing the entry, so one bad
 * name ends the whole reading with an error.
 */
#include "sim/seed_files.h"

#include <filesystem>

#include "sim/json_reader.h"

using nlohmann::json;

// Seed files land inside the plug-in folder only.
void CheckSeedName(const std::string& name, const std::string& path) {
  if (name.empty()) FailAt(path, "a file name must not be empty");
  const std::filesystem::path p(name);
  if (p.is_absolute()) FailAt(path, "must be a file name inside the plug-in folder, not an absolute path");
  // Whole path components are compared, so "..data" passes while "a/../b" fails.
  for (const auto& part : p)
    if (part == ".." || part == ".")
      FailAt(path, "must be a file name inside the plug-in folder (no \".\" or \"..\")");
  // The loop lets "data/" through because its last component is empty, hence this separate test.
  if (name.back() == '/') FailAt(path, "must name a file, not a folder");
}

std::vector<SeedLink> ReadPluginLinks(const json& value, const std::string& path) {
  JsonObject object(value, path);
  std::vector<SeedLink> links;
  for (const auto& item : value.items()) {
    const std::string where = MemberPath(path, item.key());
    CheckSeedName(item.key(), where);
    SeedLink link{item.key(), ReadText(item.value(), where)};
    // The target obeys the same rules as the link's own name, which keeps both ends inside the
    // folder.
    CheckSeedName(link.target, where);
    links.push_back(std::move(link));
  }
  return links;
}

std::vector<SeedFile> ReadPluginFiles(const json& value, const std::string& path) {
  JsonObject object(value, path);
  std::vector<SeedFile> seeds;
  for (const auto& item : value.items()) {
    const std::string where = MemberPath(path, item.key());
    CheckSeedName(item.key(), where);
    SeedFile seed{item.key(), ""};
    if (item.value().is_string()) {
      // Text is taken as it stands, with no newline added.
      seed.bytes = item.value().get<std::string>();
    } else if (item.value().is_object() || item.value().is_array()) {
      seed.bytes = item.value().dump(2) + "\n";
    } else {
      // Numbers, booleans and null end up here.
      FailAt(where, "the file's text or a JSON object or list", item.value());
    }
    seeds.push_back(std::move(seed));
  }
  return seeds;
}
