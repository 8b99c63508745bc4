// Announcement templates: a text file of sections ([head], [area], [file],
// [foot]) whose lines hold values by name ({file}, {size:>12}), columns
// ({col:46}) and braces ({{ and }}). Reading checks every name and brace;
// rendering fills a section's lines with the values a caller gives.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace poster {

// Lines of a wrapped section that grow past this are filled at blanks.
constexpr std::size_t TemplateWrapWidth = 79;

struct TemplatePiece {
    enum Kind { Literal, Value, Column };
    Kind kind = Literal;
    std::string text;        // a literal's text, a value's name
    std::size_t number = 0;  // a value's width, a column
    bool right = false;      // a value aligned to the right of its width
};

struct TemplateLine {
    std::vector<TemplatePiece> pieces;
    bool ldesc = false;  // its only value is {ldesc}: one line per LDesc line
};

struct TemplateSection {
    bool present = false;
    bool wrap = false;
    std::vector<TemplateLine> lines;
};

struct MessageTemplate {
    std::string fileName;
    TemplateSection head, area, file, foot;
};

// Reads a template from its text; false with the problem, which names the
// file, the line and the column ("FILE line L column C: ...").
bool ParseTemplate(std::string_view fileName, std::string_view text, MessageTemplate& result, std::string& problem);
// Reads the template file (a DOS name); false with the problem.
bool ReadTemplateFile(std::string_view fileName, MessageTemplate& result, std::string& problem);

// What a section is filled with. Every text is in the message's set;
// literal turns the template's own text into it.
struct TemplateValues {
    std::function<std::string(std::string_view name)> value;
    std::vector<std::string> ldesc;
    std::function<std::string(std::string_view text)> literal;
    // Widths and columns count characters of UTF-8, else bytes.
    bool utf8 = false;
};

// The section's lines, each ended by CR LF.
std::string RenderSection(const TemplateSection& section, const TemplateValues& values);

// The template that --template or the setting Template named, read before
// the run; nullptr when none was.
const MessageTemplate* LoadedTemplate();
void SetLoadedTemplate(MessageTemplate loaded);

}  // namespace poster
