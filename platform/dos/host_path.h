// Internal to platform/dos/: the host's side of the DOS file services, the
// one place that splits and joins host paths, follows links under the link
// rule, opens host files as DOS would and names hidden files. Callers of
// the file services never include it.
//
// Inside the file services a failure is an errno: every function here, and
// every helper of a file service's own, returns errno (0 on success). Only
// the functions of the public headers speak DOS: each turns the errno into
// its DOS error number once, with DosErrorFromErrno, where it answers.
#pragma once

#include "platform/dos/entries.h"
#include "platform/program/dos_error.h"

#include <functional>
#include <string>
#include <string_view>
#include <sys/types.h>

struct stat;

namespace platform {

// The DOS error number for errno after a request on hostPath (DosOk for 0).
// ENOENT is "file not found" when the directory holding the name exists,
// else "path not found", as DOS tells them apart.
int DosErrorFromErrno(int err, DosRequest request, const std::string& hostPath = {});

// directory + "/" + name; a name alone for "" and ".".
std::string JoinHost(const std::string& directory, std::string_view name);
// The same into a string that is kept from call to call.
void JoinHost(const std::string& directory, std::string_view name, std::string& path);
// "dir/sub/name" gives "dir/sub/" (with its slash, "" when there is none)
// and "name".
void SplitHostPath(const std::string& hostPath, std::string& directory, std::string& name);
// The last name of a host path, trailing slashes left out.
std::string LastComponent(const std::string& hostPath);
// The directory that holds the entry at hostPath, without its slash: "."
// for a name alone, "/" for an entry of the root.
std::string HostDirectoryPart(const std::string& hostPath);

// Opens a file, as DOS would: a directory is no file to open (EISDIR, which
// DOS calls access denied).
int OpenHostFile(const std::string& hostPath, int flags, mode_t mode, int& fd);
// Opens a file that is read as text: without blocking, so that a FIFO or a
// device cannot hang the program, and only when it is a regular file; any
// other kind of entry counts as not found (ENOENT).
int OpenRegularFile(const std::string& hostPath, int extraFlags, int& fd);
// The same for a name relative to the directory descriptor at (AT_FDCWD
// for a host path), giving the opened file's status.
int OpenRegularFileAt(int at, const std::string& name, int extraFlags, int& fd, struct stat& st);
// Who the entry of that status is.
EntryIdentity IdentityOf(const struct stat& st);

// fsync: errno, or 0. A file system that cannot sync (EINVAL) or that is
// read-only (EROFS) counts as synced: there is nothing more to wait for.
int SyncFile(int fd);

// Eight lower-case letters and digits that nobody can guess.
std::string RandomPart();
// "." + name + suffix, the name cut so that the whole fits in a directory
// entry (NAME_MAX bytes), whatever the length of the name it hides.
std::string HiddenName(const std::string& name, const std::string& suffix);
// CreateTemporaryFile (byte_files.h) as an errno: EEXIST when no free name
// was found.
int CreateHiddenTemporary(const std::string& hostFinalPath, unsigned hostMode, std::string& hostPath, int& fd);

// As the kernel's protected_symlinks rule: a link made by this user, or by
// the owner of the directory it stands in.
bool IsTrustedLink(const std::string& hostPath, const struct stat& link);
// The link at hostPath followed to the name it finally leads to, which
// need not exist yet; a name that is no link is its own end. Empty when a
// link on the way is not to be trusted. hops, when given, counts the links
// followed.
std::string FollowLinks(std::string hostPath, int* hops = nullptr);
// hostPath with every link on the way followed, each one under the link
// rule (not only the last name's); empty when one of them fails it. Each
// directory that holds a name of the way (link targets' names too) is
// shown to visit first, when given; visit's false ends the walk (empty).
std::string FollowEveryLink(const std::string& hostPath, int depth = 0,
                            const std::function<bool(const std::string&)>& visit = {});

}  // namespace platform
