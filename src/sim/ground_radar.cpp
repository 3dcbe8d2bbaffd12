/*
 * Reads the scenario's ground-radar description into a GroundRadarSpec, then builds the folder it
 * describes inside the run's output directory. ReadGroundRadar has to come first:
 * MakeGroundRadarFolder joins the names to paths without checking them again, and it deletes the
 * old folder before writing. Map sources are also looked up while reading, so a missing one is
 * reported before anything is deleted.
 */
#include "sim/ground_radar.h"

#include <fstream>
#include <set>

#include "sim/input_error.h"
#include "sim/json_reader.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// A plain name: no folder part, no "." or "..".
void CheckPlainName(const std::string& name, const std::string& path) {
  // Joined to the output directory, an empty name or "." would mean that directory itself and ".."
  // its parent, and MakeGroundRadarFolder clears what the folder name points to.
  if (name.empty() || name == "." || name == ".." || name.find_first_of("/\\") != std::string::npos)
    FailAt(path, "must be a plain file name (no folder part)");
}

// A name inside the folder, at most one sub-folder deep.
void CheckMapName(const std::string& name, const std::string& path) {
  const fs::path p(name);
  if (name.empty() || p.is_absolute() || name.back() == '/' || name.find('\\') != std::string::npos)
    FailAt(path, "must be a file name inside the ground-radar folder");
  int parts = 0;
  // A path yields one element per component: "sub/name.txt" gives two and passes, "a/b/c.txt"
  // gives three and is refused.
  for (const auto& part : p) {
    if (part == "." || part == "..") FailAt(path, "must be a file name inside the ground-radar folder (no \".\" or \"..\")");
    ++parts;
  }
  if (parts > 2) FailAt(path, "at most one sub-folder deep (\"sub/name.txt\")");
}

GroundRadarMap ReadMap(const json& value, const std::string& path, const fs::path& scenarioFolder) {
  GroundRadarMap map;
  std::string file;
  if (value.is_string()) {
    file = value.get<std::string>();
    // Only the last part is kept, so "maps/a.txt" lands as "a.txt"; a sub-folder needs the object
    // form with "as".
    map.name = fs::path(file).filename().string();
  } else {
    JsonObject object(value, path);
    object.AllowOnly({"file", "as"});
    file = object.Text("file", "the map file, relative to the scenario");
    map.name = object.Has("as") ? object.Text("as", "the name in the folder") : fs::path(file).filename().string();
  }
  CheckMapName(map.name, path);
  // Joining an absolute `file` drops the scenario folder and uses the path as given.
  map.source = scenarioFolder / file;
  std::error_code error;
  if (!fs::is_regular_file(map.source, error)) FailAt(path, "no such map file: " + map.source.string());
  return map;
}

}  // namespace

GroundRadarSpec ReadGroundRadar(const json& value, const std::string& path, const fs::path& scenarioFolder) {
  JsonObject object(value, path);
  object.AllowOnly({"folder", "module", "maps"});
  GroundRadarSpec spec;
  spec.present = true;
  if (object.Has("folder")) spec.folder = object.Text("folder", "the folder's name");
  // Runs on the default name too when the key is absent.
  CheckPlainName(spec.folder, object.PathOf("folder"));
  if (object.Has("module")) spec.module = object.Text("module", "the module's file name");
  CheckPlainName(spec.module, object.PathOf("module"));
  if (object.Has("maps")) {
    const json& maps = ReadArray(object.value().at("maps"), object.PathOf("maps"));
    // Starts with the module's name so that no map can overwrite the module file.
    std::set<std::string> names{spec.module};
    for (std::size_t i = 0; i < maps.size(); ++i) {
      const std::string where = ElementPath(object.PathOf("maps"), i);
      spec.maps.push_back(ReadMap(maps[i], where, scenarioFolder));
      if (!names.insert(spec.maps.back().name).second)
        FailAt(where, "a second file named \"" + spec.maps.back().name + "\" in the folder");
    }
  }
  return spec;
}

std::string MakeGroundRadarFolder(const GroundRadarSpec& spec, const std::string& outDir) {
  const fs::path dir = fs::path(outDir) / spec.folder;
  std::error_code error;
  // A folder that does not exist yet is not an error here.
  fs::remove_all(dir, error);
  if (error) throw InputError("cannot clear " + dir.string() + ": " + error.message());
  fs::create_directories(dir, error);
  if (error) throw InputError("cannot make " + dir.string() + ": " + error.message());
  const fs::path module = dir / spec.module;
  // Creates the module as an empty file. The stream's own result is not tested; the presence check
  // that follows stands in for it.
  std::ofstream(module, std::ios::binary | std::ios::trunc).close();
  if (!fs::is_regular_file(module, error)) throw InputError("cannot write " + module.string());
  for (const GroundRadarMap& map : spec.maps) {
    const fs::path target = dir / map.name;
    // Needed for names such as "sub/name.txt". A failure here shows up as the error of the copy
    // that follows.
    fs::create_directories(target.parent_path(), error);
    fs::copy_file(map.source, target, fs::copy_options::overwrite_existing, error);
    if (error)
      throw InputError("cannot copy " + map.source.string() + " to " + target.string() + ": " + error.message());
  }
  return module.string();
}
