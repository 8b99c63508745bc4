/*
 * Builds the environment as one byte block, looks values up in it, and runs other programs with
 * such a block. A lookup builds the block afresh, so it sees the COMSPEC fallback as well as the
 * host's variables. To run a program, its DOS name is resolved to a host path and the block is
 * split into texts again. The console backend, if there is one, is suspended before the fork and
 * resumed afterwards, even when the fork fails.
 */
#include "platform/dos/dos_process.h"

#include "platform/console/console.h"
#include "platform/console/console_backend.h"
#include "platform/dos/dos_names.h"
#include "platform/dos/host_path.h"
#include "platform/program/dos_error.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace platform {

std::vector<std::uint8_t> DosEnvironment() {
    std::vector<std::uint8_t> block;
    bool haveComspec = false;
    for (char** variable = environ; *variable != nullptr; ++variable) {
        std::string_view text(*variable);
        // An empty text would leave a lone zero byte, which readers of the block take for its end.
        if (text.empty()) continue;
        if (text.starts_with("COMSPEC=")) haveComspec = true;
        block.insert(block.end(), text.begin(), text.end());
        block.push_back(0);
    }
    if (!haveComspec) {
        const char* shell = std::getenv("SHELL");
        std::string comspec = std::string("COMSPEC=") + (shell != nullptr && *shell != '\0' ? shell : "/bin/sh");
        block.insert(block.end(), comspec.begin(), comspec.end());
        block.push_back(0);
    }
    block.push_back(0);
    return block;
}

std::uint32_t RunningUserId() { return static_cast<std::uint32_t>(geteuid()); }

std::string GetEnvironmentValue(std::string_view name) {
    std::vector<std::uint8_t> block = DosEnvironment();
    // With the "=" included, "PATH" cannot match "PATHEXT=...". Case counts, and the first match
    // wins.
    std::string wanted = std::string(name) + "=";
    std::size_t at = 0;
    while (at < block.size() && block[at] != 0) {
        std::string text(reinterpret_cast<const char*>(block.data() + at));
        if (text.starts_with(wanted)) return text.substr(wanted.size());
        at += text.size() + 1;
    }
    return {};
}

std::size_t LargestFreeMemoryBlock() {
    long pages = sysconf(_SC_AVPHYS_PAGES), size = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || size <= 0) return 655360;  // what DOS would offer
    return static_cast<std::size_t>(pages) * static_cast<std::size_t>(size);
}

int LoadAndExecute(std::string_view dosProgram, const std::uint8_t* environment, std::size_t environmentSize) {
    std::string program = ResolvePath(dosProgram);
    if (access(program.c_str(), X_OK) != 0) return DosErrorFromErrno(errno, DosRequest::Open, program);

    // The environment block as the host's list of texts.
    std::vector<std::string> texts;
    // Ends at an empty text or at environmentSize, so a block without its closing zero is not
    // overrun.
    for (std::size_t at = 0; at < environmentSize && environment[at] != 0;) {
        std::size_t end = at;
        while (end < environmentSize && environment[end] != 0) ++end;
        texts.emplace_back(reinterpret_cast<const char*>(environment + at), end - at);
        at = end + 1;
    }
    std::vector<char*> envp;
    // These pointers lead into texts, which must not grow or go away before execve.
    for (std::string& text : texts) envp.push_back(text.data());
    envp.push_back(nullptr);
    std::string name = program;
    char* argv[] = {name.data(), nullptr};

    ConsoleBackend* backend = CurrentConsoleBackend();
    if (backend) backend->Suspend();
    // While the child runs, Ctrl+C and Ctrl+\ are its business, not ours.
    struct sigaction ignore {
    }, oldInt{}, oldQuit{};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGINT, &ignore, &oldInt);
    sigaction(SIGQUIT, &ignore, &oldQuit);

    int result = DosOk;
    pid_t child = fork();
    if (child == 0) {
        // Ignored signals stay ignored across execve, so the child must restore the defaults
        // itself.
        signal(SIGINT, SIG_DFL);
        signal(SIGQUIT, SIG_DFL);
        execve(program.c_str(), argv, envp.data());
        // Reached only when execve fails; _exit skips the exit handlers and stdio buffers copied
        // from the parent.
        _exit(127);
    }
    if (child < 0) {
        result = DosErrorFromErrno(errno, DosRequest::Other);
    } else {
        int status = 0;
        // A signal can interrupt the wait while the child still runs, so it is repeated.
        while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
    }
    sigaction(SIGINT, &oldInt, nullptr);
    sigaction(SIGQUIT, &oldQuit, nullptr);
    if (backend) backend->Resume();
    return result;
}

}  // namespace platform
