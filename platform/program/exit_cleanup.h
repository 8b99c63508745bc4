// What must be undone however the program ends: a temporary file to remove,
// a terminal to give back. Normal ends and run-time errors undo it through
// destructors; a terminating signal (INT, TERM, HUP, QUIT, PIPE) runs these
// hooks, then ends the program as that signal would. A signal that the
// program was started with ignored (nohup, a background job) gets no
// handler and stays ignored. The handlers are set when first needed, which
// is before the program itself ignores any signal.
#pragma once

namespace platform {

// A hook runs inside a signal handler: it may only make async-signal-safe
// calls (write, unlink, tcsetattr and the like).
using CleanupHook = void (*)();

void AddSignalCleanup(CleanupHook hook);
void RemoveSignalCleanup(CleanupHook hook);

// From now on a terminating signal waits (it is blocked) instead of ending
// the program: for work that must be finished or recorded first.
void HoldTerminatingSignals();
// True when a terminating signal has arrived while held.
bool TerminatingSignalPending();

// The temporary file that a signal removes (one at a time; nullptr forgets it).
void SetTemporaryFileToRemove(const char* hostPath);

}  // namespace platform
