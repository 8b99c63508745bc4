/*
 * Turns a template's text into sections of lines, each line a list of literal, value and column
 * pieces, and later renders a section with the values of one message or file. ParseTemplate does
 * all the checking of names, widths and braces and stops at the first problem, so rendering has no
 * error path. ReadTemplateFile only gathers the text and hands it on. RenderSection builds each
 * line piece by piece, measuring in characters rather than bytes when the values are UTF-8, and
 * then wraps it if the section asks for that. One parsed template is kept for the whole process.
 */
#include "poster/template.h"

#include "platform/dos/text_files.h"
#include "platform/program/dos_error.h"

#include <algorithm>
#include <optional>
#include <span>
#include <utility>

namespace poster {

namespace {

// The names a template may use; the file's own only in [file].
constexpr std::string_view FileNames[] = {"file",   "size",         "bytes", "desc", "ldesc",
                                          "origin", "receivedfrom", "date",  "crc"};
// These names pass in every section, [file] included.
constexpr std::string_view MessageNames[] = {"area", "areadesc", "count", "total", "runcount", "runtotal", "bbs"};
// The most a width or a column may be: a line of a message stays a line.
constexpr std::size_t MostColumns = 999;

bool Among(std::string_view name, std::span<const std::string_view> names) {
    for (std::string_view known : names)
        if (known == name) return true;
    return false;
}

// Where a problem stands, and the problem.
struct Place {
    std::string_view file;
    // Counted from 1 once ParseTemplate takes a line; an empty text leaves it at 0, and its
    // missing section is reported there.
    std::size_t line = 0;
};

std::string Problem(const Place& place, std::size_t column, std::string_view what) {
    return std::string(place.file) + " line " + std::to_string(place.line) + " column " + std::to_string(column) +
           ": " + std::string(what);
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    return text;
}

// "[file]" or "[file wrap]": the section it starts and whether it wraps.
std::optional<std::pair<std::string, bool>> SectionHeader(std::string_view line) {
    line = Trimmed(line);
    if (line.size() < 2 || line.front() != '[' || line.back() != ']') return std::nullopt;
    std::string_view inside = Trimmed(line.substr(1, line.size() - 2));
    bool wrap = false;
    if (std::size_t blank = inside.find_first_of(" \t"); blank != std::string_view::npos) {
        // Any second word but "wrap" makes the line no header at all. Inside a section it is then
        // parsed as ordinary text, as "[files]" would be.
        if (Trimmed(inside.substr(blank)) != "wrap") return std::nullopt;
        wrap = true;
        inside = inside.substr(0, blank);
    }
    if (inside != "head" && inside != "area" && inside != "file" && inside != "foot") return std::nullopt;
    return std::pair{std::string(inside), wrap};
}

bool ReadNumber(std::string_view text, std::size_t& number) {
    // With at most three digits, and nothing but digits, stoul can neither throw nor overflow.
    if (text.empty() || text.size() > 3 || text.find_first_not_of("0123456789") != std::string_view::npos) return false;
    number = std::stoul(std::string(text));
    return number <= MostColumns;
}

// One {...}: a value, a padded value or a column. column is where the
// brace stands, for the problem.
bool ReadDirective(std::string_view inside, bool inFile, const Place& place, std::size_t column, TemplatePiece& piece,
                   std::string& problem) {
    std::string_view name = inside, format;
    bool padded = false;
    // Only the first colon divides: "size:>8" gives the name "size" and the format ">8".
    if (std::size_t colon = inside.find(':'); colon != std::string_view::npos) {
        name = inside.substr(0, colon);
        format = inside.substr(colon + 1);
        padded = true;
    }
    if (name == "col") {
        piece.kind = TemplatePiece::Column;
        // Columns count from 1, so 0 is refused, and so is a bare {col}, which has no number to
        // read.
        if (padded && ReadNumber(format, piece.number) && piece.number > 0) return true;
        problem = Problem(place, column, "{col:N} needs a column of 1 to 999");
        return false;
    }
    piece.kind = TemplatePiece::Value;
    piece.text = std::string(name);
    if (!Among(name, MessageNames) && !Among(name, FileNames)) {
        problem = Problem(place, column, "unknown name {" + std::string(name) + "}");
        return false;
    }
    // Comes after the unknown-name check, so a misspelt name is reported as unknown, and a known
    // one in the wrong section gets this message.
    if (!inFile && Among(name, FileNames)) {
        problem = Problem(place, column, "{" + std::string(name) + "} is a file's and belongs in [file]");
        return false;
    }
    if (!padded) return true;
    // ">" puts the padding before the value: {size:>8} sets right and a width of 8. A colon with
    // nothing after it fails in ReadNumber, while a width of 0 passes and pads nothing.
    piece.right = format.starts_with('>');
    if (piece.right) format.remove_prefix(1);
    if (ReadNumber(format, piece.number)) return true;
    problem = Problem(place, column, "a width is 0 to 999: {" + std::string(inside) + "}");
    return false;
}

bool ParseLine(std::string_view text, bool inFile, const Place& place, TemplateLine& line, std::string& problem) {
    std::string literal;
    auto flush = [&] {
        // A moved-from string has no specified content, so the clear below is needed before the
        // next literal is gathered.
        if (!literal.empty()) line.pieces.push_back({TemplatePiece::Literal, std::move(literal), 0, false});
        literal.clear();
    };
    std::size_t values = 0;
    for (std::size_t at = 0; at < text.size(); ++at) {
        char c = text[at];
        // Doubled braces are tested first, or the second one would be taken for a directive or a
        // stray. In "{size}}}" the directive ends at the first closing brace and the remaining two
        // give one literal brace.
        if ((c == '{' || c == '}') && at + 1 < text.size() && text[at + 1] == c) {
            literal += c;
            ++at;
            continue;
        }
        if (c == '}') {
            problem = Problem(place, at + 1, "a } that closes nothing (write }} for a brace)");
            return false;
        }
        if (c != '{') {
            literal += c;
            continue;
        }
        std::size_t close = text.find('}', at);
        // An opening brace before the closing one means the first was never closed: "{size {date}"
        // is reported at the column of its first brace.
        if (close == std::string_view::npos ||
            text.substr(at + 1, close - at - 1).find('{') != std::string_view::npos) {
            problem = Problem(place, at + 1, "an unclosed brace (write {{ for a brace)");
            return false;
        }
        TemplatePiece piece;
        if (!ReadDirective(text.substr(at + 1, close - at - 1), inFile, place, at + 1, piece, problem)) return false;
        // The literal gathered so far stands before this directive, so it must go into the pieces
        // first.
        flush();
        if (piece.kind == TemplatePiece::Value) ++values;
        if (piece.kind == TemplatePiece::Value && piece.text == "ldesc") line.ldesc = true;
        line.pieces.push_back(std::move(piece));
        // The loop's own step then moves past the closing brace.
        at = close;
    }
    flush();
    // Tested only at the end of the line, because another value may follow {ldesc}. Literals and
    // columns beside it are allowed, and they are repeated with each line of the description.
    if (line.ldesc && values != 1) {
        problem = Problem(place, 1, "{ldesc} must be the only value of its line");
        return false;
    }
    return true;
}

TemplateSection* SectionNamed(MessageTemplate& result, std::string_view name) {
    if (name == "head") return &result.head;
    if (name == "area") return &result.area;
    if (name == "file") return &result.file;
    // SectionHeader lets only four names through, so what is left here is "foot".
    return &result.foot;
}

}  // namespace

bool ParseTemplate(std::string_view fileName, std::string_view text, MessageTemplate& result, std::string& problem) {
    // Starts from an empty template, so nothing of an earlier one remains. After a failure result
    // holds the part parsed before the problem.
    result = MessageTemplate{};
    result.fileName = std::string(fileName);
    Place place{fileName, 0};
    TemplateSection* section = nullptr;
    bool inFile = false;
    while (!text.empty()) {
        ++place.line;
        std::size_t end = text.find_first_of("\r\n");
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end);
        // CR LF counts as one line end, and a lone CR or LF as one each; taking CR LF as two would
        // add empty lines and put the reported line numbers out.
        if (text.starts_with("\r\n")) text.remove_prefix(2);
        else if (!text.empty()) text.remove_prefix(1);
        if (auto header = SectionHeader(line)) {
            section = SectionNamed(result, header->first);
            if (section->present) {
                problem = Problem(place, 1, "a second [" + header->first + "] section");
                return false;
            }
            section->present = true;
            section->wrap = header->second;
            inFile = header->first == "file";
            continue;
        }
        if (section == nullptr) {
            // Blank lines are dropped only before the first header. Within a section they are kept
            // as lines without pieces and come out as empty lines.
            if (Trimmed(line).empty()) continue;
            problem = Problem(place, 1, "text before the first section ([head], [area], [file] or [foot])");
            return false;
        }
        TemplateLine parsed;
        if (!ParseLine(line, inFile, place, parsed, problem)) return false;
        section->lines.push_back(std::move(parsed));
    }
    // [area] is not among the required sections; left out, it stays empty with present false. The
    // problem names the last line read, as there is no line to point at.
    for (auto [name, wanted] : {std::pair{"head", &result.head}, {"file", &result.file}, {"foot", &result.foot}})
        if (!wanted->present) {
            problem = Problem(place, 1, std::string("no [") + name + "] section");
            return false;
        }
    return true;
}

bool ReadTemplateFile(std::string_view fileName, MessageTemplate& result, std::string& problem) {
    std::string text;
    // Open reports failure by its return value, but a DosError may be thrown as well; both end as
    // a problem text and false.
    try {
        platform::TextReader file;
        file.SetRoutine("ReadTemplate");
        if (int error = file.Open(fileName); error != platform::DosOk) {
            problem = std::string(fileName) + " cannot be read (DOS error " + std::to_string(error) + ", " +
                      platform::DosErrorMeaning(error) + ")";
            return false;
        }
        while (!file.Eof()) {
            std::string line;
            file.ReadLine(line);
            text += line;
            // ParseTemplate splits at line ends and counts by them, so each line read is given one
            // here.
            text += "\n";
        }
        file.Close();
    } catch (const platform::DosError& error) {
        problem = std::string(fileName) + " cannot be read (" + platform::RuntimeErrorReport(error) + ")";
        return false;
    }
    return ParseTemplate(fileName, text, result, problem);
}

namespace {

// The characters of a text: UTF-8 sequences, else bytes.
std::vector<std::string_view> CharactersOf(std::string_view text, bool utf8) {
    std::vector<std::string_view> characters;
    for (std::size_t at = 0; at < text.size();) {
        // Each character takes at least one byte, so the loop advances even over malformed UTF-8.
        // The two bytes C3 A9 are one character when utf8 is set and two otherwise. The views
        // point into text, which must outlive them.
        std::size_t length = 1;
        if (utf8)
            while (at + length < text.size() && (static_cast<unsigned char>(text[at + length]) & 0xC0) == 0x80)
                ++length;
        characters.push_back(text.substr(at, length));
        at += length;
    }
    return characters;
}

std::size_t WidthOf(std::string_view text, bool utf8) { return CharactersOf(text, utf8).size(); }

std::string Padded(std::string value, const TemplatePiece& piece, bool utf8) {
    std::size_t width = WidthOf(value, utf8);
    // A value wider than its field is kept whole and pushes the rest of the line along; nothing is
    // cut.
    if (width >= piece.number) return value;
    std::string blanks(piece.number - width, ' ');
    return piece.right ? blanks + value : value + blanks;
}

// Blanks up to the column; a line already there or past it ends in two
// blanks.
void PadToColumn(std::string& line, std::size_t column, bool utf8) {
    std::size_t width = WidthOf(line, utf8);
    // Columns count from 1 and width from 0: with 4 characters and column 10, five blanks are
    // added, and the next character is the tenth.
    if (width + 1 < column) {
        line.append(column - 1 - width, ' ');
        return;
    }
    // Blanks already at the end count towards the two, so a value's own padding is not widened
    // needlessly.
    std::size_t blanks = 0;
    while (blanks < 2 && blanks < line.size() && line[line.size() - 1 - blanks] == ' ') ++blanks;
    line.append(2 - blanks, ' ');
}

// One line of the section; ldesc stands for {ldesc}. valueStart is the
// column (from 0) where its last value begins.
std::string RenderLine(const TemplateLine& line, const std::string* ldesc, const TemplateValues& values,
                       std::size_t& valueStart) {
    std::string text;
    valueStart = 0;
    for (const TemplatePiece& piece : line.pieces) {
        if (piece.kind == TemplatePiece::Literal) {
            text += values.literal(piece.text);
        } else if (piece.kind == TemplatePiece::Column) {
            PadToColumn(text, piece.number, values.utf8);
        } else {
            // Taken before the padding is added, so wrapped lines are indented to the start of the
            // field, even when the value stands at its right.
            valueStart = WidthOf(text, values.utf8);
            std::string value = piece.text == "ldesc" && ldesc != nullptr ? *ldesc : values.value(piece.text);
            text += Padded(std::move(value), piece, values.utf8);
        }
    }
    return text;
}

void TrimBlanks(std::string& text) {
    while (!text.empty() && text.back() == ' ') text.pop_back();
}

// A line past the width filled at blanks after the indent, each further
// line indented to it; a word longer than the room stays whole.
std::vector<std::string> Wrapped(std::string_view line, std::size_t indent, bool utf8) {
    std::vector<std::string> lines;
    std::vector<std::string_view> rest = CharactersOf(line, utf8);
    while (rest.size() > TemplateWrapWidth) {
        std::size_t cut = 0;
        // Finds the last blank that leaves at most TemplateWrapWidth characters before it.
        // Starting after the indent makes each cut remove more than the indent puts back, so the
        // line shrinks every time and the loop ends.
        for (std::size_t at = indent + 1; at <= TemplateWrapWidth; ++at)
            if (rest[at] == " ") cut = at;
        // No blank within the width: the line is cut at the first one beyond it, and cut == 0 in
        // the condition stops the search there.
        for (std::size_t at = std::max(indent + 1, TemplateWrapWidth + 1); cut == 0 && at < rest.size(); ++at)
            if (rest[at] == " ") cut = at;
        if (cut == 0) break;
        std::string head;
        for (std::size_t at = 0; at < cut; ++at) head += rest[at];
        TrimBlanks(head);
        lines.push_back(std::move(head));
        std::size_t next = cut;
        while (next < rest.size() && rest[next] == " ") ++next;
        // Only blanks were left, and they would make a line of nothing but indent.
        if (next == rest.size()) return lines;
        // The indent's views refer to a string literal and the others to line, so they stay valid
        // when rest is replaced.
        std::vector<std::string_view> more(indent, " ");
        more.insert(more.end(), rest.begin() + static_cast<std::ptrdiff_t>(next), rest.end());
        rest = std::move(more);
    }
    std::string last;
    for (std::string_view c : rest) last += c;
    lines.push_back(std::move(last));
    return lines;
}

void AppendLine(std::string& text, const std::string& line, std::size_t valueStart, bool wrap, bool utf8) {
    if (!wrap) {
        text += line + "\r\n";
        return;
    }
    for (const std::string& part : Wrapped(line, valueStart, utf8)) text += part + "\r\n";
}

}  // namespace

std::string RenderSection(const TemplateSection& section, const TemplateValues& values) {
    std::string text;
    std::size_t valueStart = 0;
    for (const TemplateLine& line : section.lines) {
        if (!line.ldesc) {
            std::string rendered = RenderLine(line, nullptr, values, valueStart);
            AppendLine(text, rendered, valueStart, section.wrap, values.utf8);
            continue;
        }
        // The whole template line is rendered once for each description line, literals and columns
        // included. With no description lines it yields nothing, not even an empty line.
        for (const std::string& more : values.ldesc) {
            std::string rendered = RenderLine(line, &more, values, valueStart);
            // An empty line (a description file's) carries no blanks.
            if (more.empty()) TrimBlanks(rendered);
            AppendLine(text, rendered, valueStart, section.wrap, values.utf8);
        }
    }
    return text;
}

namespace {

// Shared by the whole process, and empty until SetLoadedTemplate is called.
std::optional<MessageTemplate> Loaded;

}  // namespace

// The pointer leads to the stored template itself, so a later SetLoadedTemplate changes what it
// shows, and references into its lines do not outlast that call.
const MessageTemplate* LoadedTemplate() { return Loaded ? &*Loaded : nullptr; }

void SetLoadedTemplate(MessageTemplate loaded) { Loaded = std::move(loaded); }

}  // namespace poster
