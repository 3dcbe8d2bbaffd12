// The automatic re-light: a bar the controller cleared in automatic mode is
// switched on again when its time (autoRelightDue) has come.
#pragma once

// Switches on every bar whose re-light is due, with its link group, when it is
// still off, in service, shown in the airport's current visibility set, and
// still this controller's to drive (eligible, token not rejected, one of its
// runways claimed); every due entry is consumed either way, except while the
// bar's clear is still without its outcome (not acknowledged, or its request
// still running): it waits for that. Takes stateMutex; the caller must not
// hold it.
void RelightDueBars();
