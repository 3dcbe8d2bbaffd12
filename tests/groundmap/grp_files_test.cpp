// Finding and reading the GRP map files: the setting, the ground-radar
// modules' folders, and the limits on what is read.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "../state/state_fixture.h"
#include "groundmap/grp_files.h"
#include "groundmap/sector_host.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Follows map text from disk to the single string the parser gets: a folder search gives candidate
// paths, a reader accepts or refuses each file, and the loader joins the accepted texts. The tests
// write real files below dir_, call one of these steps, and compare paths, text and the log lines
// under "panel ground:". The text here is a small map that the reader accepts, because it has a
// MAP line and coordinates.
const std::string kMapText = "MAP:KROC ground\nFOLDER:KROC\nCOORD:43.1:-77.6\nCOORD:43.11:-77.6\n";

void Write(const std::string& path, const std::string& text) {
  fs::create_directories(fs::path(path).parent_path());
  WriteFileOrDie(path, text);
}

// Cuts the folder and one separator off each path. Each path must lie below the folder, since
// substr throws when the start is past the end.
std::vector<std::string> Relative(const std::vector<std::string>& paths, const std::string& folder) {
  std::vector<std::string> out;
  for (const std::string& p : paths) out.push_back(p.substr(folder.size() + 1));
  return out;
}

class GrpFilesTest : public ::testing::Test {
 protected:
  TempDir dir_;
  ProductLogScope log_;
};

TEST_F(GrpFilesTest, FindsTextFilesOneFolderDeep) {
  // ".txt" is a bare name without an extension, so it is not found. The folder x.txt is searched
  // like other folders but is not itself listed.
  for (const char* name : {"a.txt", "B.TXT", ".txt", "notes.md", "sub/c.txt", "sub/deeper/d.txt", "x.txt/e.txt"})
    Write(dir_.File(name), "x");
  std::vector<std::string> found;
  FindTxtFiles(dir_.path(), 1, found);
  // The order counts too: a.txt comes before B.TXT, which a plain byte comparison would reverse.
  EXPECT_EQ(Relative(found, dir_.path()), (std::vector<std::string>{"a.txt", "B.TXT", "sub/c.txt", "x.txt/e.txt"}));
  found.clear();
  FindTxtFiles(dir_.path(), 0, found);
  EXPECT_EQ(Relative(found, dir_.path()), (std::vector<std::string>{"a.txt", "B.TXT"}));
  found.clear();
  FindTxtFiles(dir_.File("missing"), 1, found);
  EXPECT_TRUE(found.empty());
}

TEST_F(GrpFilesTest, StopsAtFourHundredCandidates) {
  // Numbers from 1000 give names of equal length, so text order is number order and the 400th file
  // is m1399.
  for (int i = 0; i < 450; ++i) Write(dir_.File("m" + std::to_string(1000 + i) + ".txt"), "x");
  std::vector<std::string> found;
  FindTxtFiles(dir_.path(), 1, found);
  ASSERT_EQ(found.size(), kMaxGrpCandidates);
  EXPECT_EQ(found.back(), dir_.File("m1399.txt"));
}

TEST_F(GrpFilesTest, AcceptsOnlyFilesThatLookLikeMaps) {
  struct Case {
    const char* name;
    std::string text;
    bool accepted;
  } cases[] = {
      {"map", kMapText, true},
      {"lines", "MAP:x\nLINE:1:2:3:4\n", true},
      {"sector data", "MAP:x\nSCTFILEDATA:GEO\\A\n", true},
      {"no drawing", "MAP:x\nTEXT:1:2:a\n", false},
      {"no map", "COORD:1:2\n", false},
      {"map after 64 KiB", std::string(kGrpProbeBytes, '/') + kMapText, false},
      {"empty", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Write(dir_.File("f.txt"), c.text);
    std::string content;
    EXPECT_EQ(ReadGrpMapFile(dir_.File("f.txt"), content), c.accepted);
    // A refused file must leave no text behind, even when it was read far enough to be judged.
    EXPECT_EQ(content, c.accepted ? c.text : "");
  }
  std::string content;
  EXPECT_FALSE(ReadGrpMapFile(dir_.File("missing.txt"), content));
  EXPECT_FALSE(ReadGrpMapFile(dir_.path(), content));
}

TEST_F(GrpFilesTest, AFileOverEightMegabytesIsSkippedWithALogLine) {
  // The start is a valid map, so only the size can be the reason for refusal: the limit is filled
  // with slashes and the map's own bytes go on top.
  Write(dir_.File("big.txt"), kMapText + std::string(kMaxGrpFileBytes, '/'));
  std::string content;
  EXPECT_FALSE(ReadGrpMapFile(dir_.File("big.txt"), content));
  EXPECT_TRUE(content.empty());
  EXPECT_EQ(log_.Lines("panel ground:"),
            std::vector<std::string>{"panel ground: grp map file " + dir_.File("big.txt") +
                                     " skipped - larger than 8192 KB"});
}

TEST_F(GrpFilesTest, TheGroundRadarModulesFoldersAreSearched) {
  SectorHost host;
  // The file name decides, without regard to case or to a missing extension. A folder called
  // grplugin.dll does not count, and a bare file name gives "." as its folder.
  host.modules = {"/host/RevaDirid.exe",     "/a/GRplugin.dll",      "/b/grplugin",     "/c/grplug.dll",
                  "/d/GroundRadar.dll",      "/e/groundradar",       "C:\\GRP\\GRplugin.dll", "grplugin.dll",
                  "/f/grplugin.dll/other.so"};
  SectorHostScope scope(host);
  EXPECT_EQ(FindGroundRadarFolders(), (std::vector<std::string>{"/a", "/b", "/d", "/e", "C:\\GRP", "."}));
}

TEST_F(GrpFilesTest, LoadsEachFileOnceFromTheSettingAndTheModules) {
  Write(dir_.File("grp/a.txt"), kMapText);
  Write(dir_.File("grp/sub/b.txt"), "MAP:b\nLINE:1:2:3:4");
  Write(dir_.File("grp/readme.txt"), "not a map");
  // The same file is reachable three ways: by the setting, through the folder, and through a
  // second spelling of that folder.
  const std::string text = LoadGrpMapText(dir_.File("grp/a.txt"), {dir_.File("grp"), dir_.File("grp/../grp")});
  // A line end is added after each file, so b.txt, which ends without one, cannot run into a text
  // that follows.
  EXPECT_EQ(text, kMapText + "\n" + "MAP:b\nLINE:1:2:3:4\n");
  EXPECT_EQ(log_.Lines("panel ground:"),
            (std::vector<std::string>{"panel ground: grp map file " + dir_.File("grp/a.txt") + " (0 KB)",
                                      "panel ground: grp map file " + dir_.File("grp/sub/b.txt") + " (0 KB)"}));
}

TEST_F(GrpFilesTest, TellsWhenNoFileWasFound) {
  // A path in the setting counts as a candidate even if nothing is there; an empty setting adds
  // none.
  EXPECT_EQ(LoadGrpMapText(dir_.File("missing.txt"), {}), "");
  EXPECT_EQ(LoadGrpMapText("", {dir_.path()}), "");
  EXPECT_EQ(log_.Lines("panel ground:"),
            (std::vector<std::string>{
                "panel ground: no GRP map file found (1 candidates) - sector shapes only; set es_config grpMaps to a "
                "file or folder",
                "panel ground: no GRP map file found (0 candidates) - sector shapes only; set es_config grpMaps to a "
                "file or folder"}));
}

TEST_F(GrpFilesTest, ReadsAtMostSixteenMegabytesInAll) {
  const std::string seven = kMapText + std::string(7 * 1024 * 1024, '/');
  Write(dir_.File("grp/1.txt"), seven);
  Write(dir_.File("grp/2.txt"), seven);
  // Two files make a little over 14 MB, and this one would bring the sum past 17 MB. The small
  // 4.txt would still fit, but reading stops at the first file that does not.
  Write(dir_.File("grp/3.txt"), kMapText + std::string(3 * 1024 * 1024, '/'));
  Write(dir_.File("grp/4.txt"), kMapText);
  const std::string text = LoadGrpMapText(dir_.File("grp"), {});
  EXPECT_EQ(text.size(), 2 * (seven.size() + 1));
  const std::vector<std::string> lines = log_.Lines("panel ground:");
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[2], "panel ground: grp map file " + dir_.File("grp/3.txt") +
                          " and later ones not read - the map text would pass 16384 KB");
}

}  // namespace
