#include "platform/dos_error.h"
#include "platform/standard_descriptors.h"
#include "platform/standard_output.h"
#include "poster/announcements.h"
#include "poster/command_line.h"
#include "poster/control_lines.h"
#include "poster/packet.h"
#include "poster/run.h"
#include "poster/tickets.h"

#include <cstdio>

int main(int argc, char** argv) {
    platform::OpenClosedStandardDescriptors();
    poster::CommandLine line;
    std::string problem;
    if (!poster::ParseCommandLine(argc, argv, line, problem)) {
        std::fprintf(stderr, "quillox: %s\n%s", problem.c_str(), poster::UsageText().c_str());
        return poster::UsageError;
    }
    if (line.help || line.version) {
        std::string text = line.help ? poster::UsageText() : poster::VersionText();
        return std::fputs(text.c_str(), stdout) >= 0 && std::fflush(stdout) == 0 ? 0 : platform::DiskWriteError;
    }
    poster::ReadByKeyword = !line.positional;
    poster::SequenceOption = line.sequenceFile;
    poster::WriteControlLines = line.kludges;
    poster::SplitBytes = line.splitKilobytes * 1024u;
    poster::DoneDirectory = line.doneDirectory;
    poster::WaitForReceivedFile = !line.doneDirectory.empty();
    int exitCode = 0;
    try {
        exitCode = poster::RunPoster(line.configName);
        platform::FlushOutput();
    } catch (const platform::DosError& error) {
        // An unfinished packet never reaches the inbound directory.
        poster::PacketFile.Discard();
        try {
            platform::WriteOutputLine();
            platform::WriteOutputLine(platform::RuntimeErrorReport(error));
            platform::FlushOutput();
        } catch (const platform::DosError&) {
        }
        exitCode = error.code;
    }
    return exitCode;
}
