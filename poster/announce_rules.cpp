/*
 * Loads the announcement rules into a shared list and answers from it where a file area is
 * announced. ReadAnnounceRules has to run before AnnounceTarget can find a rule; with an empty
 * list each area goes to the configured echo area. MessageTarget is shared state too: the
 * IsNetmail without a parameter judges whatever it holds at that moment.
 */
#include "poster/announce_rules.h"

#include "platform/dos/dos_names.h"
#include "platform/dos/text_files.h"
#include "platform/text/text.h"
#include "poster/config.h"
#include "poster/log.h"

namespace poster {

using platform::AsciiUpper;

std::vector<AnnounceRule> AnnounceRules;
std::string MessageTarget;

namespace {

// "*" and "?" over the whole tag; a dot is a character like any other
// (FIDOSOFT.HUSKY.*), unlike the DOS file name wildcards.
bool WildcardMatches(std::string_view mask, std::string_view text) {
    // star is the place of the last "*" in the mask, and resume is where the text after its run
    // starts. On a mismatch that star takes in one more character and matching restarts behind it:
    // with "*AB" and "AAB", the second A fails against B, the star takes the first A, and "AB"
    // then fits.
    std::size_t m = 0, t = 0, star = std::string_view::npos, resume = 0;
    while (t < text.size()) {
        if (m < mask.size() && mask[m] == '*') {
            star = m++;
            resume = t;
        } else if (m < mask.size() && (mask[m] == '?' || AsciiUpper(mask[m]) == AsciiUpper(text[t]))) {
            ++m;
            ++t;
        } else if (star != std::string_view::npos) {
            m = star + 1;
            t = ++resume;
        } else {
            return false;
        }
    }
    while (m < mask.size() && mask[m] == '*') ++m;
    return m == mask.size();
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The words of a rule line before its comment.
std::vector<std::string_view> Words(std::string_view line) {
    // Without a ";" find gives npos, and substr keeps the whole line. The words are views into the
    // caller's line, which must outlive them.
    line = line.substr(0, line.find(';'));
    std::vector<std::string_view> words;
    std::size_t at = 0;
    while (at < line.size()) {
        while (at < line.size() && IsBlank(line[at])) ++at;
        std::size_t end = at;
        while (end < line.size() && !IsBlank(line[end])) ++end;
        if (end > at) words.push_back(line.substr(at, end - at));
        at = end;
    }
    return words;
}

std::string UpperCase(std::string_view text) {
    std::string upper(text);
    for (char& c : upper) c = AsciiUpper(c);
    return upper;
}

}  // namespace

bool SameWithoutCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (AsciiUpper(a[i]) != AsciiUpper(b[i])) return false;
    return true;
}

bool AreaMaskMatches(std::string_view mask, std::string_view area, bool firstTwelve) {
    // firstTwelve has no effect on a mask with wildcards. For a plain mask it lets "FIDOSOFT.HUS"
    // match the area "FIDOSOFT.HUSKY".
    if (platform::HasWildcard(mask)) return WildcardMatches(mask, area);
    return SameWithoutCase(mask, area) ||
           (firstTwelve && area.size() > 12 && SameWithoutCase(mask, area.substr(0, 12)));
}

std::string_view WithoutByteOrderMark(std::string_view line) {
    if (line.starts_with("\xEF\xBB\xBF")) line.remove_prefix(3);
    return line;
}

void ReadAnnounceRules(std::string_view configName) {
    // Cleared before the file is opened, so that a missing file leaves no rules from an earlier
    // reading.
    AnnounceRules.clear();
    platform::TextReader file;
    file.SetRoutine("ReadAnnounceRules");
    if (OpenBesideConfiguration(configName, "announce.ctl", file) != platform::DosOk) return;
    for (unsigned number = 1; !file.Eof(); ++number) {
        std::string line;
        file.ReadLine(line);
        std::vector<std::string_view> words = Words(number == 1 ? WithoutByteOrderMark(line) : line);
        if (words.empty()) continue;
        if (words.size() != 2) {
            ShowAndLog(LogWarningMark, "announce.ctl line " + std::to_string(number) +
                                           " is left out: a rule is a mask and a target (tag, NETMAIL or -)");
            continue;
        }
        // The words are copied, as line ends with this pass of the loop. The target is put in
        // upper case because IsNetmail compares it exactly; the mask can stay as written, since
        // matching ignores case.
        AnnounceRules.push_back({std::string(words[0]), UpperCase(words[1])});
    }
    file.Close();
}

std::string AnnounceTarget(std::string_view area) {
    // The order of the file counts: a rule for "*" hides those below it.
    for (const AnnounceRule& rule : AnnounceRules)
        if (AreaMaskMatches(rule.Mask, area, false)) return rule.Target;
    return PosterSettings.EchoArea.str();
}

bool IsNetmail(std::string_view target) { return target == NetmailTarget; }

bool IsNetmail() { return IsNetmail(MessageTarget); }

}  // namespace poster
