// Preloaded into the poster by a test: when the poster has read the
// directory named by LATE_TICKET_DIR for the first time (its ticket
// search), a ticket and its file arrive there, as a mailer would bring them
// in the middle of a run. With CHANGED_FILE, the file at that path is
// replaced by a new one (another inode, the same name) when the poster
// writes down the moves it owes: a file that changed since it was read.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
#include <string>
#include <unistd.h>

namespace {

DIR* gWatched = nullptr;
bool gArrived = false;

void Arrive(const std::string& directory, const char* name, const char* text) {
    std::string path = directory + "/" + name;
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (fd < 0) return;
    ssize_t ignored = write(fd, text, std::strlen(text));
    (void)ignored;
    close(fd);
}

}  // namespace

extern "C" DIR* opendir(const char* name) {
    using OpenDir = DIR* (*)(const char*);
    static OpenDir real = reinterpret_cast<OpenDir>(dlsym(RTLD_NEXT, "opendir"));
    DIR* dir = real(name);
    const char* wanted = std::getenv("LATE_TICKET_DIR");
    char given[PATH_MAX], target[PATH_MAX];
    if (dir != nullptr && wanted != nullptr && !gArrived && gWatched == nullptr && realpath(name, given) &&
        realpath(wanted, target) && std::strcmp(given, target) == 0)
        gWatched = dir;
    return dir;
}

extern "C" int closedir(DIR* dir) {
    using CloseDir = int (*)(DIR*);
    static CloseDir real = reinterpret_cast<CloseDir>(dlsym(RTLD_NEXT, "closedir"));
    if (dir == gWatched) {
        gWatched = nullptr;
        gArrived = true;
        std::string directory = std::getenv("LATE_TICKET_DIR");
        Arrive(directory, "late.tic", "Area late\r\nOrigin 1:1/1\r\nFrom 1:1/1\r\nFile LATE.ZIP\r\nDesc late\r\n");
        Arrive(directory, "LATE.ZIP", "late");
    }
    return real(dir);
}

extern "C" int rename(const char* from, const char* to) {
    using Rename = int (*)(const char*, const char*);
    static Rename real = reinterpret_cast<Rename>(dlsym(RTLD_NEXT, "rename"));
    int result = real(from, to);
    const char* changed = std::getenv("CHANGED_FILE");
    std::string target = to;
    if (result == 0 && changed != nullptr && target.ends_with("/.quillox.moves")) {
        unlink(changed);
        std::string path = changed;
        std::string directory = path.substr(0, path.find_last_of('/'));
        Arrive(directory, path.substr(path.find_last_of('/') + 1).c_str(), "another file");
    }
    return result;
}
