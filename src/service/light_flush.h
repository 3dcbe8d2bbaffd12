// Sending the queued light work: light-status documents, lead-off switches
// and light commands, in this order. The light lane's thread only
// (light_sender.h), so commands leave one after the other.
#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <string>

#include "service/light_push.h"
#include "util/log.h"

class LightDelivery;

// Sends with the token and callsign set at the moment the outboxes are taken,
// not those of the pass that calls it: work queued after a token change goes
// out with the new token. Takes the light-status documents, the lead-off
// switches and the automation's light commands (THL) whole under stateMutex
// and hands them to `delivery`, which sends them or keeps them until the
// service took them (light_delivery.h). With a token it takes the bar and
// IHP commands whole too and sends them without the lock; an item whose send
// throws is logged and the rest go on. Without one they stay, for a token
// set within their 8 s (they are then reverted as sent without a token), and
// the first time one is kept it asks for the sign-in (sign_in_prompt.h). The
// caller must not hold stateMutex.
void FlushLightOutbox(LightDelivery& delivery);

// Test only: the FlushLightOutbox calls that have ended.
std::uint64_t LightFlushesForTest();

// The quick way of a controller's click: when the light work queued is one
// bar or IHP command and nothing else (nothing kept by `delivery` either, a
// token set) and the client keeps a connection open and idle to the service,
// takes it from the outbox, begins it and starts its POST on that connection
// from the calling thread, and returns it for the light lane to finish;
// null, with everything left queued, otherwise. A command dropped at its
// start comes back not started (LightCommandSend::started). The caller must
// not hold stateMutex and must keep the lane from flushing meanwhile.
std::unique_ptr<LightCommandSend> StartLoneLightCommand(const LightDelivery& delivery);

// Runs one step of a send; what it throws is logged as "<words()> failed"
// with its reason, and the caller goes on. The words are made only on a
// failure: a click's command takes this way to the wire.
template <typename Words, typename Step>
void RunSendStep(Words&& words, Step&& step) {
  try {
    step();
  } catch (const std::exception& e) {
    WriteLogLine(words() + " failed: " + e.what());
  } catch (...) {
    WriteLogLine(words() + " failed");
  }
}

// RunSendStep for one step of a light command's send: all of it, its start
// or its finish.
template <typename Step>
void RunLightCommandStep(const LightCommand& command, Step&& step) {
  RunSendStep([&] { return "status POST " + command.airport + "/" + command.name; }, step);
}
