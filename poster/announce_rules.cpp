/*
 * Reads the rules in announce.ctl into one shared list and answers, for an area, which rule
 * applies and where its announcement goes. A line is split into words; the first two become mask
 * and target, and the others are fields that a table of keys directs to the right member. A faulty
 * line is reported and skipped, so the other rules still count. Lookups take the first rule whose
 * mask matches and fall back on the configured echo area, which is also what they give before the
 * rules are read.
 */
#include "poster/announce_rules.h"

#include "platform/dos/dos_names.h"
#include "platform/dos/text_files.h"
#include "platform/text/text.h"
#include "poster/config.h"
#include "poster/log.h"

#include <algorithm>
#include <utility>

namespace poster {

using platform::AsciiUpper;

// Kept in file order, which decides between rules whose masks overlap.
std::vector<AnnounceRule> AnnounceRules;

namespace {

// "*" and "?" over the whole tag; a dot is a character like any other
// (FIDOSOFT.HUSKY.*), unlike the DOS file name wildcards.
bool WildcardMatches(std::string_view mask, std::string_view text) {
    std::size_t m = 0, t = 0, star = std::string_view::npos, resume = 0;
    while (t < text.size()) {
        if (m < mask.size() && mask[m] == '*') {
            star = m++;
            resume = t;
        } else if (m < mask.size() && (mask[m] == '?' || AsciiUpper(mask[m]) == AsciiUpper(text[t]))) {
            ++m;
            ++t;
        } else if (star != std::string_view::npos) {
            // On a mismatch the latest "*" takes one more character and matching resumes behind
            // it. With mask A*C and text ABCC, the star first takes B, the mask is then used up
            // with a C left over, so the star takes BC and the last C matches. Earlier stars never
            // need another try.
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

std::string UpperCase(std::string_view text) {
    std::string upper(text);
    for (char& c : upper) c = AsciiUpper(c);
    return upper;
}

std::string LowerCase(std::string_view text) {
    std::string lower(text);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return lower;
}

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    return text;
}

// A word of a rule line, its quotes taken away.
struct RuleWord {
    std::string text;
    // An index into text as it stands without quotes and escapes, so FieldOf can cut the word
    // there.
    std::size_t equals = std::string::npos;  // the first "=" outside quotes
    bool quoted = false;
};

// The words of a rule line before its comment, blanks and tabs between
// them. A double-quoted part of a word keeps its blanks and its ";", with
// a backslash before a quote or a backslash that stands for itself. False
// when a quote is left open.
bool SplitRuleLine(std::string_view line, std::vector<RuleWord>& words) {
    bool inQuotes = false, inWord = false;
    for (std::size_t at = 0; at < line.size(); ++at) {
        char c = line[at];
        if (inQuotes) {
            // An escaped character is taken here and skips the test for a closing quote. A
            // backslash before anything else is kept as an ordinary character.
            if (c == '\\' && at + 1 < line.size() && (line[at + 1] == '"' || line[at + 1] == '\\')) c = line[++at];
            else if (c == '"') inQuotes = false;
            if (inQuotes) words.back().text += c;
            continue;
        }
        if (c == ';') break;
        if (IsBlank(c)) {
            inWord = false;
            continue;
        }
        // The word is added before its first character is looked at, so "" still yields an empty
        // word and the quoted branch above has a word to append to.
        if (!inWord) words.emplace_back();
        inWord = true;
        RuleWord& word = words.back();
        if (c == '"') {
            // A quote may open in the middle of a word: subject="New files" is one word, its "="
            // at 7.
            inQuotes = word.quoted = true;
            continue;
        }
        if (c == '=' && word.equals == std::string::npos) word.equals = word.text.size();
        word.text += c;
    }
    return !inQuotes;
}

// One field after the target: its key in lower case, its value, and
// whether it had an "=".
struct RuleField {
    std::string key;
    std::string value;
    bool hasValue = false;
};

RuleField FieldOf(const RuleWord& word) {
    if (word.equals == std::string::npos) return {LowerCase(word.text), {}, false};
    return {LowerCase(word.text.substr(0, word.equals)), word.text.substr(word.equals + 1), true};
}

std::string ReadFlags(std::string_view value, AnnounceRule& rule) {
    // The flags given replace the netmail default instead of adding to it: flags=crash leaves a
    // netmail rule without private.
    rule.Attributes = 0;
    if (Trimmed(value).empty()) return {};
    // The bound includes the end of the value, so a trailing comma yields one more, empty flag,
    // which is refused.
    for (std::size_t at = 0; at <= value.size();) {
        std::size_t comma = std::min(value.find(',', at), value.size());
        std::string flag = LowerCase(Trimmed(value.substr(at, comma - at)));
        if (flag == "private") rule.Attributes |= PrivateAttribute;
        else if (flag == "crash") rule.Attributes |= CrashAttribute;
        else return "the flag \"" + flag + "\" is none of private and crash";
        at = comma + 1;
    }
    return {};
}

std::string ReadAddress(std::string_view value, AnnounceRule& rule) {
    // Relies on the target being set before any field is read.
    if (!IsNetmail(rule.Target)) return "address belongs to a NETMAIL target";
    platform::NodeAddress address;
    if (!platform::ParseNodeAddress(value, address))
        return "address " + std::string(value) + " is no address ([zone:]net/node[.point][@domain])";
    rule.Address = address;
    return {};
}

// The keys a rule may have: a text kept as it is, or one that a reader
// takes in (giving the problem, empty when there is none); combine is
// neither, it takes no value.
struct FieldKind {
    std::string_view key;
    // Names the member to fill, so all plain text keys share one assignment in ReadField.
    std::string AnnounceRule::*text;
    std::string (*read)(std::string_view value, AnnounceRule& rule);
};

constexpr FieldKind FieldKinds[] = {
    {"to", &AnnounceRule::To, nullptr},
    {"from", &AnnounceRule::From, nullptr},
    {"subject", &AnnounceRule::Subject, nullptr},
    {"originline", &AnnounceRule::OriginLine, nullptr},
    {"address", nullptr, ReadAddress},
    {"flags", nullptr, ReadFlags},
    {"combine", nullptr, nullptr},
};

std::string ReadField(const RuleField& field, AnnounceRule& rule) {
    for (const FieldKind& kind : FieldKinds) {
        if (field.key != kind.key) continue;
        // An entry with neither text nor reader is taken to be combine; another key without a
        // value would need a branch of its own.
        if (kind.text == nullptr && kind.read == nullptr) {
            if (field.hasValue) return field.key + " takes no value";
            rule.Combine = true;
            return {};
        }
        // Only flags may be given empty: "flags=" clears them.
        if (!field.hasValue || (field.value.empty() && kind.read != ReadFlags))
            return field.key + " needs a value (" + field.key + "=VALUE)";
        if (kind.text != nullptr) {
            rule.*kind.text = field.value;
            return {};
        }
        return kind.read(field.value, rule);
    }
    return "unknown field \"" + field.key + "\" (to, from, subject, originline, address, flags or combine)";
}

}  // namespace

// Returns the problem, or an empty string on success. A blank or comment line also succeeds but
// leaves the target empty, which is how ReadAnnounceRules recognises it. After a problem the rule
// may be partly filled and must not be used.
std::string ReadAnnounceRule(std::string_view line, AnnounceRule& rule) {
    std::vector<RuleWord> words;
    if (!SplitRuleLine(line, words)) return "a quote is left open";
    rule = AnnounceRule{};
    if (words.empty()) return {};
    // Refusing "=" in the first two words catches a forgotten target: in "FIDO.* to=All" the field
    // would otherwise become the target.
    auto plain = [](const RuleWord& word) { return !word.quoted && word.equals == std::string::npos; };
    if (words.size() < 2 || !plain(words[0]) || !plain(words[1]))
        return "a rule is a mask and a target (tag, NETMAIL or -), then KEY=VALUE fields";
    rule.Mask = words[0].text;
    // IsNetmail compares exact letters, so the target must be in upper case before it is asked.
    rule.Target = UpperCase(words[1].text);
    // A netmail announcement reads as one: private unless its flags say.
    if (IsNetmail(rule.Target)) rule.Attributes = PrivateAttribute;
    std::vector<std::string> seen;
    for (std::size_t i = 2; i < words.size(); ++i) {
        RuleField field = FieldOf(words[i]);
        if (rule.Target == NotAnnouncedTarget) return "a rule of - has no fields";
        // Keys are already in lower case here, so To= and TO= count as the same field.
        if (std::find(seen.begin(), seen.end(), field.key) != seen.end()) return field.key + " is given twice";
        seen.push_back(field.key);
        if (std::string problem = ReadField(field, rule); !problem.empty()) return problem;
    }
    return {};
}

bool SameWithoutCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (AsciiUpper(a[i]) != AsciiUpper(b[i])) return false;
    return true;
}

// With firstTwelve, a mask without wildcards may also equal the first twelve characters of a
// longer area: FIDOSOFT.HUS matches FIDOSOFT.HUSKY. A wildcard mask is tried against the full name
// alone.
bool AreaMaskMatches(std::string_view mask, std::string_view area, bool firstTwelve) {
    if (platform::HasWildcard(mask)) return WildcardMatches(mask, area);
    return SameWithoutCase(mask, area) ||
           (firstTwelve && area.size() > 12 && SameWithoutCase(mask, area.substr(0, 12)));
}

std::string_view WithoutByteOrderMark(std::string_view line) {
    if (line.starts_with("\xEF\xBB\xBF")) line.remove_prefix(3);
    return line;
}

void ReadAnnounceRules(std::string_view configName) {
    // Cleared before the file is opened, so a failed open leaves no rules from an earlier read.
    AnnounceRules.clear();
    platform::TextReader file;
    file.SetRoutine("ReadAnnounceRules");
    if (OpenBesideConfiguration(configName, "announce.ctl", file) != platform::DosOk) return;
    // Blank and refused lines are counted too, so the number is the line's place in the file.
    for (unsigned number = 1; !file.Eof(); ++number) {
        std::string line;
        file.ReadLine(line);
        AnnounceRule rule;
        std::string problem = ReadAnnounceRule(number == 1 ? WithoutByteOrderMark(line) : line, rule);
        if (!problem.empty()) {
            ShowAndLog(LogWarningMark, "announce.ctl line " + std::to_string(number) + " is left out: " + problem);
            continue;
        }
        if (rule.Target.empty()) continue;  // a blank line or a comment
        rule.Line = number;
        AnnounceRules.push_back(std::move(rule));
    }
    file.Close();
}

// The first match wins, so a "*" rule hides all rules below it, and a "-" rule placed above a
// broader mask exempts its areas. The result is a copy and stays valid when the list is read
// again.
AnnounceRule RuleOf(std::string_view area) {
    for (const AnnounceRule& rule : AnnounceRules)
        if (AreaMaskMatches(rule.Mask, area, false)) return rule;
    AnnounceRule lineSix;
    lineSix.Mask = "*";
    lineSix.Target = PosterSettings.EchoArea.str();
    return lineSix;
}

std::string AnnounceTarget(std::string_view area) { return RuleOf(area).Target; }

bool IsNetmail(std::string_view target) { return target == NetmailTarget; }

// A rule without an address uses the configured destination. An address without a zone gets that
// of the configured origin: 234/567 becomes 2:234/567 when the origin is in zone 2.
platform::NodeAddress DestinationOf(const AnnounceRule& rule) {
    if (!rule.Address) return PosterSettings.Destination;
    platform::NodeAddress address = *rule.Address;
    if (!address.HasZone()) address.Zone = PosterSettings.Origin.Zone;
    return address;
}

}  // namespace poster
