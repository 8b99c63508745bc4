/*
 * Finds the running program's directory through the /proc/self/exe link and checks it for an
 * executable regular file.
 */
#include "platform/program/installed_form.h"

#include <climits>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

std::string OwnProgramDirectory() {
    char path[PATH_MAX];
    ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) return {};
    // readlink adds no NUL, so the length it returned bounds the string.
    std::string program(path, static_cast<std::size_t>(length));
    std::size_t slash = program.rfind('/');
    // A program directly in the root, as "/quillox", gives "/", not an empty string.
    return slash == std::string::npos || slash == 0 ? std::string("/") : program.substr(0, slash);
}

bool RunsFromInstalledPrefix() {
    std::string directory = OwnProgramDirectory();
    if (!directory.ends_with("/bin")) return false;
    struct stat st {};
    std::string poster = directory + "/quillox";
    return stat(poster.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(poster.c_str(), X_OK) == 0;
}

}  // namespace platform
