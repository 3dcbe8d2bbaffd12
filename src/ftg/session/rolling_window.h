// The rolling window of greens: the stretch of a flight's route the service
// lights, from some metres behind the aircraft to some metres ahead of it,
// cut at the first lit stop bar across the route, or the whole rest of the
// route when the rolling window is off. Once per timer call UpdateFtgWindow
// follows every flight whose session this controller runs (or nobody runs)
// along its route and queues a "window" operation when the window moved by
// 5 m or its hold bar changed; it also notes when an aircraft reached the
// end of its route (ftgAtEndSince). The worker sends the operations and
// keeps the accepted window and the retries (state/ftg_outbox.h).
//
// The pieces are pure, on plain records; UpdateFtgWindow is the adapter.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/host/RevaDiridPlugIn.h"
#include "state/ftg_outbox.h"
#include "state/ftg_state.h"
#include "state/records.h"
#include "state/taxi_network.h"

// --- route geometry ---------------------------------------------------------

// A route's polyline with the metres along it to each point: segments
// measured flat with the cosine at their first point.
struct RouteLine {
  std::vector<LatLon> points;
  std::vector<double> along;     // along[i]: metres from points[0] to points[i]
  std::vector<double> segments;  // segments[i]: metres from points[i] to points[i + 1]
  double Length() const { return along.empty() ? 0.0 : along.back(); }
};
RouteLine MakeRouteLine(std::vector<LatLon> points);

// Where a position lies on a route: metres along it to the foot on the
// nearest segment (the earlier one on a tie) and metres off it. along -1 and
// offset 1e18 for a line of fewer than two points.
struct RouteProjection {
  double along = -1.0;
  double offset = 1e18;
};
RouteProjection ProjectOntoRoute(const RouteLine& line, const LatLon& position);

// --- stop bars across the route ---------------------------------------------

// The bar as the network's geometry sees it: when the network is drawn in the
// host's frame, a bar with adjusted points is taken at those points.
StopBar BarForNetworkGeometry(const StopBar& bar, const TaxiNetwork& network);

// Metres along `polyline` of the first crossing of one of `bars` at or after
// `fromAlong`, 1e18 when none; `barId` and `barLabel` name its bar. A bar is
// crossed where a route segment meets one of its segments extended by 8 % at
// each end; a bar that is not bidirectional counts only when the route runs
// against its face.
double FirstBarCrossing(const std::vector<LatLon>& polyline, const std::vector<StopBar>& bars, double fromAlong,
                        std::string& barId, std::string& barLabel);

// Every crossing FirstBarCrossing would count, ordered along the route (on
// equal metres in the order FirstBarCrossing prefers), so that the first one
// from any point is a look-up while route and bars stay the same.
struct BarCrossing {
  double at = 1e18;
  std::string barId;
  std::string barLabel;
};
std::vector<BarCrossing> ListBarCrossings(const std::vector<LatLon>& polyline, const std::vector<StopBar>& bars);

// The first crossing at or after `fromAlong`, null when none.
const BarCrossing* FirstCrossingFrom(const std::vector<BarCrossing>& crossings, double fromAlong);

// --- the window -------------------------------------------------------------

struct FtgWindowDistances {
  bool rolling = true;  // ftgRollingWindow
  double ahead = 250;   // ftgAhead, metres
  double behind = 30;   // ftgBehind, metres
};

// The window of an aircraft `along` metres on a route of `total` metres whose
// first lit bar ahead lies at `redBarAt` (1e18 none), named `barId`: behind
// to ahead of it (to the end when not rolling), cut at the bar, which then
// holds it. holdAt is redBarAt, cut or not. Nothing when, uncut, it is
// shorter than 1 m.
std::optional<FtgWindow> PlaceFtgWindow(double along, double total, double redBarAt, const std::string& barId,
                                        const FtgWindowDistances& settings);

// True when the aircraft stands in its route's end zone: within 60 m of the
// route, in its last 100 m and past 0.6 of it.
bool InFtgEndZone(double along, double offset, double total);

// True when the window `sent` last and the new one differ: an end moved by
// 5 m or more, or the hold bar changed.
bool FtgWindowMoved(const std::pair<double, double>& sent, const std::string& sentBar, const FtgWindow& window);

// The product log's line of a queued window.
std::string FormatFtgWindowLine(const std::string& callsign, const std::string& icao, double along,
                                const FtgWindow& window, double total, const std::string& barLabel);

// True when there is no retry record or its time has come.
bool IsExpiredOrAbsent(const FtgWindowRetry* retry, double now);

// True when the state names another controller than `myCallsign` as the
// session's controller.
bool IsControlledByOther(const FtgServerState& state, const std::string& callsign, const std::string& myCallsign);

// --- the tick -----------------------------------------------------------------

// Flight key -> the note of a flight of this controller on the radar whose
// route names edges its network lacks, so that its greens do not follow it:
// the tick tells the controller once, in the flight's note and its tag, and
// forgets it when the route is whole again or gone. Host thread.
extern std::unordered_map<std::string, std::string> ftgWindowOffNetwork;

// That note: which edges the network of revision `pubRev` lacks (the first
// six of them).
std::string OffNetworkNote(const std::string& pubRev, const std::vector<std::int32_t>& missing);

// Moves the rolling windows of this controller's flights and notes their
// end-zone times. Host thread; takes stateMutex itself, never while asking
// the host for a radar target; the caller must not hold it.
void UpdateFtgWindow(RevaDiridPlugIn::CPlugIn& plugin);

// Forgets what the tick keeps between calls (route lines, network indexes,
// bar copies, the flights told their greens stopped). For tests. Host thread.
void ResetFtgWindowMemory();

// Benchmark only: with false, every call chains each route and lists its
// bar crossings anew, as a tick without that memory would. Host thread.
void KeepFtgWindowMemoryForTest(bool keep);
