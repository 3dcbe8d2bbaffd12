/*
 * Reads the airport's stamp under stateMutex; the inner block ends the lock before the refusal
 * note is posted and the menu opened.
 */
#include "ftg/session/light_status_check.h"

#include <mutex>

#include "ftg/session/ftg_notes.h"
#include "state/ftg_outbox.h"
#include "state/map_status.h"
#include "state/shared_state.h"
#include "util/log.h"

bool CheckLightStatusFresh(const std::string& icao, const std::string& callsign) {
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    if (HasFreshLightStatus(lightStatusStamps, icao, NowSeconds())) return true;
  }
  PostFtgNote(icao, callsign, kFtgHeldForLightStatus);
  return false;
}
