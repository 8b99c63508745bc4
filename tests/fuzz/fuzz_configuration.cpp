// Any bytes as "quillox.cfg" and "nopost.ctl" (split at the first FFh).
#include "platform/program/dos_error.h"
#include "poster/announce_rules.h"
#include "poster/config.h"
#include "poster/settings.h"
#include "tests/fuzz/fuzz_support.h"

#include <algorithm>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz_support::ScratchDirectory();
    const std::uint8_t* split = std::find(data, data + size, 0xFF);
    fuzz_support::WriteBytes("quillox.cfg", data, static_cast<std::size_t>(split - data));
    if (split != data + size)
        fuzz_support::WriteBytes("nopost.ctl", split + 1, static_cast<std::size_t>(data + size - split - 1));
    else unlink("nopost.ctl");
    // An address line that is no address ends the run with error 13.
    try {
        if (poster::ReadConfiguration("QUILLOX.CFG") != platform::DosOk) std::abort();
    } catch (const platform::DosError& error) {
        if (error.code != platform::InvalidData) std::abort();
        return 0;
    }
    const poster::PosterSettingsRecord& s = poster::PosterSettings;
    if (poster::ExclusionList.Count > poster::MaxExclusions) std::abort();
    for (std::size_t i = 0; i < poster::ExclusionList.Count; ++i)
        if (!poster::IsExcluded(poster::ExclusionList.Entries[i])) std::abort();
    platform::NodeAddress origin;
    if (s.OriginAddress.view().find_first_not_of(" \t") != std::string_view::npos &&
        (!platform::ParseNodeAddress(s.OriginAddress, origin) || !(origin == s.Origin)))
        std::abort();
    for (std::size_t i = 0; i < s.EchoArea.size(); ++i)
        if (s.EchoArea[i] >= 'a' && s.EchoArea[i] <= 'z') std::abort();
    // Every area line is found by its tag, as the first line of that tag.
    for (const poster::AreaDescriptionRecord& area : s.AreaDescriptions) {
        auto first = std::find_if(s.AreaDescriptions.begin(), s.AreaDescriptions.end(),
                                  [&area](const auto& other) { return poster::SameWithoutCase(other.Tag, area.Tag); });
        if (poster::AreaDescriptionOf(area.Tag) != first->Description) std::abort();
    }
    // The settings end the reading well: read, a bad value (13), or one
    // that carries trust where the scratch directory is not trusted (5).
    poster::PosterOptions options;
    int settings = poster::ReadSettings("QUILLOX.CFG", options);
    if (settings != platform::DosOk && settings != platform::InvalidData && settings != platform::AccessDenied)
        std::abort();
    if (options.SplitBytes != 0 && (options.SplitBytes < 4096 || options.SplitBytes > 65536)) std::abort();
    return 0;
}
