// The poll thread: long-poll lanes that bring status, claims and FTG state.
#pragma once

// Thread procedure of pollThread; returns once pollStop is set.
void RunPollThread();
