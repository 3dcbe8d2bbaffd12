#include "platform/http/completion_hook.h"

#include <condition_variable>
#include <mutex>

namespace {

struct HookSlot {
  std::mutex completionHookMutex;
  std::condition_variable idle;  // a call ended
  // Guarded by completionHookMutex.
  CompletionHook hook = nullptr;
  void* argument = nullptr;
  int callsRunning = 0;
};

HookSlot& Slot() {
  static HookSlot slot;
  return slot;
}

}  // namespace

void SetCompletionHook(CompletionHook hook, void* argument) {
  HookSlot& s = Slot();
  std::unique_lock<std::mutex> lock(s.completionHookMutex);
  s.hook = hook;
  s.argument = argument;
  s.idle.wait(lock, [&s] { return s.callsRunning == 0; });
}

void CallCompletionHook() {
  HookSlot& s = Slot();
  CompletionHook hook = nullptr;
  void* argument = nullptr;
  {
    std::lock_guard<std::mutex> lock(s.completionHookMutex);
    if (!s.hook) return;
    hook = s.hook;
    argument = s.argument;
    ++s.callsRunning;
  }
  // Counted out however the call ends: a hook that throws must not leave
  // SetCompletionHook waiting for it for ever.
  struct CallEnd {
    HookSlot& slot;
    ~CallEnd() {
      std::lock_guard<std::mutex> lock(slot.completionHookMutex);
      if (--slot.callsRunning == 0) slot.idle.notify_all();
    }
  } end{s};
  hook(argument);
}
