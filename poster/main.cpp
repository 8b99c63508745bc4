#include "platform/dos/append_file.h"
#include "platform/program/dos_error.h"
#include "platform/program/standard_descriptors.h"
#include "platform/program/standard_output.h"
#include "poster/command_line.h"
#include "poster/links.h"
#include "poster/log.h"
#include "poster/packet.h"
#include "poster/run.h"
#include "poster/settings.h"
#include "poster/template.h"

#include <cstdio>
#include <utility>

namespace {

// The configuration's settings: DOS error 0, or the error that ends the
// run before anything is written.
int ReadSettingsOf(const std::string& configName, poster::PosterOptions& settings) {
    try {
        return poster::ReadSettings(configName.empty() ? "quillox.cfg" : configName, settings);
    } catch (const platform::DosError& error) {
        poster::ReportError(platform::RuntimeErrorReport(error));
        return error.code;
    }
}

// The template the options name, read whole before anything is written:
// DOS error 0, or 13 with the file, line and column on standard error.
int LoadTemplate(const poster::PosterOptions& options) {
    if (options.TemplateFileName.empty()) return platform::DosOk;
    poster::MessageTemplate shape;
    std::string problem;
    if (!poster::ReadTemplateFile(options.TemplateFileName, shape, problem)) {
        poster::ReportError("the template " + problem);
        return platform::InvalidData;
    }
    poster::SetLoadedTemplate(std::move(shape));
    return platform::DosOk;
}

}  // namespace

int main(int argc, char** argv) {
    platform::OpenClosedStandardDescriptors();
    // A log or packet past the file-size limit is a failed write, reported
    // as any other.
    platform::IgnoreFileSizeSignal();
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
    // The command line once more, over the settings: an option wins over
    // its setting.
    poster::PosterOptions settings;
    if (int error = ReadSettingsOf(line.configName, settings); error != platform::DosOk) return error;
    if (!poster::ParseCommandLine(argc, argv, line, problem, settings)) return poster::UsageError;
    const poster::PosterOptions& options = line.options;
    if (!poster::CheckDoneOptions(options, problem)) {
        std::fprintf(stderr, "quillox: %s\n%s", problem.c_str(), poster::UsageText().c_str());
        return poster::UsageError;
    }
    if (int error = LoadTemplate(options); error != platform::DosOk) return error;
    // Quiet: the screen's lines go nowhere; errors still reach standard
    // error.
    if (options.Quiet && std::freopen("/dev/null", "w", stdout) == nullptr) return platform::AccessDenied;
    // A dry run leaves no line in the log either, but ends as a real run
    // would with a log that cannot be opened.
    if (!options.LogName.empty()) {
        int error = options.DryRun ? platform::CheckAppendFile(options.LogName) : poster::OpenLog(options.LogName);
        if (error != platform::DosOk) {
            poster::ReportError("the log " + options.LogName + " cannot be opened: DOS error " + std::to_string(error) +
                                " (" + platform::DosErrorMeaning(error) + ")");
            return error;
        }
    }
    poster::Log(poster::LogProgressMark, std::string("Quillox " QUILLOX_VERSION " started, configuration ") +
                                             (line.configName.empty() ? "quillox.cfg" : line.configName));
    int exitCode = 0;
    try {
        if (!options.LinksFileName.empty()) exitCode = poster::ReadLinks(options.LinksFileName);
        if (exitCode != platform::DosOk)
            poster::ReportError("the links file " + options.LinksFileName + " cannot be read: DOS error " +
                                std::to_string(exitCode) + " (" + platform::DosErrorMeaning(exitCode) + ")");
        else exitCode = poster::RunPoster(options, line.configName);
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
        poster::ReportError(platform::RuntimeErrorReport(error));
        exitCode = error.code;
    }
    poster::Log(poster::LogProgressMark, "Quillox " QUILLOX_VERSION " ended, exit code " + std::to_string(exitCode));
    return exitCode;
}
