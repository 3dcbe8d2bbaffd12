// The GRP map text the ground-map export reads from the controller's files:
// parsed into the airport's document, which must stay one JSON document the
// service can read, within the map cap.
#include <string>

#include "fuzz_input.h"
#include "groundmap/document.h"
#include "groundmap/grp_parser.h"
#include "groundmap/grp_text.h"
#include "util/outside_json.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = FuzzText(data, size);
  // Shapes the text can name on SCTFILEDATA lines.
  static const SectorShapeMaps shapes = [] {
    SectorShapeMaps maps;
    maps.geo["KROC apron"] = {{{43.12, -77.67}, {43.121, -77.671}, {43.122, -77.67}}};
    maps.regions["KROC grass"] = {{{43.12, -77.67}, {43.121, -77.671}, {43.122, -77.672}}};
    maps.stored = 2;
    return maps;
  }();
  const AirportReference airport{"KROC", {43.1189, -77.6724}};
  const GroundMapDocument document = BuildGroundMapDocument(airport, shapes, text, nullptr);
  FuzzCheck(document.grpMaps <= kMaxGrpMaps && document.hash.size() == 16);
  const nlohmann::json parsed = ParseOutsideJson(document.body);
  FuzzCheck(parsed.is_object() && parsed.value("hash", std::string()) == document.hash);

  // The line readers on their own, on the first line.
  const std::string_view line = text.substr(0, text.find('\n'));
  for (const std::string_view field : SplitAtColons(line)) {
    const GrpCoordinate coordinate = ParseGrpCoordinate(field);
    FuzzCheck(!coordinate.ok() || (coordinate.degrees >= -1e9 && coordinate.degrees <= 1e9));
  }
  return 0;
}
