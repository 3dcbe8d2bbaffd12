// Finding and reading the ground-radar plug-in's text map files (GRP map
// files): from the "grpMaps" setting (a file or a folder) and from the
// folders of the ground-radar modules loaded into the host's process.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

inline constexpr std::uint64_t kMaxGrpFileBytes = 8u * 1024u * 1024u;    // per file
inline constexpr std::size_t kMaxGrpTextBytes = 16u * 1024u * 1024u;     // all files together
inline constexpr std::size_t kMaxGrpCandidates = 400;
inline constexpr std::size_t kGrpProbeBytes = 65536;

// The folders of the loaded modules that are a ground-radar plug-in: a file
// name (lower-cased) longer than 7 characters holding "grplugin", or longer
// than 10 holding "groundradar". At most 512 modules are looked at. Host
// thread (it asks the host); no lock held.
std::vector<std::string> FindGroundRadarFolders();

// Appends the ".txt" files (any case; a longer name than ".txt" itself) of
// `folder`, and of its sub-folders down to `depth` levels, to `list`, in name
// order (ignoring case) per folder; stops once `list` holds
// kMaxGrpCandidates paths. Any thread.
void FindTxtFiles(const std::string& folder, int depth, std::vector<std::string>& list);

// Reads `path` when it looks like a GRP map file: not empty, at most
// kMaxGrpFileBytes (checked before it is read; a larger file is skipped with
// a log line), and its first kGrpProbeBytes hold "MAP:" and one of
// "SCTFILEDATA", "COORD", "LINE:". False otherwise. Any thread.
bool ReadGrpMapFile(const std::string& path, std::string& content);

// The joined text of the accepted files (each followed by "\n", at most
// kMaxGrpTextBytes in all): the setting's file or folder first, then the
// module folders. Each file is read once; every accepted file is logged, and
// so is finding none. Ends early when `stop` becomes true. Any thread.
std::string LoadGrpMapText(const std::string& setting, const std::vector<std::string>& moduleFolders,
                           const std::atomic<bool>* stop = nullptr);
