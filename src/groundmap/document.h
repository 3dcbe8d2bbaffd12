// One airport's ground-map document {"hash", "icao", "maps", "sector"} and its
// fingerprint, and its hand-over to the upload queue. The document is written
// compact with its keys in sorted order; text that is not valid UTF-8 (an
// 8-bit label, a map name) is written with U+FFFD in place of each bad byte,
// so the writer never refuses a document.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "groundmap/sector_shapes.h"

// FNV-1a over `text`: state = (state XOR byte) * 0x100000001b3 per byte.
std::uint64_t FeedFnv1a64(std::uint64_t state, std::string_view text);

// The fingerprint of a document text (the document without "hash") of the
// airport `icao`: FNV-1a from the offset basis 0x14650FB0739D0383 over the
// text, the byte 0x1F and the code, as 16 lower-case hexadecimal digits.
std::string GroundMapHash(std::string_view documentText, std::string_view icao);

// A value as the document writes it: compact, sorted keys, bad UTF-8
// replaced.
std::string DumpCompact(const nlohmann::json& value);

struct GroundMapDocument {
  std::string icao;
  std::string hash;
  std::string body;           // the whole document, "hash" included
  std::size_t textBytes = 0;  // the document without "hash"
  std::size_t sectorShapes = 0;
  std::size_t grpMaps = 0;
};

// Builds the airport's document from its sector shapes and the GRP map text.
// Pure; any thread.
GroundMapDocument BuildGroundMapDocument(const AirportReference& airport, const SectorShapeMaps& shapes,
                                         std::string_view grpMapText, const std::atomic<bool>* stop = nullptr);

// Queues the document for upload unless the service already confirmed its
// hash (an absent airport reads as ""), then logs what was queued. True when
// queued. Takes stateMutex itself; the caller must not hold it.
bool QueueGroundMapUpload(GroundMapDocument document);
