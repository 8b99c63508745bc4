// Preloaded into the poster by a test: every stat result it gets carries
// numbers at the far ends of their types, as some file systems give them
// (overlayfs with xino gives inode numbers near 2^64): the inode and the
// device count down from the largest unsigned 64-bit value, and the status
// change time up from the most negative time_t. Each is a one-to-one
// change, so two entries stay two.
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

int Far(int result, struct stat* st) {
    if (result == 0 && st != nullptr) {
        st->st_ino = UINT64_MAX - st->st_ino;
        st->st_dev = UINT64_MAX - st->st_dev;
        st->st_ctim.tv_sec = LLONG_MIN + st->st_ctim.tv_sec;
    }
    return result;
}

template <typename Function>
Function Real(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" int stat(const char* path, struct stat* st) {
    static auto real = Real<int (*)(const char*, struct stat*)>("stat");
    return Far(real(path, st), st);
}

extern "C" int lstat(const char* path, struct stat* st) {
    static auto real = Real<int (*)(const char*, struct stat*)>("lstat");
    return Far(real(path, st), st);
}

extern "C" int fstat(int fd, struct stat* st) {
    static auto real = Real<int (*)(int, struct stat*)>("fstat");
    return Far(real(fd, st), st);
}

extern "C" int fstatat(int at, const char* path, struct stat* st, int flags) {
    static auto real = Real<int (*)(int, const char*, struct stat*, int)>("fstatat");
    return Far(real(at, path, st, flags), st);
}
