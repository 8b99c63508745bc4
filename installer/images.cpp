/*
 * Paints the installer's two full-screen text pages at compile time, so that showing one takes no
 * more than a copy of its bytes. Each page starts as zeros, gets the shared title rows, then
 * backdrop, frames and text. Later calls overwrite earlier ones cell by cell, so the order of the
 * painting steps matters: frames replace parts of plain rows, and text goes on last. Rows and
 * columns are given as they stand on the screen, counted from 1 on an 80 x 25 page.
 */
#include "installer/images.h"

#include "platform/console/console.h"
#include "platform/text/box_chars.h"

#include <string_view>

namespace installer {

namespace {

using platform::Attribute;
using enum platform::Color;

using platform::FullBlock, platform::LowerHalfBlock, platform::UpperHalfBlock;
// A blank shows just the background colour of its attribute and a full block just the foreground,
// which is why solid areas below are made in either way.
constexpr std::uint8_t Blank = 0x20;

// Columns from..to of a row: one character in one attribute.
constexpr void Fill(ScreenImage& image, int row, int from, int to, std::uint8_t ch, std::uint8_t attr) {
    // Both ends are included: from equal to to paints one cell, and from beyond to paints nothing.
    for (int column = from; column <= to; ++column) {
        int at = platform::CellOffset(column, row);
        image[at] = ch;
        image[at + 1] = attr;
    }
}

// Writes one cell per character without clipping, so the caller must leave room. The title has 28
// characters from column 27, ends in column 54, and the fill after it starts at 55.
constexpr void Label(ScreenImage& image, int row, int column, std::string_view text, std::uint8_t attr) {
    for (std::size_t i = 0; i < text.size(); ++i)
        Fill(image, row, column + static_cast<int>(i), column + static_cast<int>(i), static_cast<std::uint8_t>(text[i]),
             attr);
}

// Rows 1 to 4, the same in both images: a blue box on a light blue band
// with a half-cell shadow.
constexpr void TitleBlock(ScreenImage& image) {
    Fill(image, 1, 1, 14, FullBlock, Attribute(LightBlue, Black));
    // The upper half of these cells stays in the band's light blue, so the blue box begins halfway
    // down row 1.
    Fill(image, 1, 15, 66, UpperHalfBlock, Attribute(LightBlue, Blue));
    Fill(image, 1, 67, 80, FullBlock, Attribute(LightBlue, Black));
    Fill(image, 2, 1, 14, FullBlock, Attribute(LightBlue, Black));
    Fill(image, 2, 15, 26, Blank, Attribute(LightBlue, Blue));
    Label(image, 2, 27, "Quillox  V 1.3  Installation", Attribute(White, Blue));
    Fill(image, 2, 55, 66, Blank, Attribute(White, Blue));
    // The shadow starts in the lower half of this cell, fills the next row's cell and ends with
    // the upper half of row 4, where the lower half blocks bring the band back.
    Fill(image, 2, 67, 67, UpperHalfBlock, Attribute(LightBlue, Black));
    Fill(image, 2, 68, 80, FullBlock, Attribute(LightBlue, Black));
    Fill(image, 3, 1, 14, FullBlock, Attribute(LightBlue, Black));
    Fill(image, 3, 15, 26, Blank, Attribute(LightBlue, Blue));
    Fill(image, 3, 27, 54, platform::DoubleHorizontal, Attribute(White, Blue));
    Fill(image, 3, 55, 66, Blank, Attribute(White, Blue));
    Fill(image, 3, 67, 67, Blank, Attribute(Yellow, Black));
    Fill(image, 3, 68, 80, FullBlock, Attribute(LightBlue, Black));
    Fill(image, 4, 1, 16, FullBlock, Attribute(LightBlue, Black));
    Fill(image, 4, 17, 67, LowerHalfBlock, Attribute(LightBlue, Black));
    Fill(image, 4, 68, 80, FullBlock, Attribute(LightBlue, Black));
}

// A row of the welcome box: frame sides, yellow-on-blue text area, shadow.
constexpr void WelcomeTextRow(ScreenImage& image, int row) {
    Fill(image, row, 1, 14, FullBlock, Attribute(DarkGray, Black));
    Fill(image, row, 15, 15, Blank, Attribute(DarkGray, Blue));
    Fill(image, row, 16, 16, platform::DoubleVertical, Attribute(White, Blue));
    Fill(image, row, 17, 64, Blank, Attribute(Yellow, Blue));
    Fill(image, row, 65, 65, platform::DoubleVertical, Attribute(White, Blue));
    Fill(image, row, 66, 66, Blank, Attribute(White, Blue));
    Fill(image, row, 67, 68, Blank, Attribute(Yellow, Black));
    Fill(image, row, 69, 80, FullBlock, Attribute(DarkGray, Black));
}

// A notice line centred in columns 17 to 64.
constexpr void CentredNotice(ScreenImage& image, int row, std::string_view text) {
    // The text area is 48 columns wide. A notice of 32 characters gets (48 - 32) / 2 = 8 columns
    // before it and fills 25 to 56; with an odd remainder the spare column falls on the right.
    // More than 49 characters would start on the frame.
    Label(image, row, 17 + (48 - static_cast<int>(text.size())) / 2, text, Attribute(Yellow, Blue));
}

constexpr ScreenImage BuildWelcomeScreen() {
    ScreenImage image{};
    TitleBlock(image);
    Fill(image, 5, 1, 80, FullBlock, Attribute(DarkGray, Black));
    Fill(image, 6, 1, 80, FullBlock, Attribute(DarkGray, Black));
    Fill(image, 7, 1, 14, FullBlock, Attribute(DarkGray, Black));
    Fill(image, 7, 15, 15, Blank, Attribute(DarkGray, Blue));
    Fill(image, 7, 16, 16, platform::DoubleTopLeft, Attribute(White, Blue));
    Fill(image, 7, 17, 64, platform::DoubleHorizontal, Attribute(White, Blue));
    Fill(image, 7, 65, 65, platform::DoubleTopRight, Attribute(White, Blue));
    Fill(image, 7, 66, 66, Blank, Attribute(White, Blue));
    Fill(image, 7, 67, 80, FullBlock, Attribute(DarkGray, Black));
    // Rows 15 and 20 are painted as plain text rows too; the lines below then replace columns 16
    // to 65, and the outer columns and the shadow stay.
    for (int row = 8; row <= 20; ++row) WelcomeTextRow(image, row);
    Fill(image, 15, 16, 16, platform::DoubleTeeRightSingle, Attribute(White, Blue));
    Fill(image, 15, 17, 64, platform::SingleHorizontal, Attribute(White, Blue));
    Fill(image, 15, 65, 65, platform::DoubleTeeLeftSingle, Attribute(White, Blue));
    Fill(image, 20, 16, 16, platform::DoubleBottomLeft, Attribute(White, Blue));
    Fill(image, 20, 17, 64, platform::DoubleHorizontal, Attribute(White, Blue));
    Fill(image, 20, 65, 65, platform::DoubleBottomRight, Attribute(White, Blue));
    // The bottom shadow runs from column 18 to 68 and meets the two shadow columns, 67 and 68,
    // that the text rows left at the right side.
    Fill(image, 21, 1, 17, FullBlock, Attribute(DarkGray, Black));
    Fill(image, 21, 18, 68, Blank, Attribute(Yellow, Black));
    Fill(image, 21, 69, 80, FullBlock, Attribute(DarkGray, Black));
    for (int row = 22; row <= 24; ++row) Fill(image, row, 1, 80, FullBlock, Attribute(DarkGray, Black));
    Fill(image, 25, 1, 28, Blank, Attribute(DarkGray, Blue));
    Label(image, 25, 29, "Press Any Key to Continue", Attribute(LightGreen, Blue));
    Fill(image, 25, 54, 80, Blank, Attribute(LightGreen, Blue));

    // The text comes after the rows are filled, since the blanks of WelcomeTextRow would wipe it
    // out. From column 19 a line has 46 characters before it reaches the frame at column 65.
    Label(image, 8, 19, "Welcome to Quillox's installation program,", Attribute(Yellow, Blue));
    Label(image, 9, 19, "this program will help you to initially setup", Attribute(Yellow, Blue));
    Label(image, 10, 19, "quillox and subsequently it will let you re-", Attribute(Yellow, Blue));
    Label(image, 11, 19, "configure quillox 1.3.  Quillox also use a", Attribute(Yellow, Blue));
    Label(image, 12, 19, "new exclusion file call nopost.ctl to exclude", Attribute(Yellow, Blue));
    Label(image, 13, 19, "specific areas, see docs for more details.", Attribute(Yellow, Blue));
    Label(image, 14, 43, "- The Quillox team -", Attribute(Yellow, Blue));  // in the right half
    CentredNotice(image, 16, "Quillox announces the files your node gets");
    CentredNotice(image, 17, "through file echoes, one message per area.");
    CentredNotice(image, 18, "Press F5 in any question to shell to DOS,");
    CentredNotice(image, 19, "and type EXIT to come back here.");
    return image;
}

constexpr ScreenImage BuildMenuBackground() {
    ScreenImage image{};
    TitleBlock(image);
    for (int row = 5; row <= 24; ++row) Fill(image, row, 1, 80, FullBlock, Attribute(DarkGray, Black));
    Fill(image, 25, 1, 29, Blank, Attribute(DarkGray, Blue));
    Label(image, 25, 30, "Press F5 to Shell to DOS", Attribute(LightGreen, Blue));
    Fill(image, 25, 54, 80, Blank, Attribute(LightGreen, Blue));
    return image;
}

}  // namespace

// With constinit the build fails if a page can't be computed by the compiler, for instance when a
// fill runs past the end of the array. The extern declarations in the header give these constants
// external linkage; const alone would keep them local.
constinit const ScreenImage WelcomeScreen = BuildWelcomeScreen();
constinit const ScreenImage MenuBackground = BuildMenuBackground();

}  // namespace installer
