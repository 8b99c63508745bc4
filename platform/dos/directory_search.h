// The DOS directory search on POSIX: find first and find next with an
// attribute mask, and the attribute byte of a host entry.
#pragma once

#include "platform/dos/dos_names.h"
#include "platform/dos/entries.h"
#include "platform/program/dos_error.h"

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

enum DosAttribute : std::uint8_t {
    AttrReadOnly = 1,
    AttrHidden = 2,
    AttrSystem = 4,
    AttrVolumeId = 8,
    AttrDirectory = 16,
    AttrArchive = 32,
    AttrAnyFile = 63,
};

// The DOS attribute byte of a host entry: a directory is 16; a regular file
// 32, plus 1 when we may not write it or it has no write permission bit at
// all, and 2 when its name begins with ".";
// anything else 4. An extended attribute user.DOSATTRIB gives the byte
// instead, in any form Samba, Wine and dosemu2 store it (the text "0x22" or
// Samba's NDR blob, see stored_attributes.h); a value in none of them counts
// as none, and the host's rules apply.
std::uint8_t DosAttributesOf(const std::string& hostPath);

// A hit of a search. Its attributes are those that the mask judges: the
// read-only bit only as the stored byte or a mode without any write
// permission tells it (DosAttributesOf asks whether this user may write).
struct SearchRec {
    std::string name;  // the host's spelling of the name
    std::uint64_t size = 0;
    std::uint8_t attr = 0;
    bool link = false;  // a symbolic link: size and attributes are of what it leads to
};

// One directory search (find first, find next). Hits come in arrival order:
// by modification time, then by name. Each search keeps its own state, so
// two may run at once.
class DirectorySearch {
public:
    // DOS error 0 and the first hit in rec, or 2, 3 or 18 when nothing is
    // found. The mask admits hidden (2), system (4) and directory (16)
    // entries; ordinary, read-only and archive files are always admitted.
    [[nodiscard]] int FindFirst(std::string_view dosPattern, std::uint8_t mask, SearchRec& rec);
    // The same in a held directory, for a pattern of one component.
    [[nodiscard]] int FindFirst(const HeldDirectory& directory, std::string_view pattern, std::uint8_t mask,
                                SearchRec& rec);
    // After a search for one name (no wildcard): who the entry found is, a
    // link not followed.
    const EntryIdentity& FoundIdentity() const { return found_; }
    // 0 and the next hit, or 18 when there is none.
    [[nodiscard]] int FindNext(SearchRec& rec);

private:
    // A hit and its modification time, by which the hits are put in order.
    struct Hit {
        SearchRec rec;
        struct timespec mtime {};
    };
    std::vector<Hit> hits_;
    std::size_t next_ = 0;
    EntryIdentity found_;
};

}  // namespace platform
