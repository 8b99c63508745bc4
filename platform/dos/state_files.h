// Files that a program keeps for its user from one run to the next: the XDG
// state directory, and files made once in it.
#pragma once

#include "platform/dos/text_files.h"

#include <string>
#include <string_view>

namespace platform {

// The directory of the program's state: $XDG_STATE_HOME/PROGRAM/, else
// $HOME/.local/state/PROGRAM/ (a variable counts only when it holds an
// absolute path), made when missing, each directory made 0700. It ends
// with "/". Empty when neither variable gives one, or when it cannot be
// made or is no directory of this user's. With make false nothing is
// made: a missing directory is named as the one that would be made.
std::string UserStateDirectory(std::string_view program, bool make = true);

// Makes the regular file named, with the host mode less the umask, when
// there is nothing at the name (O_EXCL | O_NOFOLLOW: nothing planted there
// is followed or taken over); what is already there is left as it is. DOS
// error 0 when there is an entry of that name now, else the error.
[[nodiscard]] int MakeFileOnce(std::string_view dosName, unsigned hostMode);

// Whether a file that decides whom to trust, open in file under dosName,
// is only the running user's (or root's) to change: the file read (its
// descriptor, not its name) is owned by the running user or root and
// neither its group nor others may write it; every directory that holds a
// name on the way to it (link targets' too), and each one above, is
// writable by its owner alone or is sticky; every link on the way passes
// the link rule; and the name still leads to the file read. DOS error 0,
// else 5 with the problem said.
[[nodiscard]] int CheckTrustedFile(const TextReader& file, std::string_view dosName, std::string& problem);

// What making the file once and then opening it for reading and writing,
// with its lock file beside it, would meet, found without making, opening
// or locking anything: DOS error 0, or the error. With directoryMayBeMade
// a missing directory counts as one that would be made.
[[nodiscard]] int CheckFileOnce(std::string_view dosName, bool directoryMayBeMade);

}  // namespace platform
