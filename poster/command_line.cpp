/*
 * Fills a CommandLine from argv, laying the options over a copy of the settings the caller passes
 * in. ParseCommandLine lets platform::ReadCommandLine walk the words, and that reader calls back
 * into ReadOption, which stores an option, refuses it or answers that it is not the poster's own.
 * What depends on several options at once is settled after the walk, so their order does not
 * matter there. CheckDoneOptions is a separate step for the caller, to be run on the merged
 * options. Failures come back as false with a text in problem.
 */
#include "poster/command_line.h"

#include "platform/program/command_line.h"
#include "poster/settings.h"

#include <string_view>

namespace poster {

namespace {

// ReadSplitSize words its complaint without naming where the size came from, so the option's name
// is put in front here. Its text therefore has to read on from "option --split ".
bool SplitSize(std::string_view value, std::size_t& bytes, std::string& problem) {
    if (ReadSplitSize(value, bytes, problem)) return true;
    problem = "option --split " + problem;
    return false;
}

// The name is looked up into a local page first, so a name that is not known leaves charset as the
// settings had it.
bool CharsetNamed(std::string_view value, std::optional<platform::CodePage>& charset, std::string& problem) {
    platform::CodePage page{};
    if (!platform::CodePageNamed(value, page)) {
        problem = "option --charset takes " + platform::CodePageNames() + ", not " + std::string(value);
        return false;
    }
    // From here the optional holds a value, even when the named set is the default one. Naming
    // CP437 is thus not the same as naming no set.
    charset = page;
    return true;
}

// The poster's own options.
platform::OptionRead ReadOption(std::string_view argument, platform::OptionValues& values, CommandLine& line,
                                std::string& problem) {
    using platform::OptionRead;
    std::string_view value;
    // These options already hold the configuration's settings. A branch changes just the field of
    // its own option, so a setting whose option is not given stays in force.
    PosterOptions& options = line.options;
    // The short form is turned into the long one because no branch below tests for it; the lookup
    // at the end of the chain then has one spelling to find.
    if (argument == "-k") argument = "--keywords";
    if (argument == "--positional") {
        // It wins over --keywords wherever it stands.
        line.positional = true;
    } else if (platform::OptionValues::Named(argument, "--sequence")) {
        // Take sets value or explains the failure in problem. The options keep a std::string of
        // their own, so they do not depend on the words of argv staying alive. A second --sequence
        // replaces the first, as with the other options that take a value.
        if (!values.Take("--sequence", "a file", value, problem)) return OptionRead::Bad;
        options.SequenceFile = std::string(value);
    } else if (argument == "--kludges") {
        options.WriteControlLines = true;
    } else if (platform::OptionValues::Named(argument, "--charset")) {
        if (!values.Take("--charset", "a character set", value, problem)) return OptionRead::Bad;
        if (!CharsetNamed(value, options.Charset, problem)) return OptionRead::Bad;
    } else if (platform::OptionValues::Named(argument, "--done")) {
        if (!values.Take("--done", "a directory", value, problem)) return OptionRead::Bad;
        options.DoneDirectory = std::string(value);
    } else if (platform::OptionValues::Named(argument, "--bad")) {
        if (!values.Take("--bad", "a directory", value, problem)) return OptionRead::Bad;
        options.BadDirectory = std::string(value);
    } else if (argument == "--remove") {
        options.RemoveLinkedPairs = true;
    } else if (platform::OptionValues::Named(argument, "--log")) {
        if (!values.Take("--log", "a file", value, problem)) return OptionRead::Bad;
        options.LogName = std::string(value);
    } else if (platform::OptionValues::Named(argument, "--links")) {
        if (!values.Take("--links", "a file", value, problem)) return OptionRead::Bad;
        options.LinksFileName = std::string(value);
    } else if (argument == "--quiet" || argument == "-q") {
        options.Quiet = true;
    } else if (argument == "--dry-run" || argument == "-n") {
        options.DryRun = true;
    } else if (platform::OptionValues::Named(argument, "--template")) {
        if (!values.Take("--template", "a file", value, problem)) return OptionRead::Bad;
        options.TemplateFileName = std::string(value);
    } else if (argument == "--diz") {
        options.DescriptionFromDiz = true;
    } else if (platform::OptionValues::Named(argument, "--split")) {
        if (!values.Take("--split", "a size in kilobytes", value, problem)) return OptionRead::Bad;
        // Two failures are told apart: Take fails when the value cannot be had, SplitSize when
        // there is one that is no valid size. Both end the reading with Bad, and problem is set by
        // then.
        if (!SplitSize(value, options.SplitBytes, problem)) return OptionRead::Bad;
    } else if (const SettingRow* setting = SettingTurnedOffBy(argument)) {
        // --no-kludges, --keywords: a setting without a value turned off.
        setting->TurnOff(options);
    } else {
        // No problem text is set here, because the word may still belong to the shared reader:
        // --help and --version pass through this line, and their results come back in words.
        return OptionRead::NotOurs;
    }
    return OptionRead::Taken;
}

}  // namespace

// On false, line may be partly filled with the options read before the bad one, so a caller should
// use problem and not line.
bool ParseCommandLine(int argc, const char* const* argv, CommandLine& line, std::string& problem,
                      const PosterOptions& settings) {
    // Clears what an earlier call left; the positional flag would otherwise stick, as nothing else
    // sets it back to false. The settings must not be a reference to line.options, which this
    // clears before the copy is made.
    line = CommandLine{};
    line.options = settings;
    platform::CommandLineWords words;
    // The shared reader knows nothing of CommandLine, so the lambda carries line along to
    // ReadOption by reference.
    auto own = [&line](std::string_view argument, platform::OptionValues& values, std::string& why) {
        return ReadOption(argument, values, line, why);
    };
    if (!platform::ReadCommandLine(argc, argv, "the configuration file's name", own, words, problem)) return false;
    // Done after all words are read, which is what makes --positional win in both orders: with
    // "--positional -k" the later -k changes the options, and this line sets them back to reading
    // by position. Without --positional, the setting or --keywords decides.
    if (line.positional) line.options.ReadByKeyword = false;
    // Derived from the merged options, so a Done setting turns the waiting on just as --done does.
    // A value that the settings carried in this field is overwritten.
    line.options.WaitForReceivedFile = !line.options.DoneDirectory.empty();
    line.help = words.help;
    line.version = words.version;
    // The first plain parameter names the configuration; the others are
    // ignored.
    if (!words.parameters.empty()) line.configName = words.parameters.front();
    return true;
}

// Kept out of ParseCommandLine because --done may be missing on the command line and still be
// given as a setting. The caller has to run it once both are merged.
bool CheckDoneOptions(const PosterOptions& options, std::string& problem) {
    // The bad directory is tested first, so when both are given without --done the message names
    // --bad alone. A null pointer means that neither is in use and nothing needs checking.
    const char* without = !options.BadDirectory.empty() ? "--bad (the setting Bad)"
                          : options.RemoveLinkedPairs   ? "--remove (the setting Remove)"
                                                        : nullptr;
    // With Remove set and no Done, the check goes on to say "option --remove (the setting Remove)
    // needs --done DIR (the setting Done)".
    if (without == nullptr || !options.DoneDirectory.empty()) return true;
    problem = std::string("option ") + without + " needs --done DIR (the setting Done)";
    return false;
}

// Written by hand and tied to nothing: a new branch in ReadOption, a new setting or a new
// character set has to be added here as well. The message of CharsetNamed, by contrast, takes its
// names from platform::CodePageNames.
std::string UsageText() {
    return "Usage: quillox [--positional] [--done DIR] [--bad DIR] [--remove] [--kludges]\n"
           "               [--charset NAME] [--sequence FILE] [--split KB] [--log FILE] [--quiet]\n"
           "               [--dry-run] [--links FILE] [--diz] [--template FILE] [--keywords]\n"
           "               [--no-kludges] [--no-quiet] [--no-diz] [--no-remove]\n"
           "               [--] [configuration-file]\n"
           "       quillox --help | --version\n"
           "Announces the files of the tickets in the ticket directory in one packet\n"
           "in the inbound directory; the configuration file is quillox.cfg unless named.\n"
           "      --positional  read tickets by the position of their lines\n"
           "  -k, --keywords  read tickets by their keywords (the default; against the\n"
           "                  setting Positional); --positional wins over it\n"
           "      --done DIR  after the packet is out, move the tickets it is done with\n"
           "                  (and their files) into DIR, refused and broken ones into\n"
           "                  DIR/bad\n"
           "      --bad DIR   with --done: refused and broken tickets into DIR instead\n"
           "      --remove    with --done: remove a pair whose file has another hard\n"
           "                  link (a tic processor's hand-over spool) instead of\n"
           "                  moving it into DIR\n"
           "      --no-remove  move every pair (against the setting Remove)\n"
           "      --kludges   give every message MSGID, PID, TZUTC and CHRS lines\n"
           "                  (and INTL for netmail), and the packet its zones\n"
           "      --no-kludges  none of these (against the setting Kludges)\n"
           "      --charset NAME  write the messages in NAME: CP437 (the default),\n"
           "                  CP850, CP852, CP866, CP1251, KOI8-R, LATIN-1 or UTF-8\n"
           "      --sequence FILE  keep the MSGID serials in FILE, for the users of\n"
           "                  one node, not in the user's state directory\n"
           "      --split KB  write an area whose message would exceed KB kilobytes\n"
           "                  (4 to 64) as several messages\n"
           "      --log FILE  append a line for each event to FILE\n"
           "  -q, --quiet     write nothing to standard output (errors still go to\n"
           "                  standard error)\n"
           "      --no-quiet  write the screen's lines (against the setting Quiet)\n"
           "  -n, --dry-run   show the messages that would be written; write, move,\n"
           "                  re-date and number nothing\n"
           "      --links FILE  announce only tickets whose From and Pw match a line\n"
           "                  ADDRESS PASSWORD of FILE\n"
           "      --diz       describe a file whose ticket has no description by the\n"
           "                  FILE_ID.DIZ (or DESC.SDI) in its archive\n"
           "      --no-diz    none of that (against the setting Diz)\n"
           "      --template FILE  shape the messages' text by the template FILE\n"
           "                  (sections [head], [area], [file], [foot])\n"
           "  -h, --help      show this text\n"
           "  -V, --version   show the version\n"
           "The lines after the 11th of the configuration file may hold settings, one\n"
           "a line: Kludges, Split KB, Log FILE, Quiet, Done DIR, Bad DIR, Remove,\n"
           "Links FILE, Sequence FILE, Positional, Charset NAME, Diz, Template FILE; an\n"
           "option wins over its setting.\n";
}

// QUILLOX_VERSION has to be a string literal, since it is joined to its neighbours at compile
// time.
std::string VersionText() { return "quillox " QUILLOX_VERSION "\n"; }

}  // namespace poster
