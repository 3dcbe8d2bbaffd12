#include "groundmap/export.h"

#include <atomic>
#include <exception>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "config/settings.h"
#include "groundmap/document.h"
#include "groundmap/grp_files.h"
#include "groundmap/sector_shapes.h"
#include "state/shared_state.h"
#include "util/log.h"
#include "util/text.h"

namespace {

// What the host thread gathers and hands to the export thread.
struct ExportRun {
  SectorWalk walk;       // the airports and their sector shapes
  bool loadText = false;  // the first export of this load reads the files
  std::string setting;    // "grpMaps"
  std::vector<std::string> moduleFolders;
};

// Host thread only.
std::thread exportThread;
bool grpFilesSearched = false;      // the map files are read once per load
std::optional<ExportRun> walking;  // an export whose sector walk goes on at the next call

std::atomic<bool> exportRunning{false};
std::atomic<bool> exportStop{false};

// The joined map text. Written and read only by the export thread; runs
// never overlap (the host joins one before it starts the next), so the join
// orders them.
std::string grpMapText;

void RunExport(ExportRun run) {
  try {
    if (run.loadText) grpMapText = LoadGrpMapText(run.setting, run.moduleFolders, &exportStop);
    const SectorWalk& walk = run.walk;
    for (std::size_t i = 0; i < walk.airports.size() && !exportStop.load(); ++i) {
      GroundMapDocument document = BuildGroundMapDocument(walk.airports[i], walk.shapes[i], grpMapText, &exportStop);
      if (exportStop.load()) break;
      QueueGroundMapUpload(std::move(document));
    }
  } catch (const std::exception& e) {
    // Out of memory on a huge map: this export is lost, the next one tries again.
    WriteLogLine(std::string("panel ground: export failed - ") + e.what());
  } catch (...) {
    WriteLogLine("panel ground: export failed - unknown exception");
  }
  exportRunning.store(false);
}

// The airport elements' reference positions, in the order of `codes`;
// codes the sector file does not list, or lists without a position, are
// left out. Host thread.
std::vector<AirportReference> FindReferences(RevaDiridPlugIn::CPlugIn& host, const std::vector<std::string>& codes) {
  using RevaDiridPlugIn::CSectorElement;
  std::vector<AirportReference> airports;
  for (const std::string& code : codes) {
    for (CSectorElement e = host.SectorFileElementSelectFirst(RevaDiridPlugIn::SECTOR_ELEMENT_AIRPORT); e.IsValid();
         e = host.SectorFileElementSelectNext(e, RevaDiridPlugIn::SECTOR_ELEMENT_AIRPORT)) {
      const char* name = e.GetName();
      if (TrimBlanks(name ? name : "") != code) continue;
      RevaDiridPlugIn::CPosition position;
      if (e.GetPosition(&position, 0)) airports.push_back({code, {position.m_Latitude, position.m_Longitude}});
      break;
    }
  }
  return airports;
}

void JoinExportThread() {
  if (exportThread.joinable()) exportThread.join();
}

// The inputs of a new export, copied when it is asked for.
ExportRun StartExport(RevaDiridPlugIn::CPlugIn& plugin) {
  ExportRun run;
  std::vector<std::string> codes;
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    codes = activeAirports;
    run.setting = grpMapsSetting;
  }
  if (codes.size() > kMaxExportAirports) codes.resize(kMaxExportAirports);
  plugin.SelectActiveSectorfile();
  run.walk = StartSectorWalk(FindReferences(plugin, codes));
  if (!grpFilesSearched) {
    grpFilesSearched = true;
    run.loadText = true;
    run.moduleFolders = FindGroundRadarFolders();
  }
  return run;
}

}  // namespace

void ExportGroundMaps(RevaDiridPlugIn::CPlugIn& plugin) {
  if (exportRunning.load()) {
    groundExportRequested.store(true);
    return;
  }
  JoinExportThread();

  if (!walking) walking = StartExport(plugin);
  if (!ContinueSectorWalk(plugin, walking->walk, kSectorPointsPerCall)) {
    groundExportRequested.store(true);  // the walk goes on at the next timer call
    return;
  }
  ExportRun run = std::move(*walking);
  walking.reset();
  exportStop.store(false);
  exportRunning.store(true);
  try {
    exportThread = std::thread(RunExport, std::move(run));
  } catch (const std::system_error& e) {
    exportRunning.store(false);
    WriteLogLine(std::string("panel ground: export not started - ") + e.what());
  }
}

void FinishGroundMapExport() { JoinExportThread(); }

void StopGroundMapExport() {
  exportStop.store(true);
  JoinExportThread();
  exportStop.store(false);
  walking.reset();
  grpFilesSearched = false;
  grpMapText.clear();
}
