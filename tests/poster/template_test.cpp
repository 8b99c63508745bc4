// The template reader and the filling of a section: values, widths,
// columns, braces, the LDesc lines, the wrap; and the place of every
// problem.
#include "poster/template.h"

#include <gtest/gtest.h>

#include <map>

using namespace poster;

namespace {

// One section of a template, filled with fixed values.
std::string Rendered(const std::string& fileSection, std::vector<std::string> ldesc = {}, bool utf8 = false,
                     bool wrap = false) {
    MessageTemplate shape;
    std::string problem;
    // The section goes between the two others a template must have; [area] may be left out.
    // fileSection has to end in a line end, or [foot] would become part of its last line.
    std::string text = std::string("[head]\n[file") + (wrap ? " wrap" : "") + "]\n" + fileSection + "[foot]\n";
    // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and this
    // function returns a string.
    EXPECT_TRUE(ParseTemplate("t.tpl", text, shape, problem)) << problem;
    // The transparent std::less<> lets find take a string_view without building a string. Being
    // static, the map is also reachable from the lambda below without a capture.
    static const std::map<std::string, std::string, std::less<>> values = {
        {"file", "NEWS.ZIP"}, {"size", "12345"}, {"desc", "Weekly news"}, {"area", "FILES"}, {"origin", ""}};
    TemplateValues filled;
    filled.value = [](std::string_view name) {
        auto found = values.find(name);
        return found == values.end() ? std::string("?") : found->second;
    };
    filled.literal = [](std::string_view literal) { return std::string(literal); };
    filled.ldesc = std::move(ldesc);
    filled.utf8 = utf8;
    return RenderSection(shape.file, filled);
}

}  // namespace

// Columns count from 1: after the eight characters of NEWS.ZIP the next one is column 9, so
// {col:12} adds three blanks and the bar lands in column 12. When the column is already reached,
// blanks are added only until two stand before it. Doubled braces are read from the left: {{ then
// {file} then }} gives {NEWS.ZIP}.
TEST(TemplateSection, ValuesWidthsColumnsAndBraces) {
    struct Case {
        const char* line;
        std::string text;
    } cases[] = {
        {"{file} in {area}", "NEWS.ZIP in FILES"},
        {"[{file:12}]", "[NEWS.ZIP    ]"},
        {"[{size:>8}]", "[   12345]"},
        {"[{file:3}]", "[NEWS.ZIP]"},  // never cut
        {"{file}{col:12}|", "NEWS.ZIP   |"},
        {"{file}{col:9}|", "NEWS.ZIP  |"},    // at the column: two blanks
        {"{file}{col:4}|", "NEWS.ZIP  |"},    // past it
        {"{file} {col:4}|", "NEWS.ZIP  |"},   // one blank there: one more
        {"{file}  {col:4}|", "NEWS.ZIP  |"},  // two there: none more
        {"{{{file}}} }}{{", "{NEWS.ZIP} }{"},
        {"", ""},
    };
    // The template line ends in a bare line feed and the rendered one in CR LF, for an empty line
    // too.
    for (const Case& c : cases) EXPECT_EQ(Rendered(std::string(c.line) + "\n"), c.text + "\r\n") << c.line;
}

TEST(TemplateSection, WidthsCountCharactersOfUtf8) {
    MessageTemplate shape;
    std::string problem;
    // Parsed once and rendered twice below, so the two results differ only by the utf8 flag.
    ASSERT_TRUE(ParseTemplate("t.tpl", "[head]\n[file]\n{desc:6}|{col:10}|\n[foot]\n", shape, problem)) << problem;
    TemplateValues filled;
    filled.value = [](std::string_view) { return std::string("\xC3\xA9t\xC3\xA9"); };  // three characters
    filled.literal = [](std::string_view literal) { return std::string(literal); };
    filled.utf8 = true;
    // Three characters take three blanks to fill width 6. The bar is then column 7, and two blanks
    // bring the second bar to column 10.
    EXPECT_EQ(RenderSection(shape.file, filled), "\xC3\xA9t\xC3\xA9   |  |\r\n");
    filled.utf8 = false;  // five bytes
    // Counted as five bytes, the same value gets a single blank. The column after it comes out the
    // same, as both counts reach 6 before the bar.
    EXPECT_EQ(RenderSection(shape.file, filled), "\xC3\xA9t\xC3\xA9 |  |\r\n");
}

TEST(TemplateSection, AnLdescLineRepeatsItsTextBeforeEachLine) {
    EXPECT_EQ(Rendered("- {ldesc} <\n", {"one", "two"}), "- one <\r\n- two <\r\n");
    // With no description lines the {ldesc} line vanishes altogether, and leaves no empty line
    // between its neighbours.
    EXPECT_EQ(Rendered("before\n    {ldesc}\nafter\n", {}), "before\r\nafter\r\n");
    // An empty line of a description file carries no blanks.
    EXPECT_EQ(Rendered("    {ldesc}\n", {"a", "", "b"}), "    a\r\n\r\n    b\r\n");
}

// A wrapped line holds at most 79 characters. The text before {ldesc} takes 14, which leaves 65
// for words: up to "lambda" they fill 63, and " mu" would make 66, so "mu" opens the next line,
// indented by 14 blanks.
TEST(TemplateSection, AWrappedLineIsFilledAtBlanksUnderItsLastValue) {
    const std::string words = "alpha beta gamma delta epsilon zeta eta theta iota kappa lambda mu nu xi omicron pi";
    std::string text = Rendered("NEWS.ZIP      {ldesc}\n", {words}, false, true);
    EXPECT_EQ(text,
              "NEWS.ZIP      alpha beta gamma delta epsilon zeta eta theta iota kappa lambda\r\n"
              "              mu nu xi omicron pi\r\n");
    // A word longer than the room stays whole, on a line of its own.
    const std::string longWord(90, 'w');
    EXPECT_EQ(Rendered("NEWS.ZIP      {ldesc}\n", {"short " + longWord + " end"}, false, true),
              "NEWS.ZIP      short\r\n              " + longWord + "\r\n              end\r\n");
    // Without wrap the line stays as long as it is.
    EXPECT_EQ(Rendered("NEWS.ZIP      {ldesc}\n", {words}), "NEWS.ZIP      " + words + "\r\n");
    // 79 characters stay on one line.
    const std::string exact(79 - 14, 'e');
    // The boundary from the inside: 14 + 65 is exactly 79, so nothing is moved to a second line.
    EXPECT_EQ(Rendered("NEWS.ZIP      {ldesc}\n", {exact}, false, true), "NEWS.ZIP      " + exact + "\r\n");
}

// Lines and columns count from 1, and a brace problem is placed at the opening brace: in "{file
// {size}}" that is column 1. A missing section is reported at the last line of the text. For
// "{file} {ldesc}" the column is 1, although {ldesc} begins at column 8.
TEST(TemplateReader, ProblemsNameTheFileLineAndColumn) {
    struct Case {
        const char* text;
        const char* problem;
    } cases[] = {
        {"[head]\n[file]\nx {nosuch}\n[foot]\n", "t.tpl line 3 column 3: unknown name {nosuch}"},
        {"[head]\n[file]\n{file\n[foot]\n", "t.tpl line 3 column 1: an unclosed brace"},
        {"[head]\n[file]\n{file {size}}\n[foot]\n", "t.tpl line 3 column 1: an unclosed brace"},
        {"[head]\n[file]\nx }\n[foot]\n", "t.tpl line 3 column 3: a } that closes nothing"},
        {"[head]\n{file}\n[file]\n[foot]\n", "t.tpl line 2 column 1: {file} is a file's"},
        {"[head]\n[file]\n{file:x}\n[foot]\n", "t.tpl line 3 column 1: a width is 0 to 999"},
        {"[head]\n[file]\n{col:0}\n[foot]\n", "t.tpl line 3 column 1: {col:N} needs a column"},
        {"[head]\n[file]\n{file} {ldesc}\n[foot]\n", "t.tpl line 3 column 1: {ldesc} must be the only value"},
        {"[head]\n[foot]\n", "t.tpl line 2 column 1: no [file] section"},
        {"[file]\n[foot]\n", "t.tpl line 2 column 1: no [head] section"},
        {"[head]\n[file]\n", "t.tpl line 2 column 1: no [foot] section"},
        {"[head]\n[file]\n[foot]\n[file]\n", "t.tpl line 4 column 1: a second [file] section"},
        {"text\n[head]\n[file]\n[foot]\n", "t.tpl line 1 column 1: text before the first section"},
    };
    for (const Case& c : cases) {
        MessageTemplate shape;
        std::string problem;
        EXPECT_FALSE(ParseTemplate("t.tpl", c.text, shape, problem)) << c.text;
        // Only the beginning is compared, so a message may go on after the expected words. Both
        // texts are printed on failure.
        EXPECT_TRUE(problem.starts_with(c.problem)) << c.text << "\n" << problem;
    }
}

TEST(TemplateReader, SectionsAndTheirWrapAreRead) {
    MessageTemplate shape;
    std::string problem;
    // The text mixes CR LF with bare line feeds and begins with an empty line, which is allowed
    // before the first section, unlike other text there.
    ASSERT_TRUE(ParseTemplate("t.tpl", "\n[head]\r\nH\r\n[area wrap]\n[file]\nF\n\n[foot wrap]\n", shape, problem))
        << problem;
    EXPECT_TRUE(shape.head.present && shape.area.present && shape.file.present && shape.foot.present);
    EXPECT_FALSE(shape.head.wrap);
    EXPECT_TRUE(shape.area.wrap && shape.foot.wrap);
    EXPECT_EQ(shape.head.lines.size(), 1u);
    EXPECT_TRUE(shape.area.lines.empty());
    // An empty line before the next header belongs to the section above it and is kept.
    EXPECT_EQ(shape.file.lines.size(), 2u);  // F and the empty line after it
}
