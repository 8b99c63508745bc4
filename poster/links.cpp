/*
 * Loads the node's links into one shared table and checks a ticket's sender and password against
 * it. ReadLinks has to run before IsFromKnownLink, since with an empty table each ticket is
 * refused. Both turn address text into numbers and compare those, and a zone left out counts as
 * the node's own.
 */
#include "poster/links.h"

#include "platform/dos/state_files.h"
#include "platform/dos/text_files.h"
#include "poster/announce_rules.h"
#include "poster/config.h"
#include "poster/log.h"
#include "poster/tickets.h"

namespace poster {

// Kept in file order, which matters when an address is listed twice: the first entry decides.
std::vector<Link> Links;

namespace {

// A line without its comment and its trailing blanks.
std::string_view WithoutComment(std::string_view line) {
    // With no semicolon, find gives npos and substr keeps the whole line. A semicolon anywhere
    // starts the comment, so a password cannot contain one.
    line = line.substr(0, line.find(';'));
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    return line;
}

}  // namespace

bool SameNode(platform::NodeAddress a, platform::NodeAddress b, std::uint16_t ownZone) {
    // The addresses are copies, so filling in a zone leaves the caller's untouched. With ownZone
    // 2, 250/10 and 2:250/10 are the same node.
    if (a.Zone == 0) a.Zone = ownZone;
    if (b.Zone == 0) b.Zone = ownZone;
    return a.Zone == b.Zone && a.Net == b.Net && a.Node == b.Node && a.Point == b.Point;
}

bool SamePassword(std::string_view a, std::string_view b) { return SameWithoutCase(a, b); }

int ReadLinks(const std::string& fileName) {
    // Cleared before the file is opened, so a failed read leaves no links from an earlier call.
    Links.clear();
    platform::TextReader file;
    file.SetRoutine("ReadLinks");
    if (int error = file.Open(fileName); error != platform::DosOk) return error;
    // A password file that anyone else can change checks nothing.
    if (std::string problem; int error = platform::CheckTrustedFile(file, fileName, problem)) {
        file.Close();
        ReportError("the links file " + fileName + " is not trusted: " + problem);
        return error;
    }
    // Counts blank and comment lines too, so the number reported is the line's place in the file.
    for (unsigned number = 1; !file.Eof(); ++number) {
        std::string text;
        file.ReadLine(text);
        std::string_view line = WithoutComment(number == 1 ? WithoutByteOrderMark(text) : text);
        if (line.empty()) continue;
        // The address is the first word, the password the next; a link
        // without a password sends tickets without one.
        KeywordLine words = SplitKeywordLine(line);
        Link link;
        // A blank inside the value means a third word, so "2:250/10 secret extra" is left out
        // whole and the result is still DosOk.
        if (!platform::ParseNodeAddress(words.Keyword, link.Address) ||
            words.Value.find_first_of(" \t") != std::string_view::npos) {
            ReportError("links file " + fileName + " line " + std::to_string(number) +
                        " is left out: it is no ADDRESS PASSWORD");
            continue;
        }
        link.Password = std::string(words.Value);
        Links.push_back(link);
    }
    file.Close();
    return platform::DosOk;
}

bool IsFromKnownLink(std::string_view ticketName, std::string& reason) {
    platform::TextReader file;
    file.SetRoutine("ReadTicket");
    if (int error = file.OpenEntry(TicketDirectory(), ticketName); error != platform::DosOk) {
        reason = "it cannot be read (DOS error " + std::to_string(error) + ")";
        return false;
    }
    // The first From and the first Pw count, as the other keywords do.
    std::string from, password;
    // Flags, not empty strings, mark what was found: an empty first Pw still keeps a later one
    // from counting.
    bool haveFrom = false, havePassword = false;
    for (bool first = true; !file.Eof(); first = false) {
        std::string text;
        file.ReadLine(text);
        KeywordLine line = SplitKeywordLine(first ? WithoutByteOrderMark(text) : text);
        if (!haveFrom && SameWithoutCase(line.Keyword, "From")) {
            from = std::string(line.Value);
            haveFrom = true;
        } else if (!havePassword && SameWithoutCase(line.Keyword, "Pw")) {
            password = std::string(line.Value);
            havePassword = true;
        }
    }
    file.Close();
    if (!haveFrom) {
        reason = "it has no From line";
        return false;
    }
    platform::NodeAddress sender;
    if (!platform::ParseNodeAddress(from, sender)) {
        reason = "its From " + from + " is no address";
        return false;
    }
    for (const Link& link : Links) {
        if (!SameNode(link.Address, sender, PosterSettings.Origin.Zone)) continue;
        // A ticket without a Pw line compares as an empty password, which fits a link listed
        // without one.
        if (SamePassword(link.Password, password)) return true;
        // The search ends at the first matching address, so a second entry with another password
        // is never tried.
        reason = "its password is wrong for the link " + from;
        return false;
    }
    reason = "its sender " + from + " is not a link";
    return false;
}

}  // namespace poster
