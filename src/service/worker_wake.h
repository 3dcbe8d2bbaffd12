// When the service worker runs its next pass. Between passes with nothing to
// do it sleeps until the first periodic step falls due; what it would
// otherwise have found at its next pass wakes it: the host timer looks, at
// every call, for work queued without a wake-up and for inputs of the pass
// that changed, and asks for a pass (at the pass's usual cadence, never
// sooner). Light work wakes the light lane itself (light_sender.h) and is sent
// at once.
#pragma once

#include <cstdint>

struct PassSnapshot;

// The worker, at the end of a pass: the inputs the pass worked from, so the
// host timer sees when they change. Takes stateMutex; the caller must not
// hold it.
void NotePassInputs(const PassSnapshot& pass);

// The worker, before it sleeps: the latest moment of its next pass.
void NoteNextPass(std::int64_t at);

// The worker, when woken: true once for each pass asked for since the last
// call.
bool TakePassWanted();

// Any thread: asks the worker for a pass at its usual cadence and wakes it
// (something it reads is to be read again now). Takes no lock but the wake's.
void AskForPass();

// Host thread, every timer call: asks the worker for a pass and wakes it when
// work waits for a pass (claim requests, FTG operations, THL frames,
// ground-map uploads, a release of all claims, LVP declarations, a device
// link or panel pairing asked for, the airports changed), when the token, its
// refusal by the service (the airports' reads stop and resume with it), the
// eligibility, the airports, their poll lanes or whether the lanes reach the
// service differ from what the last pass worked from,
// or when the clock passed the next pass's time (a test moves the clock
// while the worker waits on real time). Otherwise touches nothing but one
// lock. Takes stateMutex; the caller must not hold it.
void WakeWorkerForDueWork();

// Test only: the time the sleeping worker planned its next pass for; 0 while
// a pass runs (and before the first plan).
std::int64_t NextPassAtForTest();

// Test only: forgets the last pass, its time and any pass asked for. Takes
// stateMutex; the caller must not hold it.
void ResetPassWakeForTest();
