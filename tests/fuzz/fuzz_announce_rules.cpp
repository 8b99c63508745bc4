// Any bytes as "announce.ctl" beside the configuration file, then (after
// an FFh) area tags a line: every rule read is one mask and one target with
// fields that fit it, and each mask matches a tag exactly when a plain
// matcher says it does.
#include "platform/dos/dos_names.h"
#include "poster/announce_rules.h"
#include "poster/config.h"
#include "poster/run.h"
#include "tests/fuzz/fuzz_fields.h"
#include "tests/fuzz/fuzz_support.h"

#include <sys/stat.h>
#include <vector>

namespace {

char Folded(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool SameFolded(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (Folded(a[i]) != Folded(b[i])) return false;
    return true;
}

// "*" any run, "?" one character, by the table of which prefixes match.
bool WildcardReference(std::string_view mask, std::string_view text) {
    std::vector<bool> row(text.size() + 1, false);
    row[0] = true;
    for (char m : mask) {
        std::vector<bool> next(text.size() + 1, false);
        if (m == '*') next[0] = row[0];
        for (std::size_t t = 1; t <= text.size(); ++t) {
            if (m == '*') next[t] = row[t] || next[t - 1];
            else next[t] = row[t - 1] && (m == '?' || Folded(m) == Folded(text[t - 1]));
        }
        row.swap(next);
    }
    return row[text.size()];
}

bool MatchesReference(std::string_view mask, std::string_view area, bool firstTwelve) {
    if (platform::HasWildcard(mask)) return WildcardReference(mask, area);
    return SameFolded(mask, area) || (firstTwelve && area.size() > 12 && SameFolded(mask, area.substr(0, 12)));
}

bool HasBlankOrComment(std::string_view word) { return word.find_first_of(" \t;") != std::string_view::npos; }

void CheckRule(const poster::AnnounceRule& rule) {
    if (rule.Mask.empty() || rule.Target.empty() || HasBlankOrComment(rule.Mask) || HasBlankOrComment(rule.Target))
        std::abort();
    for (char c : rule.Target)
        if (c >= 'a' && c <= 'z') std::abort();
    if (!poster::AreaMaskMatches(rule.Mask, rule.Mask, false)) std::abort();
    // Its fields fit its target: an address for netmail only, the flags
    // private and crash, none at all for "-".
    if (rule.Address && !poster::IsNetmail(rule.Target)) std::abort();
    if ((rule.Attributes & ~(poster::PrivateAttribute | poster::CrashAttribute)) != 0) std::abort();
    bool fields = !rule.To.empty() || !rule.From.empty() || !rule.Subject.empty() || !rule.OriginLine.empty() ||
                  rule.Attributes != 0 || rule.Combine;
    if (rule.Target == poster::NotAnnouncedTarget && fields) std::abort();
    if (rule.Line == 0) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz_support::ScratchDirectory();
    static bool prepared = false;
    if (!prepared) {
        mkdir("conf", 0755);
        prepared = true;
    }
    poster::ResetPosterState();
    poster::PosterSettings.EchoArea = std::string_view("FILES");
    std::vector<std::string> fields = fuzz_support::SplitFields(data, size, 2);
    fuzz_support::WriteBytes("conf/announce.ctl", reinterpret_cast<const std::uint8_t*>(fields[0].data()),
                             fields[0].size());
    // Not in the current directory: found beside the configuration file.
    poster::ReadAnnounceRules("conf/quillox.cfg");
    if (poster::AnnounceRules.size() > fuzz_support::MostLines(fields[0])) std::abort();
    for (const poster::AnnounceRule& rule : poster::AnnounceRules) CheckRule(rule);
    std::vector<std::string> areas = fuzz_support::SplitLines(fields[1]);
    for (const std::string& area : areas) {
        for (const poster::AnnounceRule& rule : poster::AnnounceRules) {
            if (rule.Mask.size() * area.size() > 65536) continue;  // the table would be slow, not wrong
            for (bool firstTwelve : {false, true})
                if (poster::AreaMaskMatches(rule.Mask, area, firstTwelve) !=
                    MatchesReference(rule.Mask, area, firstTwelve))
                    std::abort();
        }
        std::string target = poster::AnnounceTarget(area);
        if (target.empty()) std::abort();
    }
    return 0;
}
