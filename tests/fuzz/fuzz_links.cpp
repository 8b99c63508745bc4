// Any bytes as a links file, then (after an FFh) a ticket checked against
// it. Every link read has an address and a password without blanks; a
// ticket from a link with its password is taken and one with another
// password refused; every refusal says why.
#include "platform/program/dos_error.h"
#include "platform/text/node_address.h"
#include "poster/config.h"
#include "poster/links.h"
#include "poster/run.h"
#include "tests/fuzz/fuzz_fields.h"
#include "tests/fuzz/fuzz_support.h"

#include <sys/stat.h>

namespace {

void WriteText(const std::string& name, const std::string& text) {
    fuzz_support::WriteBytes(name, reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

bool TicketTaken(const std::string& text) {
    WriteText("tic/probe.tic", text);
    std::string reason;
    bool taken = poster::IsFromKnownLink("probe.tic", reason);
    if (taken == reason.empty()) return taken;
    std::abort();  // a refusal without its reason, or a reason for no refusal
}

// The first link of each node decides for that node.
bool FirstOfItsNode(std::size_t k) {
    for (std::size_t j = 0; j < k; ++j)
        if (poster::SameNode(poster::Links[j].Address, poster::Links[k].Address, poster::PosterSettings.Origin.Zone))
            return false;
    return true;
}

void CheckLink(std::size_t k) {
    const poster::Link& link = poster::Links[k];
    if (link.Password.find_first_of(" \t;\r\n\x1A") != std::string::npos) std::abort();
    std::string from = "From " + platform::FormatNodeAddress(link.Address) + "\r\n";
    if (!FirstOfItsNode(k)) return;
    if (!TicketTaken(from + "Pw " + link.Password + "\r\n")) std::abort();
    if (TicketTaken(from + "Pw " + link.Password + "x\r\n")) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string& dir = fuzz_support::ScratchDirectory();
    static bool prepared = false;
    if (!prepared) {
        mkdir("tic", 0755);
        prepared = true;
    }
    poster::ResetPosterState();
    poster::PosterSettings.TicDir = dir + "/TIC/";
    poster::PosterSettings.Origin.Zone = 2;
    std::vector<std::string> fields = fuzz_support::SplitFields(data, size, 2);
    WriteText("links.txt", fields[0]);
    // A file of passwords is read only when nobody else may change it.
    if (chmod("links.txt", 0600) != 0) std::abort();
    if (poster::ReadLinks("links.txt") != platform::DosOk) std::abort();
    if (poster::Links.size() > fuzz_support::MostLines(fields[0])) std::abort();
    WriteText("tic/fuzz.tic", fields[1]);
    std::string reason;
    bool taken = poster::IsFromKnownLink("fuzz.tic", reason);
    if (taken != reason.empty()) std::abort();
    if (taken && poster::Links.empty()) std::abort();
    for (std::size_t k = 0; k < poster::Links.size() && k < 16; ++k) CheckLink(k);
    return 0;
}
