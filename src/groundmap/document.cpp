/*
 * Turns an airport's shapes and map text into one JSON text, fingerprints it and queues it for
 * upload. The hash covers the text without its own field, so it is computed first and then spliced
 * into the finished text.
 */
#include "groundmap/document.h"

#include <cstdio>
#include <mutex>
#include <utility>

#include "groundmap/grp_parser.h"
#include "state/ground_map_queue.h"
#include "state/shared_state.h"
#include "util/log.h"

namespace {

constexpr std::uint64_t kFnvPrime = 0x100000001b3ULL;
constexpr std::uint64_t kHashBasis = 0x14650FB0739D0383ULL;

}  // namespace

std::uint64_t FeedFnv1a64(std::uint64_t state, std::string_view text) {
  for (const char c : text) {
    // Where char is signed, a byte such as 0xE9 would sign-extend and flip the upper 56 bits too;
    // the cast keeps it to the low eight.
    state ^= static_cast<unsigned char>(c);
    state *= kFnvPrime;
  }
  return state;
}

std::string GroundMapHash(std::string_view documentText, std::string_view icao) {
  std::uint64_t state = FeedFnv1a64(kHashBasis, documentText);
  state = FeedFnv1a64(state, std::string_view("\x1F", 1));
  state = FeedFnv1a64(state, icao);
  // Sixteen digits and the terminating null; %016llx pads with leading zeros, so the length is
  // fixed.
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(state));
  return text;
}

std::string DumpCompact(const nlohmann::json& value) {
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

GroundMapDocument BuildGroundMapDocument(const AirportReference& airport, const SectorShapeMaps& shapes,
                                         std::string_view grpMapText, const std::atomic<bool>* stop) {
  nlohmann::json sector = SectorShapesDocument(shapes, airport.point.lat, airport.point.lon, stop);
  nlohmann::json maps = ParseGrpMaps(grpMapText, airport.icao, shapes, airport.point.lat, airport.point.lon, stop);
  GroundMapDocument document;
  document.icao = airport.icao;
  // Counted before the moves below, which leave both values empty.
  document.sectorShapes = sector.size();
  document.grpMaps = maps.size();
  const std::string text =
      DumpCompact(nlohmann::json{{"icao", airport.icao}, {"maps", std::move(maps)}, {"sector", std::move(sector)}});
  document.textBytes = text.size();
  document.hash = GroundMapHash(text, airport.icao);
  // "hash" sorts before "icao": the whole document is the text with it in
  // front, written without a second pass over the maps.
  document.body = "{\"hash\":\"" + document.hash + "\"," + text.substr(1);
  return document;
}

bool QueueGroundMapUpload(GroundMapDocument document) {
  const std::string line = "panel ground: " + document.icao + " -> " + std::to_string(document.sectorShapes) +
                           " sector shapes, " + std::to_string(document.grpMaps) + " grp maps, " +
                           std::to_string(document.textBytes / 1024) + " KB";
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    // The subscript adds an empty entry for a new airport, which can't equal a 16-digit hash. The
    // new hash isn't stored here, so a repeat before it is recorded queues again.
    if (groundMapLastHash[document.icao] == document.hash) return false;
    groundMapUploadQueue.push_back({document.icao, document.hash, std::move(document.body)});
  }
  // Logged after the lock is released, so writing the log doesn't hold up other users of the
  // state.
  WriteLogLine(line);
  return true;
}
