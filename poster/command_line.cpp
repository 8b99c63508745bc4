#include "poster/command_line.h"

#include "platform/command_line.h"

#include <string_view>

namespace poster {

namespace {

bool SplitSize(std::string_view value, unsigned& kilobytes, std::string& problem) {
    unsigned number = 0;
    bool digits = !value.empty() && value.size() <= 3 && value.find_first_not_of("0123456789") == std::string_view::npos;
    if (digits) number = static_cast<unsigned>(std::stoul(std::string(value)));
    if (!digits || number < MinSplitKilobytes || number > MaxSplitKilobytes) {
        problem = "option --split takes " + std::to_string(MinSplitKilobytes) + " to " +
                  std::to_string(MaxSplitKilobytes) + " (kilobytes), not " + std::string(value);
        return false;
    }
    kilobytes = number;
    return true;
}

// The poster's own options.
platform::OptionRead ReadOption(std::string_view argument, platform::OptionValues& values, CommandLine& line,
                                std::string& problem) {
    using platform::OptionRead;
    std::string_view value;
    if (argument == "--keywords" || argument == "-k") {
        line.keywords = true;
    } else if (argument == "--positional") {
        line.positional = true;
    } else if (platform::OptionValues::Named(argument, "--sequence")) {
        if (!values.Take("--sequence", "a file", value, problem)) return OptionRead::Bad;
        line.sequenceFile = std::string(value);
    } else if (argument == "--kludges") {
        line.kludges = true;
    } else if (platform::OptionValues::Named(argument, "--done")) {
        if (!values.Take("--done", "a directory", value, problem)) return OptionRead::Bad;
        line.doneDirectory = std::string(value);
    } else if (platform::OptionValues::Named(argument, "--split")) {
        if (!values.Take("--split", "a size in kilobytes", value, problem)) return OptionRead::Bad;
        if (!SplitSize(value, line.splitKilobytes, problem)) return OptionRead::Bad;
    } else {
        return OptionRead::NotOurs;
    }
    return OptionRead::Taken;
}

}  // namespace

bool ParseCommandLine(int argc, const char* const* argv, CommandLine& line, std::string& problem) {
    line = CommandLine{};
    platform::CommandLineWords words;
    auto own = [&line](std::string_view argument, platform::OptionValues& values, std::string& why) {
        return ReadOption(argument, values, line, why);
    };
    if (!platform::ReadCommandLine(argc, argv, "the configuration file's name", own, words, problem)) return false;
    line.help = words.help;
    line.version = words.version;
    // The first plain parameter names the configuration; the others are
    // ignored.
    if (!words.parameters.empty()) line.configName = words.parameters.front();
    return true;
}

std::string UsageText() {
    return "Usage: quillox [--positional] [--done DIR] [--kludges] [--sequence FILE] [--split KB] [--] [configuration-file]\n"
           "       quillox --help | --version\n"
           "Announces the files of the tickets in the ticket directory in one packet\n"
           "in the inbound directory; the configuration file is quillox.cfg unless named.\n"
           "      --positional  read tickets by the position of their lines; without\n"
           "                  it (or with -k, --keywords) by their keywords\n"
           "      --done DIR  after the packet is out, move the tickets it announced\n"
           "                  (and their files) into DIR\n"
           "      --kludges   give every message MSGID, PID, TZUTC and CHRS lines\n"
           "                  (and INTL for netmail), and the packet its zones\n"
           "      --sequence FILE  keep the MSGID serials in FILE, for the users of\n"
           "                  one node, not in the user's state directory\n"
           "      --split KB  write an area whose message would exceed KB kilobytes\n"
           "                  (4 to 64) as several messages\n"
           "  -h, --help      show this text\n"
           "  -V, --version   show the version\n";
}

std::string VersionText() { return "quillox 1.3\n"; }

}  // namespace poster
