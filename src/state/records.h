// Plain records shared across threads and subsystems: the airport-map records
// (stop bars, lead-on lines, lead-off rows, REL anchors), claims, runway
// geometry, the service's configuration and the queued light work. All are
// plain values, copied freely; their behaviour lives with the code that uses
// them.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// Latitude then longitude, degrees. In documents either [lat, lon] or
// {"lat": .., "lon": ..}.
struct LatLon {
  double lat = 0.0;
  double lon = 0.0;
  friend bool operator==(const LatLon&, const LatLon&) = default;
};

// One stop bar or IHP of an airport map. Keyed by key(airport, id).
struct StopBar {
  std::string airport;
  std::string id;
  std::string name;     // defaults to id
  std::string catPair;  // id of the bar replacing this one in the other visibility regime
  std::vector<LatLon> nodes;
  std::vector<std::string> runways;
  bool on = false;  // local view, pending commands included
  bool cat23 = false;
  bool bidi = false;
  bool noentry = false;
  bool inop = false;
  std::int32_t lvp = 3;  // bit 1 normal visibility, bit 2 low visibility
  double face = 0.0;
  std::string type;  // "", "ihp" or "bar+ihp"
  bool ihpControllable = false;
  double ihpCentre = -1.0;  // 0..1 along the bar; -1 none
  bool ihpLit = false;
  std::int32_t ihpState = 0;  // -1 forced off, 0 none, +1 forced on
  bool serverIhpLit = false;
  std::int32_t serverIhpState = 0;
  bool serverOn = false;
  std::string link;  // id of the bar switched together with this one
  std::vector<LatLon> displayPoints;  // replaces nodes for drawing when not empty
  friend bool operator==(const StopBar&, const StopBar&) = default;
};

// One lead-on line of green lights behind a bar.
struct LeadOnLine {
  std::string airport;
  std::string bar;
  std::string id;  // the service names it "LEAD-" + id
  std::string rwy;
  std::string note;
  std::string lt = "g";
  bool def = false;
  std::vector<LatLon> lights;
  bool evalOn = false;
  std::int32_t evalCode = 0;
  double corr = 0.0;
  double s1 = -1.0;
  double s2 = -1.0;
  bool resolverFlag = false;
  std::vector<LatLon> displayLights;  // replaces lights for drawing when not empty
  double displayS1 = -1.0;
  double displayS2 = -1.0;
  bool inop = false;  // the map lists "LEAD-" + id out of service: never lit
  friend bool operator==(const LeadOnLine&, const LeadOnLine&) = default;
};

// One lead-off row of an arrival runway.
struct LeadOffRow {
  std::string airport;
  std::string id;
  std::string bar;
  std::string rwy;
  friend bool operator==(const LeadOffRow&, const LeadOffRow&) = default;
};

// One claim of the service's claim list: who holds which kind of light on
// which runway.
struct ClaimEntry {
  std::string icao;
  std::string runway;
  std::string kind = "bar";  // "bar", "thl" or "rel"
  std::string callsign;
  friend bool operator==(const ClaimEntry&, const ClaimEntry&) = default;
};

// One runway-entrance-light anchor; the service names its lights "REL-" + id.
struct RelAnchor {
  std::string airport;
  std::string id;
  std::string name;  // defaults to id
  std::vector<LatLon> nodes;
  std::vector<std::string> runways;
  std::vector<LatLon> pts;
  bool lit = false;
  bool inop = false;
  friend bool operator==(const RelAnchor&, const RelAnchor&) = default;
};

// One runway of the service's runway list; replaced whole, never edited.
struct RunwayGeometry {
  std::string icao;
  std::string name;
  LatLon a;  // end a, always written by the reader
  LatLon b;
  double width = 45.0;  // metres
  double dispA = 0.0;   // displaced threshold at end a, metres
  double dispB = 0.0;
  friend bool operator==(const RunwayGeometry&, const RunwayGeometry&) = default;
};

// One extra menu row the service offers: a link into the service's web site.
struct EsMenuRow {
  std::string label;  // 1..40 bytes
  std::string url;    // begins with siteUrl + "/"
  friend bool operator==(const EsMenuRow&, const EsMenuRow&) = default;
};
using EsMenuEntry = EsMenuRow;

// The configuration the service sends to the plug-in.
struct EsConfig {
  std::string leadOffAuthority = "scope";  // "scope", "panel" or "off"
  std::int32_t statePushSec = 5;           // 5..120
  bool groundUpload = true;
  std::vector<EsMenuRow> menu;  // at most 8
  std::string revision;
};

// The nine lead-on sensor parameters the service may override.
struct LeadOnTuning {
  double reachM = 400.0;
  double sideDeg = 100.0;
  double coneDeg = 80.0;
  double maxGs = 45.0;
  double atBarM = 150.0;
  double closeMs = 1.0;
  double moveGs = 2.0;
  double aheadDeg = 55.0;
  double aheadMinM = 60.0;
};

// One queued light change for the service.
struct LightCommand {
  std::string airport;
  std::string name;  // bar id, "IHP-" + id, or a "THL-", "REL-", "LEAD-" name
  bool on = false;
  std::int32_t length = -1;  // THL lit length; -1 none
  std::string armed;
  std::string hazard;
  bool predicted = false;
  bool isIhp = false;
  std::int32_t ihpState = 0;
  std::int32_t ihpSequence = 0;
  std::vector<std::string> partners;  // linked ids switched together with this one
  std::uint64_t stamp = 0;
  // Steady ns when the light lane first kept it for want of a token (a
  // controller's command then asked for the sign-in); 0 never.
  std::int64_t heldSince = 0;
};

// A bar command waiting for the service's echo.
struct PendingBarCommand {
  bool on = false;
  std::int64_t time = 0;  // steady nanoseconds when (re)queued
  bool previousOn = false;
  std::uint64_t stamp = 0;
  bool acknowledged = false;
  bool primary = true;
  bool inFlight = false;
  // Why its last send failed, for the revert's chat line (kSendFailure...).
  std::int32_t sendFailure = 0;
  bool sent = false;     // its command went out (the send began)
  bool relight = false;  // queued by the automatic re-light, not by a controller
  // A re-light: how many re-lights of the bar just before it in a row never
  // went out in their 8 s.
  std::int32_t relightMisses = 0;
  bool relightTold = false;  // a re-light the controller hears of once the service took it
};

// An IHP command waiting for the service's echo.
struct PendingIhpCommand {
  std::int32_t desiredState = 0;  // -1, 0 or +1
  std::int32_t sequence = 0;
  std::int64_t time = 0;  // steady nanoseconds when queued
  bool acknowledged = false;
  bool acknowledgedLit = false;  // the service's IHP lit value at the acknowledgement
  bool inFlight = false;
};

// One light-status document for an airport (REL and lead-on states).
struct LightStatusPost {
  std::string airport;
  std::string body;  // compact JSON object
};

// One lead-off switch for an airport: {"on": bool, "ids": [...]}.
struct LeadOffInhibitPost {
  std::string airport;
  std::string body;
  std::int64_t decidedAt = 0;  // steady ns of the lead-off tick that decided it
};

// One THL frames document waiting for the service: posted unchanged to
// "/api/thl/<icao>/frames".
struct ThlFramesUploadJob {
  std::string icao;
  std::string body;  // compact JSON text
};

// One claim or release for the service: the controller's click, or an
// automatic re-claim.
struct ClaimRequest {
  std::string op;  // "claim" or "release"
  std::string icao;
  std::string runway;
  std::string kind;  // "bar", "thl" or "rel"
  // A click of the controller, or the retry of a refused click; an automatic
  // re-claim goes out with "auto": true.
  bool manual = false;
  std::int32_t seq = 0;  // claimRequestSeq of the kind key when queued (0 none)
};

// The retry of a refused claim: no automatic request before nextTry; the
// refusals counted so far.
struct ReclaimRetry {
  std::int64_t nextTry = 0;  // steady nanoseconds
  std::int32_t tries = 0;
};

// A chat message left for the next host timer call.
struct PendingNotice {
  std::string text;
  bool quiet = false;
};
