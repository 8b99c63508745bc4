#include "installer/installer_run.h"
#include "platform/console.h"
#include "platform/dos_error.h"
#include "platform/standard_descriptors.h"
#include "platform/terminal_console.h"

#include <cstdio>

int main() {
    platform::OpenClosedStandardDescriptors();
    platform::TerminalConsole terminal;
    std::string reason;
    if (!terminal.Open(reason)) {
        std::fprintf(stderr, "install: %s\n", reason.c_str());
        return 1;
    }
    platform::SetConsoleBackend(&terminal);
    int exitCode = 0;
    try {
        installer::RunInstaller();
    } catch (const platform::ProgramExit& end) {
        exitCode = end.code;
    } catch (const platform::DosError& error) {
        terminal.Close();
        std::printf("\r\n%s\r\n", platform::RuntimeErrorReport(error).c_str());
        exitCode = error.code;
    } catch (...) {
        // Whatever else ends the program, the terminal is given back first.
        terminal.Close();
        throw;
    }
    terminal.Close();
    platform::SetConsoleBackend(nullptr);
    return exitCode;
}
