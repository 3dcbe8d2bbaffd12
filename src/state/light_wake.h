// Holding back the light lane's wake-ups while a lock the lane needs is held.
#pragma once

// Holds this thread's light-lane wake-ups (WakeLightSender) until Release()
// or the end of its scope. Declared before the lock_guard of stateMutex it
// guards, so that the lane, once woken, does not at once sleep again on the
// lock this thread still holds (a second wake-up on the command's way out).
// A Release() under logMutex takes lightWakeMutex inside it; nothing holding
// lightWakeMutex takes logMutex.
class HeldLightWake {
 public:
  HeldLightWake();
  ~HeldLightWake() { Release(); }
  HeldLightWake(const HeldLightWake&) = delete;
  HeldLightWake& operator=(const HeldLightWake&) = delete;
  // Wakes the lane now if a wake-up was held; later ones go out at once.
  void Release();

 private:
  bool holding_ = true;
};
