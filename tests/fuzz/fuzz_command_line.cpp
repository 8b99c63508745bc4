// Any bytes as the arguments of both programs (split at NUL bytes). A
// rejected command line says why; an accepted one is a consistent set of
// options, and the same set written as canonical options reads back the
// same. What the installer takes, the poster takes too, with the same
// --help and --version.
#include "installer/command_line.h"
#include "poster/command_line.h"
#include "poster/settings.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Checked before each byte, so a NUL read while 64 words stand still opens a 65th. That one stays
// empty, and the bytes after it are dropped.
constexpr std::size_t MaxArguments = 64;

// Empty input gives no words at all; any other starts with one empty word, so back() has something
// to append to. The bytes "a", NUL give two words, "a" and an empty one.
std::vector<std::string> Arguments(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> words;
    if (size > 0) words.emplace_back();
    for (std::size_t i = 0; i < size && words.size() <= MaxArguments; ++i) {
        if (data[i] == 0) words.emplace_back();
        else words.back() += static_cast<char>(data[i]);
    }
    return words;
}

// The pointers borrow from program and words, so both must outlive the result and stay unchanged.
// The closing null follows the form of main's argv and is not counted in the argument count, which
// is words.size() + 1.
std::vector<const char*> Argv(const std::string& program, const std::vector<std::string>& words) {
    std::vector<const char*> argv{program.c_str()};
    for (const std::string& word : words) argv.push_back(word.c_str());
    argv.push_back(nullptr);
    return argv;
}

bool ParsePoster(const std::vector<std::string>& words, poster::CommandLine& line, std::string& problem) {
    static const std::string program = "quillox";
    std::vector<const char*> argv = Argv(program, words);
    return poster::ParseCommandLine(static_cast<int>(words.size() + 1), argv.data(), line, problem);
}

void CheckConsistent(const poster::CommandLine& line) {
    const poster::PosterOptions& o = line.options;
    // Canonical writes no option for WaitForReceivedFile; it can rely on --done alone because the
    // two agree here.
    if (o.WaitForReceivedFile != !o.DoneDirectory.empty()) std::abort();
    // Zero means no split size was given. The whole-kilobyte rule makes the division in Canonical
    // exact: 65536 becomes --split=64 and reads back as 65536.
    if (o.SplitBytes != 0 && (o.SplitBytes % 1024 != 0 || o.SplitBytes < poster::MinSplitKilobytes * 1024 ||
                              o.SplitBytes > poster::MaxSplitKilobytes * 1024))
        std::abort();
}

// The options of a command line as one canonical command line.
std::vector<std::string> Canonical(const poster::CommandLine& line) {
    const poster::PosterOptions& o = line.options;
    std::vector<std::string> words;
    if (line.help) words.push_back("--help");
    if (line.version) words.push_back("--version");
    // Written when the flag is false, unlike its neighbours: the option switches reading by
    // keyword off.
    if (!o.ReadByKeyword) words.push_back("--positional");
    if (o.WriteControlLines) words.push_back("--kludges");
    if (o.Quiet) words.push_back("--quiet");
    if (o.DryRun) words.push_back("--dry-run");
    if (o.SplitBytes != 0) words.push_back("--split=" + std::to_string(o.SplitBytes / 1024));
    // Each value is joined to its option in one word, so a value that begins with a dash cannot
    // stand as a word of its own.
    const std::pair<const char*, const std::string*> valued[] = {{"--sequence=", &o.SequenceFile},
                                                                 {"--done=", &o.DoneDirectory},
                                                                 {"--log=", &o.LogName},
                                                                 {"--links=", &o.LinksFileName}};
    for (const auto& [option, value] : valued)
        if (!value->empty()) words.push_back(option + *value);
    // Ends the options, so that a configuration name beginning with a dash is still read as a
    // name.
    words.push_back("--");
    if (!line.configName.empty()) words.push_back(line.configName);
    return words;
}

// A field added to PosterOptions must be compared here and written by Canonical, or its loss on
// the way goes unnoticed.
bool SameLine(const poster::CommandLine& a, const poster::CommandLine& b) {
    const poster::PosterOptions& x = a.options;
    const poster::PosterOptions& y = b.options;
    return a.help == b.help && a.version == b.version && a.configName == b.configName &&
           x.ReadByKeyword == y.ReadByKeyword && x.WriteControlLines == y.WriteControlLines &&
           x.SequenceFile == y.SequenceFile && x.SplitBytes == y.SplitBytes && x.DoneDirectory == y.DoneDirectory &&
           x.WaitForReceivedFile == y.WaitForReceivedFile && x.DryRun == y.DryRun &&
           x.LinksFileName == y.LinksFileName && x.LogName == y.LogName && x.Quiet == y.Quiet;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> words = Arguments(data, size);
    poster::CommandLine line;
    std::string problem;
    bool posterTakes = ParsePoster(words, line, problem);
    // Aborts on an accepted line with a problem text and on a refusal without one.
    if (posterTakes == !problem.empty()) std::abort();
    if (posterTakes) {
        CheckConsistent(line);
        poster::CommandLine again;
        if (!ParsePoster(Canonical(line), again, problem) || !SameLine(line, again)) std::abort();
    }

    static const std::string installerName = "quillox-install";
    std::vector<const char*> argv = Argv(installerName, words);
    installer::CommandLine installerLine;
    std::string installerProblem;
    bool installerTakes =
        installer::ParseCommandLine(static_cast<int>(words.size() + 1), argv.data(), installerLine, installerProblem);
    if (installerTakes == !installerProblem.empty()) std::abort();
    // The check runs one way only: the poster may take words the installer refuses. The poster's
    // line is compared only after posterTakes holds.
    if (installerTakes && (!posterTakes || installerLine.help != line.help || installerLine.version != line.version))
        std::abort();
    return 0;
}
