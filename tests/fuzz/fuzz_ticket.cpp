// Any bytes as a ticket, read into the tables and turned into the lines of
// an announcement; built twice, reading tickets by position and by keyword.
#include "poster/announcements.h"
#include "poster/config.h"
#include "poster/run.h"
#include "poster/tickets.h"
#include "tests/fuzz/fuzz_support.h"

#include <sys/stat.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string& dir = fuzz_support::ScratchDirectory();
    static bool prepared = false;
    if (!prepared) {
        mkdir("tic", 0755);
        fuzz_support::WriteBytes("tic/news.zip", reinterpret_cast<const std::uint8_t*>("12345"), 5);
        prepared = true;
    }
    // The tables fill over many inputs, as over the tickets of one run, and
    // start again before they (or the list of tickets read) are full.
    if (poster::FileCount >= poster::MaxFiles - 1 || poster::TicketsRead.size() >= poster::MaxFiles)
        poster::ResetPosterState();
    poster::PosterSettings.TicDir = dir + "/TIC/";
    poster::PosterSettings.ResetDate = size > 0 && (data[0] & 1);
    poster::PosterOptions options;
#ifdef FUZZ_TICKETS_BY_KEYWORD
    options.ReadByKeyword = true;
#else
    options.ReadByKeyword = false;
#endif
    fuzz_support::WriteBytes("tic/fuzz.tic", data, size);
    poster::ReadTicket("fuzz.tic", options);
    if (poster::AreaCount > poster::MaxAreas || poster::FileCount > poster::MaxFiles) std::abort();
    for (std::size_t k = 0; k < poster::FileCount; ++k) {
        const poster::FileEntry& entry = poster::FileTable[k];
        if (entry.AreaIndex < 1 || entry.AreaIndex > poster::AreaCount) std::abort();
        std::string fileLine = poster::FileLine(k);
        std::string origin = "Origin : " + entry.Origin.str() + "\r\n";
        if (!fileLine.ends_with(origin) || fileLine.size() - origin.size() < 45) std::abort();
        if (!poster::DescriptionLine(k).ends_with("\r\n\r\n")) std::abort();
    }
    return 0;
}
