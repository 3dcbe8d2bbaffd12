// A copy of the test airport's data that a test edits before the local
// service reads it (a hostile map, a map heavy with points). Made first, so
// a fixture can pass its folder on to the service it starts.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include <nlohmann/json.hpp>

#include "e2e_lights/test_airport.h"
#include "support/json_file.h"
#include "support/temp_dir.h"

class EditedAirportData {
 public:
  // `editHolds` and `editStatus` change EDDF's map and light status.
  EditedAirportData(const std::function<void(nlohmann::json&)>& editHolds,
                    const std::function<void(nlohmann::json&)>& editStatus) {
    std::filesystem::create_directories(dir_.File("EDDF"));
    for (const char* file : {"holds.json", "runways.json", "status.json"}) {
      nlohmann::json document = ReadJsonFile(LightsDataDir() + "/EDDF/" + file);
      if (std::string(file) == "holds.json") editHolds(document);
      if (std::string(file) == "status.json") editStatus(document);
      WriteFileOrDie(dir_.File(std::string("EDDF/") + file), document.dump());
    }
  }
  std::string path() const { return dir_.path(); }

 private:
  TempDir dir_;
};
