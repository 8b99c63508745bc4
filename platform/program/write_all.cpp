/*
 * One loop serves both writes: an offset of -1 selects write at the file position, any offset from
 * 0 up selects pwrite.
 */
#include "platform/program/write_all.h"

#include <cerrno>
#include <unistd.h>

namespace platform {

namespace {

// at < 0: at the file position.
int WriteFrom(int fd, const char* data, std::size_t size, off_t at, std::size_t* written) {
    std::size_t done = 0;
    int error = 0;
    while (done < size) {
        // After 30 bytes written at offset 100, the next pwrite starts at 130.
        ssize_t wrote = at < 0 ? write(fd, data + done, size - done)
                               : pwrite(fd, data + done, size - done, at + static_cast<off_t>(done));
        if (wrote < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (wrote <= 0) {
            // A write that returns 0 sets no errno; stopping here also keeps the loop from
            // spinning.
            error = wrote < 0 ? errno : ENOSPC;
            break;
        }
        done += static_cast<std::size_t>(wrote);
    }
    // Set on failure too.
    if (written != nullptr) *written = done;
    return error;
}

}  // namespace

int WriteAll(int fd, const void* data, std::size_t size, std::size_t* written) {
    return WriteFrom(fd, static_cast<const char*>(data), size, -1, written);
}

int WriteAllAt(int fd, std::string_view bytes, off_t at) {
    return WriteFrom(fd, bytes.data(), bytes.size(), at, nullptr);
}

}  // namespace platform
