// The process-wide completion hook of the asynchronous lanes: called after
// every completion that a lane queued, on the thread that ended the request
// (the engine thread, or the caller of StartAsyncGet when a request could
// not be sent), with no lane lock held.
#pragma once

using CompletionHook = void (*)(void* argument);

// Sets the hook and its argument, or clears it (nullptr). Returns only once
// no call of the previous hook is still running, so code that clears the
// hook before it goes away is never entered again. Must not be called from
// inside the hook. Takes completionHookMutex.
void SetCompletionHook(CompletionHook hook, void* argument);

// Calls the hook, when one is set, outside completionHookMutex. What the
// hook throws goes on to the caller; the call counts as ended all the same.
void CallCompletionHook();
