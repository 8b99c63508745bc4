#include "platform/program/dos_error.h"

#include <cerrno>
#include <sys/stat.h>

namespace platform {

namespace {

bool ParentDirectoryExists(const std::string& hostPath) {
    std::string::size_type slash = hostPath.find_last_of('/');
    std::string parent = slash == std::string::npos ? "." : hostPath.substr(0, slash);
    if (parent.empty()) parent = "/";
    struct stat st {};
    return stat(parent.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

int DosErrorFromErrno(int err, DosRequest request, const std::string& hostPath) {
    switch (err) {
    case ENOENT:
        if (hostPath.empty()) return PathNotFound;
        return ParentDirectoryExists(hostPath) ? FileNotFound : PathNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
        return PathNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY:
    case EBUSY:
        return AccessDenied;
    case EMFILE:
    case ENFILE:
        return TooManyOpenFiles;
    case ENOMEM:
        return InsufficientMemory;
    case EEXIST:
        return FileExistsError;
    case EBADF:
        return FileNotOpen;
    case ENOSPC:
    case EFBIG:
    case EDQUOT:
        return DiskWriteError;
    default:
        break;
    }
    switch (request) {
    case DosRequest::Read: return DiskReadError;
    case DosRequest::Write:
    case DosRequest::Close: return DiskWriteError;
    default: return AccessDenied;
    }
}

void ThrowDosError(int code, std::string_view routine, std::string_view name) {
    std::string place(routine);
    if (!name.empty()) {
        place += " (";
        place += name;
        place += ")";
    }
    throw DosError{code, place};
}

const char* DosErrorMeaning(int code) {
    switch (code) {
    case FileNotFound: return "file not found";
    case PathNotFound: return "path not found";
    case TooManyOpenFiles: return "too many open files";
    case AccessDenied: return "access denied";
    case InvalidHandle: return "invalid handle";
    case InsufficientMemory: return "insufficient memory";
    case InvalidData: return "invalid data";
    case InvalidDrive: return "invalid drive";
    case FileExistsError: return "file exists";
    case DiskReadError: return "disk read error";
    case DiskWriteError: return "disk write error";
    case FileNotOpen: return "file not open";
    default: return "I/O error";
    }
}

std::string RuntimeErrorReport(const DosError& error) {
    return "Runtime error " + std::to_string(error.code) + " at " + error.place + ": " +
           DosErrorMeaning(error.code);
}

}  // namespace platform
