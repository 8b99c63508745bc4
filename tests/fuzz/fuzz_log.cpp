// Any bytes as the outside texts that reach the log (split at FFh): the
// log's name given to --log, a ticket's name, an area, a packet's name, a
// free text, and the ticket itself. Every line of the log is one event in
// the log's form, and its text has no control byte in the locale's
// character set; built twice, for the C locale and for UTF-8.
#include "platform/text/screen_text.h"
#include "poster/announce_rules.h"
#include "poster/charset.h"
#include "poster/command_line.h"
#include "poster/config.h"
#include "poster/log.h"
#include "poster/run.h"
#include "poster/tickets.h"
#include "tests/fuzz/fuzz_fields.h"
#include "tests/fuzz/fuzz_support.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/stat.h>

namespace {

#ifdef FUZZ_LOG_UTF8
constexpr bool InUtf8 = true;
#else
constexpr bool InUtf8 = false;
#endif

enum Field { LogName, TicketName, Area, PacketName, FreeText, TicketText, FieldCount };

bool IsControl(char32_t c) { return c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F); }

// The characters of a line's text; aborts on a control character or, in
// UTF-8, on bytes that are no whole character.
std::size_t ShownCharacters(std::string_view text) {
    std::size_t count = 0;
    for (std::size_t at = 0; at < text.size(); ++count) {
        std::size_t length = InUtf8 ? platform::Utf8SequenceLength(static_cast<unsigned char>(text[at])) : 1;
        if (at + length > text.size()) std::abort();
        for (std::size_t k = 1; k < length; ++k)
            if ((static_cast<unsigned char>(text[at + k]) & 0xC0) != 0x80) std::abort();
        std::string_view one = text.substr(at, length);
        char32_t c = InUtf8 ? platform::DecodeUtf8(one) : static_cast<unsigned char>(one[0]);
        if (IsControl(c) || (!InUtf8 && c >= 0x80)) std::abort();
        at += length;
    }
    return count;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// "M DD Mon YY HH:MM:SS [PID] TEXT": the text.
std::string_view TextOfLine(std::string_view line) {
    static const std::string_view form = "- 00 Mon 00 00:00:00 [";
    if (line.size() < form.size() || std::string_view("!?+-").find(line[0]) == std::string_view::npos) std::abort();
    for (std::size_t i = 1; i < form.size(); ++i) {
        bool fits = form[i] == '0' ? IsDigit(line[i]) : (i >= 5 && i <= 7) || line[i] == form[i];
        if (!fits) std::abort();
    }
    std::size_t close = line.find("] ", form.size());
    if (close == std::string_view::npos || close == form.size()) std::abort();
    for (std::size_t i = form.size(); i < close; ++i)
        if (!IsDigit(line[i])) std::abort();
    return line.substr(close + 2);
}

std::string LogContents() {
    std::string contents;
    std::size_t files = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator("logs")) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        contents.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        ++files;
    }
    if (files != 1) std::abort();
    return contents;
}

std::string Sanitized(std::string name, std::string_view otherwise) {
    for (char& c : name)
        if (c == '/' || c == '\\' || c == '\0') c = '_';
    return name.empty() || name == "." || name == ".." ? std::string(otherwise) : name.substr(0, 100);
}

// Reads the ticket under its name, its lines logged; how many lines the
// log had before it and after.
void ReadTicketLogged(const std::vector<std::string>& fields) {
    // Never the received file's name, nor a name the directory cannot hold.
    std::string name = "t" + Sanitized(fields[TicketName], "fuzz.tic");
    std::string path = "tic/" + name;
    fuzz_support::WriteBytes(path, reinterpret_cast<const std::uint8_t*>(fields[TicketText].data()),
                             fields[TicketText].size());
    poster::PosterOptions options;
    poster::ReadTicket(name, options);
    unlink(path.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setenv("LC_ALL", InUtf8 ? "C.UTF-8" : "C", 1);
    if (platform::LocaleCharset().Utf8() != InUtf8) std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string& dir = fuzz_support::ScratchDirectory();
    static bool prepared = false;
    if (!prepared) {
        mkdir("tic", 0755);
        fuzz_support::WriteBytes("tic/news.zip", reinterpret_cast<const std::uint8_t*>("12345"), 5);
        prepared = true;
    }
    std::filesystem::remove_all("logs");
    mkdir("logs", 0755);
    poster::ResetPosterState();
    poster::PosterSettings.TicDir = dir + "/TIC/";
    poster::PosterSettings.EchoArea = std::string_view("FILES");
    std::vector<std::string> fields = fuzz_support::SplitFields(data, size, FieldCount);

    // The name as --log gives it, kept inside the logs directory.
    std::string option = "--log=logs/" + Sanitized(fields[LogName], "");
    const char* argv[] = {"quillox", option.c_str(), nullptr};
    poster::CommandLine line;
    std::string problem;
    if (!poster::ParseCommandLine(2, argv, line, problem)) std::abort();
    if (poster::OpenLog(line.options.LogName) != platform::DosOk) return 0;

    ReadTicketLogged(fields);
    std::size_t before = fuzz_support::SplitLines(LogContents()).size();
    std::vector<std::size_t> files;
    for (std::size_t k = 0; k < poster::FileCount; ++k) files.push_back(k);
    poster::NoteMessage(poster::AnnounceTarget(fields[Area]), files, poster::CharsetOfMessage(files, line.options));
    poster::LogPacketNamed(fields[PacketName]);
    poster::Log(poster::LogWarningMark, fields[FreeText]);
    poster::ShowAndLog(poster::LogWarningMark, fields[FreeText]);

    std::string contents = LogContents();
    if (contents.empty() || contents.back() != '\n') std::abort();
    contents.pop_back();
    std::vector<std::string> lines = fuzz_support::SplitLines(contents);
    // The noted files, the area's message, the packet, the text twice.
    if (lines.size() + 1 != before + files.size() + 4) std::abort();
    for (const std::string& one : lines) ShownCharacters(TextOfLine(one));
    std::string_view last = TextOfLine(lines.back());
    if (last != TextOfLine(lines[lines.size() - 2])) std::abort();
    if (ShownCharacters(last) != fields[FreeText].size()) std::abort();
    return 0;
}
