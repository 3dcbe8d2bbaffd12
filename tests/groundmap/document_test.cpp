// The ground-map document: its fingerprint, its text, and the hand-over to
// the upload queue.
#include <gtest/gtest.h>

#include <mutex>

#include "../state/state_fixture.h"
#include "groundmap/document.h"
#include "state/ground_map_queue.h"

namespace {

using nlohmann::json;

// The hash is a chain: each call takes the state the previous one returned, so text, separator and
// airport code fold into one value, and empty text returns the state unchanged.
TEST(GroundMapHash, FoldsTheTextThenTheAirportCode) {
  EXPECT_EQ(FeedFnv1a64(0x14650FB0739D0383ULL, "abc"), 0xe16801510db89efdULL);
  EXPECT_EQ(FeedFnv1a64(0xcbf29ce484222325ULL, ""), 0xcbf29ce484222325ULL);
  const std::string hash = GroundMapHash("{}", "KROC");
  EXPECT_EQ(hash.size(), 16u);
  EXPECT_EQ(hash.find_first_not_of("0123456789abcdef"), std::string::npos);
  // Sixteen hex digits plus the terminating null. The zero padding in the format keeps the length
  // at 16 even when the value has leading zero digits.
  char expected[17];
  std::snprintf(expected, sizeof expected, "%016llx",
                static_cast<unsigned long long>(FeedFnv1a64(FeedFnv1a64(0x14650FB0739D0383ULL, "{}\x1F"), "KROC")));
  EXPECT_EQ(hash, expected);
  // The same text for another airport is another map.
  EXPECT_NE(GroundMapHash("{}", "LZIB"), hash);
}

TEST(BuildGroundMapDocument, WritesTheDocumentCompactWithItsHash) {
  SectorShapeMaps shapes;
  // One shape is used twice: as a sector shape of its own, and as the polyline of map "m", whose
  // GEO\TWY line names it by this key.
  shapes.geo["TWY"] = {{{50, 8}, {50.001, 8}}};
  const AirportReference airport{"EDDF", {50, 8}};
  const GroundMapDocument document =
      BuildGroundMapDocument(airport, shapes, "MAP:m\nFOLDER:EDDF\nSCTFILEDATA:GEO\\TWY\n");
  // The expected text must match byte for byte: keys in sorted order, no spaces, and whole degrees
  // written as 50.0. It has no hash yet, because the hash is computed from it.
  const std::string text =
      R"({"icao":"EDDF","maps":[{"feats":[{"color":"#888","pts":[[50.0,8.0],[50.001,8.0]],"t":"pl","w":1.5}],)"
      R"("folder":"EDDF","name":"m"}],"sector":[{"pts":[[50.0,8.0],[50.001,8.0]],"region":false}]})";
  EXPECT_EQ(document.hash, GroundMapHash(text, "EDDF"));
  EXPECT_EQ(document.textBytes, text.size());
  EXPECT_EQ(document.sectorShapes, 1u);
  EXPECT_EQ(document.grpMaps, 1u);
  // Adding the hash to the parsed object puts it in sorted place, before "icao", so the body is
  // not simply the text with something appended.
  json whole = json::parse(text);
  whole["hash"] = document.hash;
  EXPECT_EQ(document.body, whole.dump());

  // Nothing to draw is still a document.
  const GroundMapDocument empty = BuildGroundMapDocument(airport, {}, "");
  EXPECT_EQ(empty.body, R"({"hash":")" + empty.hash + R"(","icao":"EDDF","maps":[],"sector":[]})");
}

// Bytes that are no UTF-8 (a label of an 8-bit map file, cut names) never
// stop the writer: each becomes U+FFFD, and the hash covers what was sent.
TEST(BuildGroundMapDocument, TextThatIsNotUtf8IsReplaced) {
  const AirportReference airport{"LZIB", {48.17, 17.21}};
  // The last label is 39 letters plus a two-byte character, 41 bytes. The cut leaves 40, so only
  // the lead byte 0xC5 remains and becomes one U+FFFD.
  const std::string grp = "MAP:Letisko \xC8" "ierna\nFOLDER:LZIB\nTEXT:48.17:17.21:Ko\xB9ice \xFF\xFE\n"
                          "TEXT:48.17:17.21:" + std::string(39, 'a') + "\xC5\xBD\n";  // cut inside a character
  GroundMapDocument document;
  // The JSON library's dump throws on invalid UTF-8 by default, so a single bad label could
  // otherwise lose the whole document.
  ASSERT_NO_THROW(document = BuildGroundMapDocument(airport, {}, grp));
  const json body = json::parse(document.body);  // valid UTF-8 throughout
  EXPECT_EQ(body["maps"][0]["name"], "Letisko \xEF\xBF\xBD" "ierna");
  EXPECT_EQ(body["maps"][0]["feats"][0]["label"], "Ko\xEF\xBF\xBD" "ice \xEF\xBF\xBD\xEF\xBF\xBD");
  EXPECT_EQ(body["maps"][0]["feats"][1]["label"], std::string(39, 'a') + "\xEF\xBF\xBD");
  // Dumping the parsed body without its hash gives back the hashed text, which shows that the
  // replacement characters were hashed and not the raw bytes.
  json withoutHash = body;
  withoutHash.erase("hash");
  EXPECT_EQ(document.hash, GroundMapHash(withoutHash.dump(), "LZIB"));
}

// The queue and the confirmed hashes are global, so they are reset before and after each test.
class QueueTest : public ::testing::Test {
 protected:
  QueueTest() { ResetSharedState(); }
  ~QueueTest() override { ResetSharedState(); }
  static GroundMapDocument Document(const std::string& icao, const std::string& hash) {
    GroundMapDocument d;
    d.icao = icao;
    d.hash = hash;
    d.body = "{\"hash\":\"" + hash + "\"}";
    d.textBytes = 2048;
    d.sectorShapes = 3;
    d.grpMaps = 1;
    return d;
  }
  ProductLogScope log_;
};

TEST_F(QueueTest, QueuesWhatTheServiceHasNotConfirmed) {
  EXPECT_TRUE(QueueGroundMapUpload(Document("KROC", "0000000000000001")));
  EXPECT_TRUE(QueueGroundMapUpload(Document("KROC", "0000000000000001")));  // not confirmed yet
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    // Stands for the service's confirmation. Only this entry makes a hash a duplicate; an equal
    // document still waiting in the queue does not.
    groundMapLastHash["KROC"] = "0000000000000001";
  }
  EXPECT_FALSE(QueueGroundMapUpload(Document("KROC", "0000000000000001")));
  EXPECT_TRUE(QueueGroundMapUpload(Document("KROC", "0000000000000002")));
  std::lock_guard<std::mutex> lock(stateMutex);
  // Four calls, three entries: 1, 1 and 2. The refused call adds neither an entry nor a log line.
  ASSERT_EQ(groundMapUploadQueue.size(), 3u);
  EXPECT_EQ(groundMapUploadQueue.back().hash, "0000000000000002");
  EXPECT_EQ(groundMapUploadQueue.back().body, R"({"hash":"0000000000000002"})");
  // The lines are identical because the hash is not logged; 2048 bytes show as 2 KB.
  EXPECT_EQ(log_.Lines("panel ground:"),
            std::vector<std::string>(3, "panel ground: KROC -> 3 sector shapes, 1 grp maps, 2 KB"));
}

}  // namespace
