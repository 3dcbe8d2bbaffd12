/*
 * Builds the plug-in folder from nothing and later swaps single files in it. MakePlugInFolder
 * checks the source, clears the folder, copies the binaries, writes the seeds and then makes the
 * links, so each later step can refuse a name an earlier one took. It throws InputError at the
 * first failure and leaves the folder as far as it got. ReplacePlugInFile returns its failures as
 * text instead, leaving the caller to decide whether to go on.
 */
#include "sim/plugin_folder.h"

#include <filesystem>
#include <fstream>

#include "sim/input_error.h"

namespace fs = std::filesystem;

const char* const kHostLibraries[3] = {"librevadirid.so", "libvarnoke-sys.so", "libvarnoke-gdi.so"};

namespace {

void CopyInto(const fs::path& from, const fs::path& to) {
  std::error_code error;
  fs::copy_file(from, to, fs::copy_options::overwrite_existing, error);
  if (error) throw InputError("cannot copy " + from.string() + " to " + to.string() + ": " + error.message());
}

}  // namespace

std::string ReplacePlugInFile(const std::string& folder, const SeedFile& file) {
  const fs::path target = fs::path(folder) / file.name;
  if (target.extension() == ".so") return file.name + ": the sim does not replace a shared object during a run";
  std::error_code error;
  // The result is not checked here: without the parent folder the stream below cannot open, and
  // that failure is returned.
  fs::create_directories(target.parent_path(), error);
  // Lies beside the target, so the rename stays within one file system and can replace the target
  // in one step.
  const fs::path temporary = target.string() + ".sim-new";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(file.bytes.data(), static_cast<std::streamsize>(file.bytes.size()));
    // Closed before the test, because buffered bytes may fail to reach the disk only when they are
    // flushed.
    out.close();
    if (!out) return file.name + ": cannot write " + temporary.string();
  }
  fs::rename(temporary, target, error);
  if (error) return file.name + ": cannot replace " + target.string() + ": " + error.message();
  return "";
}

std::string MakePlugInFolder(const std::string& pluginFile, const std::string& folder,
                             const std::vector<SeedFile>& seeds, const std::vector<SeedLink>& links) {
  const fs::path plugin(pluginFile);
  std::error_code error;
  // Tested before the old folder is removed, so a mistyped plug-in path costs nothing.
  if (!fs::is_regular_file(plugin, error))
    throw InputError("plug-in " + pluginFile + ": no such file");

  // A folder left by an earlier run would leak its settings and token into
  // this one.
  const fs::path dir(folder);
  fs::remove_all(dir, error);
  if (error) throw InputError("cannot clear " + folder + ": " + error.message());
  fs::create_directories(dir, error);
  if (error) throw InputError("cannot make " + folder + ": " + error.message());

  const fs::path installed = dir / plugin.filename();
  CopyInto(plugin, installed);
  for (const char* library : kHostLibraries) {
    const fs::path beside = plugin.parent_path() / library;
    if (fs::is_regular_file(beside, error)) CopyInto(beside, dir / library);
  }

  for (const SeedFile& seed : seeds) {
    const fs::path target = dir / seed.name;
    if (target == installed || fs::exists(target, error))
      throw InputError("pluginFiles." + seed.name + ": would replace " + target.string() +
                       ", which the sim installs itself");
    fs::create_directories(target.parent_path(), error);
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    out.write(seed.bytes.data(), static_cast<std::streamsize>(seed.bytes.size()));
    out.close();
    if (!out) throw InputError("pluginFiles." + seed.name + ": cannot write " + target.string());
  }
  for (const SeedLink& link : links) {
    const fs::path at = dir / link.name;
    // symlink_status looks at the link itself, so a link whose target is missing still counts as
    // taken.
    if (at == installed || fs::exists(fs::symlink_status(at, error)))
      throw InputError("pluginLinks." + link.name + ": would replace " + at.string() + ", which is already there");
    // A link "data/current" with the target "sets/one" is stored as "../sets/one".
    fs::create_directories(at.parent_path(), error);
    // Relative to the link's own folder, as the name was given from the
    // plug-in folder's.
    fs::create_symlink((dir / link.target).lexically_relative(at.parent_path()), at, error);
    if (error) throw InputError("pluginLinks." + link.name + ": cannot link " + at.string() + ": " + error.message());
  }
  return installed.string();
}
