#include "platform/program/exit_cleanup.h"
#include "tests/support/test_support.h"

#include <csignal>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace testing_support;

namespace {

struct Ending {
    bool signalled = false;
    int signal = 0;
    int exitCode = -1;
};

// A child that registers a temporary file, then gets the signal; it may
// have been started with the signal ignored.
Ending RaiseInChild(int sig, bool ignoredAtStart, const std::string& temporaryFile) {
    pid_t child = fork();
    if (child == 0) {
        struct rlimit noCore {};  // SIGQUIT would leave a core file
        setrlimit(RLIMIT_CORE, &noCore);
        if (ignoredAtStart) std::signal(sig, SIG_IGN);
        platform::SetTemporaryFileToRemove(temporaryFile.c_str());
        struct sigaction now {};
        sigaction(sig, nullptr, &now);
        if (ignoredAtStart && now.sa_handler != SIG_IGN) _exit(3);  // a handler took its place
        raise(sig);
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    Ending ending;
    ending.signalled = WIFSIGNALED(status);
    if (ending.signalled) ending.signal = WTERMSIG(status);
    if (WIFEXITED(status)) ending.exitCode = WEXITSTATUS(status);
    return ending;
}

}  // namespace

TEST(SignalCleanup, ATerminatingSignalRemovesTheTemporaryFileUnlessItWasIgnoredAtStart) {
    struct Case {
        const char* name;
        int signal;
    } cases[] = {
        {"SIGINT", SIGINT}, {"SIGTERM", SIGTERM}, {"SIGHUP", SIGHUP}, {"SIGQUIT", SIGQUIT}, {"SIGPIPE", SIGPIPE},
    };
    for (const Case& c : cases) {
        for (bool ignored : {false, true}) {
            TempDir dir;
            const std::string file = (dir / ".packet.tmp").string();
            WriteFile(file, "half a packet");
            Ending ending = RaiseInChild(c.signal, ignored, file);
            if (ignored) {
                // The run goes on, and its file with it.
                EXPECT_FALSE(ending.signalled) << c.name << " ignored: ended by signal " << ending.signal;
                EXPECT_EQ(ending.exitCode, 0) << c.name << " ignored";
                EXPECT_TRUE(std::filesystem::exists(file)) << c.name << " ignored";
            } else {
                // Ended as the signal ends a program, so the parent learns why.
                EXPECT_TRUE(ending.signalled) << c.name;
                EXPECT_EQ(ending.signal, c.signal) << c.name;
                EXPECT_FALSE(std::filesystem::exists(file)) << c.name;
            }
        }
    }
}
