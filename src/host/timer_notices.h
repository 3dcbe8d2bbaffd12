// What the host timer says in the chat on behalf of the worker threads, which
// never call the host themselves: device-link results, the first-call
// greeting, pending notices, the service's verdict on the token, availability
// reports and the FTG notice. Host thread. Each function takes stateMutex
// itself to take what it shows and shows it after releasing the lock, so the
// caller must not hold it.
#pragma once

namespace RevaDiridPlugIn {
class CPlugIn;
}

// Saves the settings (the new token with them) and says the device is linked.
void AnnounceDeviceLinked();

// Says the device link failed or timed out.
void AnnounceDeviceLinkFailed();

// The first call's greeting: the token hint when no token is set and
// settings.json is readable, else "loaded.".
void AnnounceLoaded(RevaDiridPlugIn::CPlugIn& host);

// Shows generalNotice and connectionNotice, each once (a quiet one does not
// flash), and once per stretch that the service's certificate was refused.
void ShowPendingNotices(RevaDiridPlugIn::CPlugIn& host);

// Tells the controller once per token generation that the service rejected
// the token (dropping the claims when the service revoked them), and once
// that it accepted it again. Only called while no device link runs.
void ShowTokenVerdict();

// Shows the due availability reports and applies the FTG route results and
// notes the service worker handed over.
void ShowAvailabilityAndFtgHandOver(RevaDiridPlugIn::CPlugIn& host);

// Shows the confirmations of FTG operations that went (as chat-command
// replies), then the FTG notices in their order, always flashing.
void ShowFtgNotice(RevaDiridPlugIn::CPlugIn& host);
