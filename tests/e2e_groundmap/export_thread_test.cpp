// The export as the host timer starts it: the host-side reads, the export
// thread's documents in the upload queue, the files read once per load.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "../groundmap/sector_host.h"
#include "../state/state_fixture.h"
#include "config/settings.h"
#include "groundmap/export.h"
#include "groundmap/sector_shapes.h"
#include "state/ground_map_queue.h"
#include "support/temp_dir.h"

namespace {

class ExportThreadTest : public ::testing::Test {
 protected:
  ExportThreadTest() : scope_(host_) { ResetSharedState(); }
  ~ExportThreadTest() override {
    StopGroundMapExport();
    {
      std::lock_guard<std::mutex> lock(stateMutex);
      grpMapsSetting.clear();
    }
    ResetSharedState();
  }

  void SetAirports(std::vector<std::string> codes, const std::string& setting = "") {
    std::lock_guard<std::mutex> lock(stateMutex);
    activeAirports = std::move(codes);
    grpMapsSetting = setting;
  }

  // Runs an export to its end; returns the jobs it queued (taken out).
  std::vector<GroundMapUploadJob> Export() {
    ExportGroundMaps(plugin_);
    FinishGroundMapExport();
    std::lock_guard<std::mutex> lock(stateMutex);
    std::vector<GroundMapUploadJob> jobs(groundMapUploadQueue.begin(), groundMapUploadQueue.end());
    groundMapUploadQueue.clear();
    return jobs;
  }

  static std::vector<std::string> Codes(const std::vector<GroundMapUploadJob>& jobs) {
    std::vector<std::string> codes;
    for (const GroundMapUploadJob& job : jobs) codes.push_back(job.icao);
    return codes;
  }

  static void Confirm(const std::vector<GroundMapUploadJob>& jobs) {
    std::lock_guard<std::mutex> lock(stateMutex);
    for (const GroundMapUploadJob& job : jobs) groundMapLastHash[job.icao] = job.hash;
  }

  SectorHost host_;
  SectorHostScope scope_;
  BareGroundMapPlugIn plugin_;
  ProductLogScope log_;
  TempDir dir_;
};

TEST_F(ExportThreadTest, ExportsTheFirstSixActiveAirportsTheSectorFileLists) {
  host_.AddAirport("kroc", 1, 1);                // names are compared exactly
  host_.AddAirport("KROC  ", 43.116, -77.670);  // trailing blanks still match
  host_.AddAirportWithoutPosition("EDDF");
  host_.AddAirport("EDDM", 48.353, 11.786);
  host_.AddAirport("LOWW", 48.110, 16.569);
  host_.AddAirport("LKPR", 50.100, 14.260);
  host_.AddAirport("EGLL", 51.470, -0.454);
  host_.AddGeo("KROC TWY", {{43.116, -77.670}, {43.117, -77.670}});
  // LZIB is missing from the sector file; EGLL is the seventh airport.
  SetAirports({"KROC", "LZIB", "EDDF", "EDDM", "LOWW", "LKPR", "EGLL"});
  const std::vector<GroundMapUploadJob> jobs = Export();
  ASSERT_EQ(Codes(jobs), (std::vector<std::string>{"KROC", "EDDM", "LOWW", "LKPR"}));
  // Nothing to draw still makes a document.
  EXPECT_EQ(jobs[1].body, R"({"hash":")" + jobs[1].hash + R"(","icao":"EDDM","maps":[],"sector":[]})");
  EXPECT_EQ(log_.Lines("panel ground: KROC"),
            std::vector<std::string>{"panel ground: KROC -> 1 sector shapes, 0 grp maps, 0 KB"});
}

TEST_F(ExportThreadTest, AConfirmedMapIsNotQueuedAgainAndFilesAreReadOncePerLoad) {
  host_.AddAirport("KROC", 43.116, -77.670);
  host_.AddGeo("TWY A", {{43.116, -77.670}, {43.117, -77.671}});
  const std::string file = dir_.File("map.txt");
  WriteFileOrDie(file, "MAP:apron\nFOLDER:KROC\nSCTFILEDATA:GEO\\TWY A\n");
  SetAirports({"KROC"}, file);

  const std::vector<GroundMapUploadJob> first = Export();
  ASSERT_EQ(first.size(), 1u);
  // Before the service confirmed it, the same map is queued again.
  const std::vector<GroundMapUploadJob> again = Export();
  ASSERT_EQ(again.size(), 1u);
  EXPECT_EQ(again[0].hash, first[0].hash);
  Confirm(again);
  EXPECT_TRUE(Export().empty());

  // A changed file is read at the next load, not before.
  WriteFileOrDie(file, "MAP:apron\nFOLDER:KROC\nSCTFILEDATA:GEO\\TWY A\nTEXT:43.116:-77.670:new\n");
  EXPECT_TRUE(Export().empty());
  StopGroundMapExport();
  const std::vector<GroundMapUploadJob> reloaded = Export();
  ASSERT_EQ(reloaded.size(), 1u);
  EXPECT_NE(reloaded[0].hash, first[0].hash);
  EXPECT_EQ(log_.Lines("panel ground: grp map file"),
            (std::vector<std::string>(2, "panel ground: grp map file " + file + " (0 KB)")));
  // A changed sector drawing is seen at once.
  Confirm(reloaded);
  host_.AddGeo("TWY A", {{43.117, -77.671}, {43.118, -77.671}});
  EXPECT_EQ(Export().size(), 1u);
}

TEST_F(ExportThreadTest, FindsTheMapFilesInTheGroundRadarModulesFolder) {
  host_.AddAirport("KROC", 43.116, -77.670);
  WriteFileOrDie(dir_.File("GRplugin.dll"), "");
  WriteFileOrDie(dir_.File("kroc.txt"), "MAP:apron\nFOLDER:KROC\nCOORD:43.116:-77.670\nCOORD:43.117:-77.670\n");
  host_.modules = {"/usr/bin/host", dir_.File("GRplugin.dll")};
  SetAirports({"KROC"});
  const std::vector<GroundMapUploadJob> jobs = Export();
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_NE(jobs[0].body.find(R"("name":"apron")"), std::string::npos) << jobs[0].body;
}

// A large sector is read over several timer calls, each within its budget;
// the export thread starts once the walk is done.
TEST_F(ExportThreadTest, ALargeSectorIsReadOverSeveralTimerCalls) {
  host_.AddAirport("KROC", 43.116, -77.670);
  for (int e = 0; e < 120; ++e) {
    std::vector<LatLon> points;
    for (int i = 0; i < kMaxElementPoints; ++i) points.push_back({43.116 + e * 1e-5 + i * 1e-6, -77.670 + (i % 2) * 1e-5});
    host_.AddGeo("G" + std::to_string(e), points);
  }
  SetAirports({"KROC"});
  int calls = 0;
  groundExportRequested.store(true);
  while (groundExportRequested.exchange(false)) {
    ASSERT_LT(++calls, 50);
    host_.positionCalls = 0;
    ExportGroundMaps(plugin_);
    EXPECT_LE(host_.positionCalls, static_cast<int>(kSectorPointsPerCall) + kMaxElementPoints + 1);
  }
  EXPECT_EQ(calls, 4);  // 120 x 513 position reads, 20000 per call
  FinishGroundMapExport();
  std::lock_guard<std::mutex> lock(stateMutex);
  ASSERT_EQ(groundMapUploadQueue.size(), 1u);
  const std::vector<std::string> lines = log_.Lines("panel ground: KROC");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].rfind("panel ground: KROC -> 120 sector shapes, 0 grp maps, ", 0), 0u) << lines[0];
}

// A shutdown in the middle of a long export ends it promptly; whatever it
// queued is whole. Runs under ThreadSanitizer with the host thread's calls.
TEST_F(ExportThreadTest, AStopEndsALongExport) {
  host_.AddAirport("KROC", 43.116, -77.670);
  std::string text;
  while (text.size() < 3u * 1024 * 1024) {
    text += "MAP:m\nFOLDER:KROC\n";
    for (int i = 0; i < 200; ++i) text += "COORD:43.1" + std::to_string(i % 7) + ":-77.6" + std::to_string(i % 5) + "\n";
  }
  WriteFileOrDie(dir_.File("big.txt"), text);
  SetAirports({"KROC"}, dir_.File("big.txt"));
  ExportGroundMaps(plugin_);
  ExportGroundMaps(plugin_);  // while it runs: asked again for later
  StopGroundMapExport();
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    for (const GroundMapUploadJob& job : groundMapUploadQueue)
      EXPECT_EQ(job.body.substr(0, 9), R"({"hash":")");
    groundMapUploadQueue.clear();
  }
  // The next export, at a new load, reads the file again and finishes.
  groundExportRequested.store(false);
  EXPECT_EQ(Export().size(), 1u);
}

}  // namespace
