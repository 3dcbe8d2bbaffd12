// The menu's claims, LVP and sign-in rows as commands: claiming and releasing
// a runway's stop bars, THL or REL (at once on this scope, confirmed or
// corrected by the service later), releasing claims held at airports no
// longer active, showing an airport's runways, LVP, the browser sign-in, the
// lighting control panel and the pages the service configures.
//
// The dispatcher (screen_commands.h) has checked the form of the command: its
// word and, for a prefixed one, the number of its fields, none of them empty.
// Each answers whether the clicked screen is to be refreshed. Host thread;
// each takes stateMutex itself where it touches shared state, so the caller
// must not hold it.
#pragma once

#include "scope/command_call.h"

class ScopeScreen;

// "bar", "thl" or "rel" 0x1F ICAO 0x1F runway. Refused with a chat notice
// while this controller is not connected as one, while the service has ended
// the token's claims, or when another controller holds it (any number may
// hold the shared "APRON" bars).
AfterCommand ToggleRunwayClaim(ScopeScreen& screen, const CommandCall& call);

// "offrel" 0x1F ICAO 0x1F runway 0x1F kind: releases a claim held at an
// airport no longer active, and forgets its record at once.
AfterCommand ReleaseInactiveClaim(ScopeScreen& screen, const CommandCall& call);

// "ap" 0x1F ICAO: shows or hides the airport's runway rows.
AfterCommand ToggleAirportRows(ScopeScreen& screen, const CommandCall& call);

// "lvp": with bar claims at one airport switches its LVP; at several opens
// the LVP panel instead of the menu; without claims does nothing at all.
AfterCommand SwitchLvpOfClaims(ScopeScreen& screen, const CommandCall& call);

// "lvpap" 0x1F ICAO: switches that airport's LVP. "lvpclose": closes the panel.
AfterCommand SwitchAirportLvp(ScopeScreen& screen, const CommandCall& call);
AfterCommand CloseLvpPanel(ScopeScreen& screen, const CommandCall& call);

// "token": asks the service worker for a browser sign-in. "linkcancel": ends
// the running one.
AfterCommand StartBrowserSignIn(ScopeScreen& screen, const CommandCall& call);
AfterCommand CancelBrowserSignIn(ScopeScreen& screen, const CommandCall& call);

// "lightpanel": asks for the lighting control panel (its pairing, by the
// service worker) and for the ground-map export (by the host timer).
AfterCommand RequestLightingPanel(ScopeScreen& screen, const CommandCall& call);

// "srvmenu" 0x1F address: opens the address in the browser when it is a page
// of the service's own web site; any other address is ignored.
AfterCommand OpenServicePage(ScopeScreen& screen, const CommandCall& call);

// True for an address on the service's web site (`site` followed by "/")
// that holds no control character. Pure.
bool IsServiceSitePage(const std::string& address, const std::string& site);
