/*
 * Finds a program's per-user state directory from the environment, and creates empty files while
 * leaving existing ones untouched. UserStateDirectory returns a path ending in a slash, or an
 * empty string on failure. With make set, it first creates missing directories through
 * MakePrivateDirectories.
 */
#include "platform/state_files.h"

#include "platform/dos_error.h"
#include "platform/dos_names.h"
#include "platform/dos_process.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// Each missing directory of the path made 0700; an existing one is left
// as it is. False when one cannot be made.
bool MakePrivateDirectories(const std::string& hostPath) {
    // Starting at 1 skips the root slash: /a/b makes /a, then, with no slash left, /a/b itself.
    for (std::size_t slash = hostPath.find('/', 1); ; slash = hostPath.find('/', slash + 1)) {
        std::string part = hostPath.substr(0, slash);
        if (!part.empty() && mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
        if (slash == std::string::npos || slash + 1 == hostPath.size()) break;
    }
    // EEXIST above also covers plain files and other users' directories, so the final path is
    // checked here.
    struct stat st {};
    return stat(hostPath.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid();
}

}  // namespace

std::string UserStateDirectory(std::string_view program, bool make) {
    std::string base = GetEnvironmentValue("XDG_STATE_HOME");
    if (!base.starts_with('/')) {
        std::string home = GetEnvironmentValue("HOME");
        if (!home.starts_with('/')) return {};
        while (home.size() > 1 && home.back() == '/') home.pop_back();
        base = (home == "/" ? "" : home) + "/.local/state";
    }
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    std::string directory = (base == "/" ? "" : base) + "/" + std::string(program);
    if (!make) {
        struct stat st {};
        // A directory not made yet still gets its name; any other failure gives an empty string.
        if (stat(directory.c_str(), &st) != 0) return errno == ENOENT ? directory + "/" : std::string();
        if (!S_ISDIR(st.st_mode) || st.st_uid != geteuid()) return {};
        return directory + "/";
    }
    if (!MakePrivateDirectories(directory)) return {};
    return directory + "/";
}

int MakeFileOnce(std::string_view dosName, unsigned hostMode) {
    std::string hostPath = ResolvePath(dosName);
    if (hostPath.empty()) return PathNotFound;
    // O_EXCL makes check and creation one step; an existing name fails with EEXIST, which counts
    // as done below.
    int fd = open(hostPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, hostMode);
    if (fd >= 0) {
        close(fd);
        return DosOk;
    }
    if (errno == EEXIST) return DosOk;
    return DosErrorFromErrno(errno, DosRequest::Create, hostPath);
}

}  // namespace platform
