#include "platform/dos_error.h"
#include "platform/standard_descriptors.h"
#include "platform/standard_output.h"
#include "poster/packet.h"
#include "poster/run.h"

#include <cstdio>

int main(int argc, char** argv) {
    platform::OpenClosedStandardDescriptors();
    int exitCode = 0;
    try {
        exitCode = poster::RunPoster(argc > 1 ? argv[1] : "");
        platform::FlushOutput();
    } catch (const platform::DosError& error) {
        // An unfinished packet never reaches the inbound directory.
        poster::PacketFile.Discard();
        try {
            platform::WriteLine();
            platform::WriteLine(platform::RuntimeErrorReport(error));
            platform::FlushOutput();
        } catch (const platform::DosError&) {
        }
        exitCode = error.code;
    }
    return exitCode;
}
