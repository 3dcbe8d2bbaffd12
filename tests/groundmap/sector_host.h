// A host that answers the sector file's airports, GEO lines and REGIONS from
// small tables, for the export's tests, and counts the points it was asked
// for. Install it with FakeHostScope-style SectorHostScope.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/host/HostServices.h"
#include "platform/host/RevaDiridPlugIn.h"
#include "state/records.h"

// Stands in for the host with a plain list of elements that a test fills before the code under
// test walks it. A handle is the address of an entry in that list, so First and Next are searches
// for the next entry of the wanted type, and the other calls read straight through the handle.
// SectorHostScope makes such a host the installed one for as long as the scope lives. The two
// counters let tests check how much was read, not just what came out.
struct SectorElementSpec {
  int type = 0;                     // 3 airport, 13 GEO, 19 REGIONS
  std::optional<std::string> name;  // nullopt: the host gives no name
  std::vector<LatLon> points;       // an airport's point 0 is its position
};

class SectorHost : public RevaDiridPlugIn::HostServices {
 public:
  // Must not grow while a walk holds a handle: a reallocation moves the entries and leaves the
  // handle dangling.
  std::vector<SectorElementSpec> elements;
  std::vector<std::string> modules;  // the process's module files
  int positionCalls = 0;
  int highestPointAsked = -1;

  void AddAirport(const std::string& name, double lat, double lon) {
    elements.push_back({3, name, {{lat, lon}}});
  }
  void AddAirportWithoutPosition(const std::string& name) { elements.push_back({3, name, {}}); }
  void AddGeo(std::optional<std::string> name, std::vector<LatLon> points) {
    elements.push_back({13, std::move(name), std::move(points)});
  }
  void AddRegion(std::optional<std::string> name, std::vector<LatLon> points) {
    elements.push_back({19, std::move(name), std::move(points)});
  }

  RevaDiridPlugIn::HostHandle SectorElementFirst(int type) override { return Find(0, type); }
  RevaDiridPlugIn::HostHandle SectorElementNext(RevaDiridPlugIn::HostHandle previous, int type) override {
    return previous ? Find(Index(previous) + 1, type) : nullptr;
  }
  int ElementType(RevaDiridPlugIn::HostHandle h) override { return h ? Of(h).type : 0; }
  const char* ElementName(RevaDiridPlugIn::HostHandle h) override {
    return h && Of(h).name ? Of(h).name->c_str() : nullptr;
  }
  // Calls are counted before the checks, so the failing read past the last point counts too: an
  // element of two points read to its end costs three calls. On failure lat and lon are left
  // untouched.
  bool ElementPosition(RevaDiridPlugIn::HostHandle h, int index, double* lat, double* lon) override {
    ++positionCalls;
    if (index > highestPointAsked) highestPointAsked = index;
    if (!h || index < 0 || static_cast<std::size_t>(index) >= Of(h).points.size()) return false;
    *lat = Of(h).points[static_cast<std::size_t>(index)].lat;
    *lon = Of(h).points[static_cast<std::size_t>(index)].lon;
    return true;
  }
  const char* ProcessModulePath(int index) override {
    return index >= 0 && static_cast<std::size_t>(index) < modules.size() ? modules[static_cast<std::size_t>(index)].c_str()
                                                                           : nullptr;
  }

 private:
  RevaDiridPlugIn::HostHandle Find(std::size_t from, int type) const {
    for (std::size_t i = from; i < elements.size(); ++i)
      if (elements[i].type == type) return &elements[i];
    return nullptr;
  }
  // Works only for handles that came from this host's own list, as it subtracts the list's start
  // from the address.
  std::size_t Index(RevaDiridPlugIn::HostHandle h) const {
    return static_cast<std::size_t>(static_cast<const SectorElementSpec*>(h) - elements.data());
  }
  const SectorElementSpec& Of(RevaDiridPlugIn::HostHandle h) const { return *static_cast<const SectorElementSpec*>(h); }
};

// Keeps a pointer to the host installed, so the host must outlive the scope. The destructor
// installs null, not the host that was there before, so scopes must follow one another and not
// nest.
class SectorHostScope {
 public:
  explicit SectorHostScope(SectorHost& host) { RevaDiridPlugIn::InstallHostServices(&host); }
  ~SectorHostScope() { RevaDiridPlugIn::InstallHostServices(nullptr); }
};

// A plug-in object without workers, to ask the host through.
class BareGroundMapPlugIn : public RevaDiridPlugIn::CPlugIn {
 public:
  BareGroundMapPlugIn() : CPlugIn(RevaDiridPlugIn::COMPATIBILITY_CODE, "Varnoke", "1.6.2", "test", "test") {}
};
