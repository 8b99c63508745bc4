// The bad directory: where refused tickets (not from a link) and broken
// ones (never to be filed) go with their received files, so that nothing
// broken ever lands among the pairs a run was done with.
#include "platform/dos/byte_files.h"
#include "platform/dos/entries.h"
#include "platform/dos/host_files.h"
#include "poster/config.h"
#include "poster/done_moves.h"
#include "poster/log.h"

namespace poster {

namespace {

// The host path of --bad DIR, once CheckBadDirectory found it.
std::string BadHostDirectory;

}  // namespace

void CheckBadDirectory(const PosterOptions& options, std::string_view dosTicketDirectory) {
    if (options.BadDirectory.empty()) return;
    std::string problem;
    int error = platform::CheckMoveDirectory(options.BadDirectory, dosTicketDirectory, BadHostDirectory, problem);
    // Nothing broken ever lands among the pairs that were done with.
    if (error == platform::DosOk && platform::SameHostDirectory(BadHostDirectory, DoneHostDirectory)) {
        error = platform::AccessDenied;
        problem = "it is the --done directory itself";
    }
    if (error != platform::DosOk) {
        SayNotRun("--bad " + options.BadDirectory + ": " + problem);
        platform::ThrowDosError(error, "CheckBadDirectory", options.BadDirectory);
    }
}

namespace {

// The default bad directory, bad/ in the --done directory: made when it is
// missing, and then taken under the rules of the --done directory itself.
// False (said on the screen) when it cannot be used.
bool MakeDefaultBadDirectory(const std::string& doneDirectory, std::string& bad, std::string& hostBad) {
    bad = doneDirectory;
    bad += !bad.empty() && platform::IsSeparator(bad.back()) ? "bad" : "/bad";
    if (!platform::IsDirectory(bad)) {
        if (int error = platform::MakeDirectory(bad); error != platform::DosOk && !platform::IsDirectory(bad)) {
            ShowAndLog(LogWarningMark, "The directory " + bad + " cannot be made (DOS error " + std::to_string(error) +
                                           "): refused and broken tickets stay where they are");
            return false;
        }
    }
    std::string problem;
    if (platform::CheckMoveDirectory(bad, PosterSettings.TicDir.str(), hostBad, problem) != platform::DosOk) {
        ShowAndLog(LogWarningMark, "The directory " + bad + " is not used: " + problem +
                                       "; refused and broken tickets stay where they are");
        return false;
    }
    return true;
}

}  // namespace

void RemoveStaleFromBadDirectory(const PosterOptions& options) {
    std::string bad =
        options.BadDirectory.empty() ? platform::JoinHostPath(DoneHostDirectory, "bad") : BadHostDirectory;
    if (platform::IsDirectory(bad)) platform::RemoveStaleTemporaryFiles(bad, "*.*");
}

void MoveBadPairs(const std::vector<OwedMove>& bad, const PosterOptions& options) {
    if (!TicketDirectoryStillRead()) return;
    std::string shown = options.BadDirectory, hostBad = BadHostDirectory;
    if (options.BadDirectory.empty() && !MakeDefaultBadDirectory(options.DoneDirectory, shown, hostBad)) return;
    MoveFigures figures;
    if (!MovePairs(bad, hostBad, figures)) {
        ShowAndLog(LogWarningMark,
                   "Stopped by a signal: the refused and broken tickets left are moved by the next run");
        return;
    }
    ShowAndLog(LogDoneMark, "Moved to " + shown + ": " + std::to_string(figures.ticketsMoved) +
                                " refused or broken ticket(s), " + std::to_string(figures.filesMoved) +
                                " received file(s)");
}

}  // namespace poster
