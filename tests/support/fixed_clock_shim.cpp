// Preloaded before libfaketime by the tests' fixed clock: libfaketime's
// semaphores are refused, so that it keeps each process's frozen clock on
// its own. Otherwise it leaves /dev/shm/sem.faketime_sem_PID and
// faketime_shm_PID behind for every process killed or replaced by an exec,
// and a later process that is given the same number cannot start.
#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <semaphore.h>

extern "C" sem_t* sem_open(const char* name, int flags, ...) {
    if (std::strncmp(name, "/faketime_", 10) == 0) {
        errno = ENOSYS;
        return SEM_FAILED;
    }
    using Open = sem_t* (*)(const char*, int, ...);
    static Open real = reinterpret_cast<Open>(dlsym(RTLD_NEXT, "sem_open"));
    if ((flags & O_CREAT) == 0) return real(name, flags);
    va_list args;
    va_start(args, flags);
    mode_t mode = static_cast<mode_t>(va_arg(args, unsigned));
    unsigned value = va_arg(args, unsigned);
    va_end(args);
    return real(name, flags, mode, value);
}
