/*
 * Finds candidate map files, from a configured path and from the folders of loaded modules, and
 * joins those that look like map text into one string. Candidates are gathered first, then read in
 * that order, so the configured path comes ahead of the module folders when the size limit cuts
 * the list short.
 */
#include "groundmap/grp_files.h"

#include <algorithm>
#include <filesystem>
#include <set>

#include "platform/host/process_modules.h"
#include "platform/sys/files.h"
#include "util/log.h"
#include "util/text.h"

namespace {

constexpr DWORD kModuleSlots = 512;
constexpr DWORD kModulePathChars = 260;
// A folder with more entries than this is read only this far.
constexpr std::size_t kMaxFolderEntries = 4096;

std::string FileNameOf(const std::string& path) {
  const std::size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Expects a name already in lower case; the match is on a part of it, so a suffix or version in
// the file name does no harm.
bool IsGroundRadarModule(const std::string& lowerName) {
  return (lowerName.size() > 7 && lowerName.find("grplugin") != std::string::npos) ||
         (lowerName.size() > 10 && lowerName.find("groundradar") != std::string::npos);
}

bool HasTxtExtension(const std::string& name) {
  // The name must be longer than the extension, so a file called just ".txt" doesn't count.
  return name.size() > 4 && LowerAscii(name.substr(name.size() - 4)) == ".txt";
}

bool Contains(const std::string& text, const char* what) { return text.find(what) != std::string::npos; }

// The same file reached twice (also through another spelling of its path)
// is read once.
std::string IdentityOf(const std::string& path) {
  std::error_code error;
  const std::filesystem::path canonical = std::filesystem::weakly_canonical(path, error);
  return error ? path : canonical.string();
}

}  // namespace

std::vector<std::string> FindGroundRadarFolders() {
  std::vector<std::string> folders;
  HMODULE modules[kModuleSlots];
  DWORD needed = 0;
  if (!K32EnumProcessModules(GetCurrentProcess(), modules, sizeof modules, &needed) || needed < sizeof(HMODULE))
    return folders;
  // The call reports the bytes needed for all modules, even past the array. With 8-byte handles,
  // 4800 bytes mean 600 modules, but only 512 slots were filled.
  const DWORD count = std::min<DWORD>(needed / sizeof(HMODULE), kModuleSlots);
  for (DWORD i = 0; i < count; ++i) {
    char path[kModulePathChars];
    if (GetModuleFileNameA(modules[i], path, kModulePathChars) == 0) continue;
    const std::string file = path;
    if (IsGroundRadarModule(LowerAscii(FileNameOf(file)))) folders.push_back(FolderOfPath(file));
  }
  return folders;
}

// Appends to the list; depth is the number of subfolder levels still to enter, so 1 covers the
// folder and its direct subfolders.
void FindTxtFiles(const std::string& folder, int depth, std::vector<std::string>& list) {
  std::vector<FolderEntry> entries;
  if (!ListFolder(folder, kMaxFolderEntries, entries)) return;
  // The platform's own listing comes in name order; ours follows it.
  std::sort(entries.begin(), entries.end(), [](const FolderEntry& a, const FolderEntry& b) {
    const std::string la = LowerAscii(a.name), lb = LowerAscii(b.name);
    // Case is ignored first, so "a.txt" precedes "B.txt"; names differing only in case fall back
    // to the exact spelling, which keeps the order fixed.
    return la != lb ? la < lb : a.name < b.name;
  });
  for (const FolderEntry& entry : entries) {
    const std::string path = folder + "/" + entry.name;
    if (entry.isFolder) {
      if (depth > 0) FindTxtFiles(path, depth - 1, list);
    } else if (HasTxtExtension(entry.name)) {
      list.push_back(path);
    }
    // Counts what earlier folders added too, and after a nested call returns full, the outer loops
    // stop here as well.
    if (list.size() >= kMaxGrpCandidates) return;
  }
}

bool ReadGrpMapFile(const std::string& path, std::string& content) {
  content.clear();
  std::string text;
  const int read = ReadFileUpTo(path, kMaxGrpFileBytes, text);
  if (read == 2) {
    WriteLogLine("panel ground: grp map file " + path + " skipped - larger than " +
                 std::to_string(kMaxGrpFileBytes / 1024) + " KB");
    return false;
  }
  if (read != 1 || text.empty()) return false;
  const std::string probe = text.substr(0, kGrpProbeBytes);
  // Only the start of the file is searched, and case matters: "MAP:" must appear there with at
  // least one of the other three markers. Content stays empty on each refusal.
  if (!Contains(probe, "MAP:") ||
      !(Contains(probe, "SCTFILEDATA") || Contains(probe, "COORD") || Contains(probe, "LINE:")))
    return false;
  content = std::move(text);
  return true;
}

std::string LoadGrpMapText(const std::string& setting, const std::vector<std::string>& moduleFolders,
                           const std::atomic<bool>* stop) {
  std::vector<std::string> candidates;
  if (!setting.empty()) {
    if (IsFolder(setting)) {
      FindTxtFiles(setting, 1, candidates);
    } else {
      // A path that isn't a folder is taken as a file whatever its extension; the content check
      // still decides.
      candidates.push_back(setting);
    }
  }
  for (const std::string& folder : moduleFolders) FindTxtFiles(folder, 1, candidates);

  std::string text;
  std::size_t accepted = 0;
  std::set<std::string> seen;
  for (const std::string& path : candidates) {
    if (stop && stop->load()) break;
    // The identity serves only to spot duplicates; the file is opened and logged under the path as
    // found.
    if (!seen.insert(IdentityOf(path)).second) continue;
    std::string content;
    if (!ReadGrpMapFile(path, content)) continue;
    if (text.size() + content.size() > kMaxGrpTextBytes) {
      WriteLogLine("panel ground: grp map file " + path + " and later ones not read - the map text would pass " +
                   std::to_string(kMaxGrpTextBytes / 1024) + " KB");
      // Ends the loop instead of skipping one file, so a smaller file further on isn't added out
      // of turn.
      break;
    }
    text += content;
    // Keeps a last line without a line break from running into the next file's first line.
    text += '\n';
    ++accepted;
    WriteLogLine("panel ground: grp map file " + path + " (" + std::to_string(content.size() / 1024) + " KB)");
  }
  if (accepted == 0) {
    WriteLogLine("panel ground: no GRP map file found (" + std::to_string(candidates.size()) +
                 " candidates) - sector shapes only; set es_config grpMaps to a file or folder");
  }
  return text;
}
