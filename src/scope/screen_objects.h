// What the controller clicks, drags and points at on a radar screen: the
// scope's own screen objects (types in screen_object_types.h). Everything runs
// on the host thread; each handler takes stateMutex itself where it touches
// shared state, so the caller must not hold it.
#pragma once

#include <string>

#include "platform/gdi/wintypes.h"

class ScopeScreen;

// A click of `button` on the object `id` of `type`: a stop bar with any
// button, the rest with the left one only. Types the scope does not handle
// are ignored.
void ClickScopeObject(ScopeScreen& screen, int type, const std::string& id, POINT point, RECT area,
                      int button);

// One drag step of the object to `area` (released: the last step).
void DragScopeObject(ScopeScreen& screen, int type, const std::string& id, RECT area, bool released);

// The pointer is over an object of `type`: for any of the plug-in's objects
// the hand cursor shows until the next refresh.
void HoverScreenObject(int type);

// A key held at the moment of the event.
bool IsKeyHeld(int virtualKey);
