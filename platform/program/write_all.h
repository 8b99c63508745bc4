// Writing to a descriptor until every byte is out.
#pragma once

#include <cstddef>
#include <string_view>
#include <sys/types.h>

namespace platform {

// Writes size bytes to fd, taking the write up again where it stopped after
// a signal (EINTR), a full descriptor (EAGAIN) or a short write, until all
// of them are out. 0 then, else the errno of the write that failed (ENOSPC
// for one that took nothing); written, when given, counts what got out.
// Safe in a signal handler.
int WriteAll(int fd, const void* data, std::size_t size, std::size_t* written = nullptr);
inline int WriteAll(int fd, std::string_view bytes) { return WriteAll(fd, bytes.data(), bytes.size()); }
// The same at offset at of the file, whatever its file position (pwrite).
int WriteAllAt(int fd, std::string_view bytes, off_t at);

}  // namespace platform
