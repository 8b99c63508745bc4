/*
 * Keeps one temporary path and a small table of hooks in globals, which the signal handler reads.
 * Registering either installs the handlers, once per process. Holding only blocks the signals: the
 * handler is still in place and runs if they are unblocked later.
 */
#include "platform/program/exit_cleanup.h"

#include <csignal>
#include <cstring>
#include <unistd.h>

namespace platform {

namespace {

constexpr int kMaxHooks = 4;
CleanupHook gHooks[kMaxHooks] = {};
char gTemporaryFile[4096] = {};
bool gHandlersInstalled = false;
// PIPE too: `quillox | head` must not leave a temporary file behind.
const int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE};

void RemoveTemporaryFile() {
    if (gTemporaryFile[0] != '\0') unlink(gTemporaryFile);
}

void OnTerminatingSignal(int sig) {
    RemoveTemporaryFile();
    for (CleanupHook hook : gHooks)
        if (hook != nullptr) hook();
    // The signal is blocked while its handler runs, so the raised one arrives on return and ends
    // the process by default action; the parent then sees a death by signal.
    std::signal(sig, SIG_DFL);
    raise(sig);
}

// Whoever started us ignored it (nohup, a background job, a trap): it
// stays ignored, in this program and in the programs it starts.
bool IgnoredByOurParent(int sig) {
    struct sigaction current {};
    // A null new action only asks: the signal's setting stays as it is.
    return sigaction(sig, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

void InstallHandlers() {
    if (gHandlersInstalled) return;
    gHandlersInstalled = true;
    for (int sig : kSignals) {
        if (IgnoredByOurParent(sig)) continue;
        struct sigaction action {};
        action.sa_handler = OnTerminatingSignal;
        sigemptyset(&action.sa_mask);
        // Blocks the other signals during the handler, so a second one cannot start the cleanup
        // again halfway.
        for (int other : kSignals) sigaddset(&action.sa_mask, other);
        sigaction(sig, &action, nullptr);
    }
}

}  // namespace

void AddSignalCleanup(CleanupHook hook) {
    InstallHandlers();
    for (CleanupHook& slot : gHooks)
        if (slot == nullptr || slot == hook) {
            slot = hook;
            return;
        }
}

void RemoveSignalCleanup(CleanupHook hook) {
    for (CleanupHook& slot : gHooks)
        if (slot == hook) slot = nullptr;
}

void HoldTerminatingSignals() {
    sigset_t held;
    sigemptyset(&held);
    for (int sig : kSignals) sigaddset(&held, sig);
    sigprocmask(SIG_BLOCK, &held, nullptr);
}

bool TerminatingSignalPending() {
    sigset_t pending;
    sigemptyset(&pending);
    if (sigpending(&pending) != 0) return false;
    // A blocked signal can be pending although it is ignored; that one would not end the program,
    // so it does not count.
    for (int sig : kSignals)
        if (sigismember(&pending, sig) == 1 && !IgnoredByOurParent(sig)) return true;
    return false;
}

void SetTemporaryFileToRemove(const char* hostPath) {
    InstallHandlers();
    if (hostPath == nullptr || std::strlen(hostPath) >= sizeof gTemporaryFile) {
        gTemporaryFile[0] = '\0';
        return;
    }
    // The path has at most 4095 bytes here, which leaves room for the NUL.
    std::strcpy(gTemporaryFile, hostPath);
}

}  // namespace platform
