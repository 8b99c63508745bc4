/*
 * Builds the DosError values that failed requests throw and words them for the report: both
 * throwers go through ErrorAt, and RuntimeErrorReport later joins number, place and meaning.
 */
#include "platform/program/dos_error.h"

#include <cerrno>

namespace platform {

namespace {

// With an empty name the place is the routine alone; otherwise "FlushOutput" and "standard output"
// give "FlushOutput (standard output)".
DosError ErrorAt(int code, std::string_view routine, std::string_view name) {
    std::string place(routine);
    if (!name.empty()) {
        place += " (";
        place += name;
        place += ")";
    }
    return DosError{code, place};
}

}  // namespace

void ThrowDosError(int code, std::string_view routine, std::string_view name) { throw ErrorAt(code, routine, name); }

void ThrowHostError(int code, int hostErrno, std::string_view routine, std::string_view name) {
    DosError error = ErrorAt(code, routine, name);
    // Tests the argument, not errno itself, which the string building in ErrorAt may have changed.
    error.diskFull = hostErrno == ENOSPC || hostErrno == EDQUOT;
    throw error;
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
    // DosOk, NoMoreFiles and numbers outside the enum end here.
    default: return "I/O error";
    }
}

std::string RuntimeErrorReport(const DosError& error) {
    // The flag outranks the code: 101 with diskFull set reads "the disk is full", not "disk write
    // error".
    return "Runtime error " + std::to_string(error.code) + " at " + error.place + ": " +
           (error.diskFull ? "the disk is full" : DosErrorMeaning(error.code));
}

}  // namespace platform
