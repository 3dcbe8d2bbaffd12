// The send bracket around posting one bar or IHP command: the begin call
// marks the pending entry (and its partners) in flight, so the host timer
// never reverts a command while its request runs; the end call clears the
// marks. Between the two the service worker holds no lock.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "state/records.h"

// Results of the begin calls.
inline constexpr int kSendGo = 0;           // still pending, now in flight
inline constexpr int kSendNotPending = 1;   // reverted, superseded or already served
inline constexpr int kSendExpired = 2;      // waited more than 8 s, never sent

// Marks the bar's entry (key(airport, barId)) in flight when its stamp and on
// match the command and it is live, and each partner entry with the same
// stamp. Caller holds stateMutex.
int BeginBarCommandSend(std::map<std::string, PendingBarCommand>& pending, const std::string& airport,
                        const std::string& barId, const std::vector<std::string>& partners,
                        const LightCommand& command);

// The same for an IHP (id without "IHP-"); only the sequence number decides.
// Caller holds stateMutex.
int BeginIhpCommandSend(std::map<std::string, PendingIhpCommand>& pending, const std::string& airport,
                        const std::string& id, const std::vector<std::string>& partners,
                        const LightCommand& command);

// Clear the in-flight marks the begin call set; time is left alone, so a
// failed post is reverted by the next tick once it is 8 s old. Caller holds
// stateMutex.
void EndBarCommandSend(std::map<std::string, PendingBarCommand>& pending, const std::string& airport,
                       const std::string& barId, const std::vector<std::string>& partners,
                       const LightCommand& command);
void EndIhpCommandSend(std::map<std::string, PendingIhpCommand>& pending, const std::string& airport,
                       const std::string& id, const std::vector<std::string>& partners,
                       const LightCommand& command);

// Ends a send however the sender leaves (return or exception): when `armed`
// is set at that moment it takes stateMutex and calls the end call that fits
// the command. Must not be destroyed while its thread holds stateMutex.
class EndCommandSend {
 public:
  EndCommandSend(const bool& armed, const LightCommand& command, const std::string& lightKey)
      : armed_(armed), command_(command), lightKey_(lightKey) {}
  ~EndCommandSend();
  EndCommandSend(const EndCommandSend&) = delete;
  EndCommandSend& operator=(const EndCommandSend&) = delete;

 private:
  const bool& armed_;
  const LightCommand& command_;
  const std::string& lightKey_;
};
