// DOS error numbers, and the one error type that carries a failed request up
// to main, where the run-time error report is written.
#pragma once

#include <string>
#include <string_view>

namespace platform {

enum DosErrorCode : int {
    DosOk = 0,
    FileNotFound = 2,
    PathNotFound = 3,
    TooManyOpenFiles = 4,
    AccessDenied = 5,
    InvalidHandle = 6,
    InsufficientMemory = 8,
    InvalidData = 13,
    InvalidDrive = 15,
    NoMoreFiles = 18,
    FileExistsError = 80,
    DiskReadError = 100,
    DiskWriteError = 101,
    FileNotOpen = 103,
};

// What a failed request was doing; it picks the DOS number for errnos that
// DOS reports differently on reading and on writing (the DOS file services
// map errno onto the numbers above).
enum class DosRequest { Open, Create, Read, Write, Close, Other };

struct DosError {
    int code;
    std::string place;      // routine and name, for the report
    bool diskFull = false;  // the host said so: the disk (or the user's quota) is full
};

// Ends the program at once with an exit code, through main, so that the
// terminal is given back on the way.
struct ProgramExit {
    int code;
};

[[noreturn]] void ThrowDosError(int code, std::string_view routine, std::string_view name);
// The same for a request that failed with the host's errno: a full disk is
// said as such, as its DOS number (101) does not tell it from a failed
// write.
[[noreturn]] void ThrowHostError(int code, int hostErrno, std::string_view routine, std::string_view name);

// "Runtime error N at PLACE: meaning" as one line ("the disk is full" for
// a full disk).
std::string RuntimeErrorReport(const DosError& error);

const char* DosErrorMeaning(int code);

}  // namespace platform
