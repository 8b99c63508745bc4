/*
 * Checks the poster from its small text functions up to whole files, largely by tables of cases.
 * The text tests call a function and compare what it returns; those of the file and description
 * lines first fill slot 0 of the global FileTable. The configuration tests write q.cfg, and where
 * needed nopost.ctl, into a temporary directory, make it the current one and call
 * ReadConfiguration, which fills the globals that the checks and lookups then read. The packet
 * tests write to a temporary file, close it and then give it its name, in that order.
 */
#include "platform/dos/dos_names.h"
#include "poster/announcements.h"
#include "poster/charset.h"
#include "poster/config.h"
#include "poster/packet.h"
#include "poster/run.h"
#include "poster/tickets.h"
#include "tests/support/test_support.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace poster;
using namespace testing_support;

namespace {

// The poster keeps its settings and tables in globals: each test that reads
// or writes them starts from, and leaves behind, a poster that has run
// nothing. Its options are a value that each test builds for itself.
class PosterTables : public testing::Test {
protected:
    void SetUp() override { Reset(); }
    void TearDown() override { Reset(); }

    static void Reset() {
        ResetPosterState();
        // The directory index is kept by the platform layer, apart from the poster's own state.
        // What it holds about one test's temporary directory must not reach the next test.
        platform::ForgetDirectoryIndex();
    }
};

}  // namespace

// The cut comes after the first blank, wherever it stands: "Desc  Nice file" keeps its second
// blank, and " leading" loses its first as if an empty keyword stood before it. A line without a
// blank is returned whole.
TEST(AfterKeyword, DropsTheKeywordAndOneBlank) {
    struct Case {
        const char* line;
        const char* rest;
    } cases[] = {
        {"Area files", "files"}, {"Desc  Nice file", " Nice file"}, {"NEWS.ZIP", "NEWS.ZIP"}, {"", ""},
        {"File ", ""},           {" leading", "leading"},
    };
    for (const Case& c : cases) EXPECT_EQ(AfterKeyword(c.line).view(), c.rest) << c.line;
}

// Unlike AfterKeyword, this drops the whole run of blanks and tabs after the keyword and those at
// the end of the line, while blanks inside the value stay: "Desc\tNice  file\t" gives "Nice
// file".
TEST(SplitKeywordLine, BlanksAndTabsAroundTheValue) {
    struct Case {
        const char* line;
        const char* keyword;
        const char* value;
    } cases[] = {
        {"File  TB.ZIP ", "File", "TB.ZIP"},
        {"Desc\tNice  file\t", "Desc", "Nice  file"},
        {"Desc", "Desc", ""},
        {"Desc   ", "Desc", ""},
        {"Size 12345", "Size", "12345"},
        {"", "", ""},
        {"Area\t \tFILES", "Area", "FILES"},
    };
    for (const Case& c : cases) {
        KeywordLine split = SplitKeywordLine(c.line);
        EXPECT_EQ(split.Keyword, c.keyword) << c.line;
        EXPECT_EQ(split.Value, c.value) << c.line;
    }
}

// Some literals are split because a hex escape takes in every hex digit that follows: "\x9Cber"
// would read b and e as part of the number. The overlong forms spell a character in more bytes
// than it needs, and "\xED\xA0\x80" would be U+D800.
TEST(Charset, WellFormedUtf8Only) {
    struct Case {
        const char* bytes;
        bool utf8;
    } cases[] = {
        {"", true},
        {"plain", true},
        {"\xC3\x9C"
         "ber",
         true},                      // two bytes
        {"\xE2\x82\xAC", true},      // three bytes
        {"\xF0\x9F\x98\x80", true},  // four bytes
        {"\xF4\x8F\xBF\xBF", true},  // U+10FFFF
        {"\x9A"
         "ber",
         false},                      // code page 437
        {"\xC3", false},              // cut short
        {"\xC0\x80", false},          // overlong
        {"\xE0\x80\x80", false},      // overlong
        {"\xF0\x80\x80\x80", false},  // overlong
        {"\xED\xA0\x80", false},      // a surrogate
        {"\xF4\x90\x80\x80", false},  // above U+10FFFF
        {"\xC3\x28", false},          // no continuation
        {"\xFF", false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsUtf8(c.bytes), c.utf8) << testing::PrintToString(std::string(c.bytes));
}

TEST(Charset, Cp437BecomesUtf8AndUtf8IsCutBetweenCharacters) {
    // Bytes above 0x7F become two or three bytes each, 0x81 turning into C3 BC; line ends and the
    // control byte 0x01 pass unchanged.
    EXPECT_EQ(Cp437ToUtf8Text("Gr\x81\xE1"
                              "e\r\n\x01"),
              "Gr\xC3\xBC\xC3\x9F"
              "e\r\n\x01");
    EXPECT_EQ(Cp437ToUtf8Text("\xC9\xCD\xBB"), "\xE2\x95\x94\xE2\x95\x90\xE2\x95\x97");
    // The limit counts bytes, and a character that does not fit whole is left out: two bytes of
    // "a\xC3\x9C" would split the second character, so "a" remains. Likewise four of the five
    // bytes of "ab\xE2\x82\xAC" leave "ab".
    EXPECT_EQ(CutUtf8("a\xC3\x9C", 2), "a");
    EXPECT_EQ(CutUtf8("a\xC3\x9C", 3), "a\xC3\x9C");
    EXPECT_EQ(CutUtf8("ab\xE2\x82\xAC", 4), "ab");
    EXPECT_EQ(CutUtf8("abc", 2), "ab");
}

// Every byte a set has comes back from UTF-8 as itself (iconv's tables and
// code page 437's own alike); what a set lacks is "?".
TEST(Charset, EachSetTakesBackWhatItHasAndMarksWhatItLacks) {
    using platform::CodePage;
    const CodePage singleByte[] = {CodePage::Cp437,  CodePage::Cp850, CodePage::Cp852, CodePage::Cp866,
                                   CodePage::Cp1251, CodePage::Koi8R, CodePage::Latin1};
    for (CodePage page : singleByte) {
        const std::string name(platform::CodePageName(page));
        int defined = 0;
        for (int b = 0x80; b <= 0xFF; ++b) {
            const std::string byte(1, static_cast<char>(b));
            std::string utf8 = platform::CodePageToUtf8(byte, page);
            ASSERT_TRUE(IsUtf8(utf8)) << name << " " << b;
            // C1 controls are U+0080 to U+009F, in UTF-8 the bytes C2 80 to C2 9F. They are
            // skipped because the way back turns them into "?", as the Latin1 case below shows, so
            // they cannot return as themselves.
            bool c1 = static_cast<unsigned char>(utf8[0]) == 0xC2 && static_cast<unsigned char>(utf8[1]) < 0xA0;
            if (utf8 == "?" || c1) continue;  // undefined, or a C1 control
            ++defined;
            EXPECT_EQ(platform::Utf8ToCodePage(utf8, page), byte) << name << " " << b;
        }
        // Without a lower bound, a set whose bytes were all skipped would pass. Latin1 has the
        // fewest here, 96 characters from 0xA0 to 0xFF.
        EXPECT_GE(defined, 95) << name;
        EXPECT_EQ(CodePageOfChrs(ChrsValue(page)), page) << name;
        EXPECT_EQ(ChrsValue(page), name + " 2");
    }
    struct Case {
        const char* what;
        std::string utf8;
        CodePage page;
        std::string inPage;
    } cases[] = {
        {"the euro sign", "\xE2\x82\xAC", CodePage::Cp1251, "\x88"},
        {"the euro sign", "\xE2\x82\xAC", CodePage::Cp850, "?"},
        {"a C1 control", "a\xC2\x9B", CodePage::Latin1, "a?"},
        {"a glyph of a control byte", "\xE2\x98\xBA\xE2\x99\xAA", CodePage::Cp437, "??"},
        {"no UTF-8 at all",
         "\xFF"
         "x",
         CodePage::Cp866, "?x"},
        {"ASCII controls as they are", "\x1B[1m\r\n", CodePage::Koi8R, "\x1B[1m\r\n"},
        {"UTF-8 as it is", "\xE2\x82\xAC\xFF", CodePage::Utf8, "\xE2\x82\xAC\xFF"},
    };
    for (const Case& c : cases) EXPECT_EQ(platform::Utf8ToCodePage(c.utf8, c.page), c.inPage) << c.what;
    EXPECT_EQ(ChrsValue(platform::CodePage::Utf8), "UTF-8 4");
    EXPECT_EQ(CodePageOfChrs("IBMPC 2"), platform::CodePage::Cp437);
    EXPECT_EQ(platform::CodePageToUtf8("\x98", platform::CodePage::Cp1251), "?");  // no character there
}

// The name is made of day, month, year, hour and minute. Day and month give their lowest hex
// digit, 28 (0x1C) giving C. The others give two, the highest and the lowest of four: 23 hours
// (0x0017) is 07, 59 minutes (0x003B) is 0B, and the year 4096 (0x1000) is 10. Digits between are
// lost, so minutes 16 apart share a name, and NamePacket has to cope with a name already taken.
TEST(PacketName, FromDateAndTime) {
    struct Case {
        platform::DosDate date;
        platform::DosTime time;
        const char* name;
    } cases[] = {
        {{1991, 1, 5, 6}, {14, 37, 0, 0}, "51070E05.pkt"},
        {{2023, 12, 28, 4}, {23, 59, 0, 0}, "CC07070B.pkt"},
        {{2026, 10, 31, 6}, {0, 0, 0, 0}, "FA0A0000.pkt"},
        {{4096, 1, 1, 0}, {1, 1, 0, 0}, "11100101.pkt"},
    };
    for (const Case& c : cases) EXPECT_EQ(BasePacketName(c.date, c.time).view(), c.name);
}

// After 9 comes A, so that the names stay letters and digits. The 0 after Z tells the caller that
// no further name is left in the sequence.
TEST(PacketName, EighthCharacterSequence) {
    EXPECT_EQ(NextNameCharacter('5'), '6');
    EXPECT_EQ(NextNameCharacter('9'), 'A');
    EXPECT_EQ(NextNameCharacter('F'), 'G');
    EXPECT_EQ(NextNameCharacter('Y'), 'Z');
    EXPECT_EQ(NextNameCharacter('Z'), 0);
    std::string hex;
    for (unsigned v = 0; v < 16; ++v) hex += HexDigit(v);
    EXPECT_EQ(hex, "0123456789ABCDEF");
}

// "Origin : " at the 46th character while name and size leave room for
// it; a longer name or size is shown whole and the origin follows two
// blanks after the size.
TEST(FileLine, OriginInColumn46WhenTheNameFitsAndAfterTwoBlanksOtherwise) {
    // The head is 15 characters. "NEWS.ZIP  (12345 Bytes)" adds 23, which makes 38, and seven
    // blanks fill up to 45. With ABCDEFGH.IJK and seven digits it is 44 and one blank; an eighth
    // digit fills all 45, so the two blanks push the origin to the right. A size of "Unknown" is
    // not shown.
    const std::string head = "Filename    :  ", tail = "Origin : 1:123/45\r\n";
    const std::string longName = "linux-6.12.7-kernel-source.tar.xz";
    struct Case {
        std::string fileName;
        const char* size;
        std::string line;
    } cases[] = {
        {"NEWS.ZIP", "12345", head + "NEWS.ZIP  (12345 Bytes)" + std::string(7, ' ') + tail},
        {"NEWS.ZIP", "Unknown", head + "NEWS.ZIP" + std::string(22, ' ') + tail},
        {"ABCDEFGH.IJK", "1234567", head + "ABCDEFGH.IJK  (1234567 Bytes) " + tail},
        {"", "0", head + "  (0 Bytes)" + std::string(19, ' ') + tail},
        {"ABCDEFGH.IJK", "12345678", head + "ABCDEFGH.IJK  (12345678 Bytes)  " + tail},
        {"NEWS.ZIP", "4700000000", head + "NEWS.ZIP  (4700000000 Bytes)  " + tail},
        {longName, "141234567", head + longName + "  (141234567 Bytes)  " + tail},
        {longName, "Unknown", head + longName + "  " + tail},
        {std::string(255, 'n'), "1", head + std::string(255, 'n') + "  (1 Bytes)  " + tail},
    };
    for (const Case& c : cases) {
        // Replaces the whole slot, so nothing of the case before is left in it. The size is text,
        // which lets 4700000000 exceed 32 bits.
        FileTable[0] = FileEntry{1, "1:123/45", c.fileName, c.size, "Weekly news", {}, {}, {}, {}, {}};
        std::string line = FileLine(0);
        EXPECT_EQ(line, c.line);
        // A line with the origin in its column is exactly 45 characters and the tail; longer ones
        // have it further right and skip this check.
        if (line.size() <= 45 + tail.size()) {
            EXPECT_EQ(line.find("Origin : "), 45u) << line;
        }
    }
}

TEST(DescriptionLine, KeepsBothLineEndsWhateverItsLength) {
    // The longest description: with the 15 characters before it and two line ends the result is
    // 274 characters, more than a text of 255 could hold.
    FileTable[0] = FileEntry{1, "", "", "", std::string(255, 'd'), {}, {}, {}, {}, {}};
    std::string line = DescriptionLine(0);
    EXPECT_EQ(line, "Description :  " + std::string(255, 'd') + "\r\n\r\n");
}

TEST(DescriptionLine, LongDescriptionLinesStandUnderTheDescriptionsText) {
    // As wide as "Description :  ", so that the long lines begin under the description. Where the
    // description is empty, the first long line takes its place behind the heading and is not
    // indented.
    const std::string indent(15, ' ');
    struct Case {
        const char* description;
        std::vector<Text<255>> longLines;
        std::string text;
    } cases[] = {
        {"Short",
         {"First long", "Second long"},
         "Description :  Short\r\n" + indent + "First long\r\n" + indent + "Second long\r\n\r\n"},
        {"", {"First long", "Second long"}, "Description :  First long\r\n" + indent + "Second long\r\n\r\n"},
        {"", {}, "Description :  \r\n\r\n"},
        {"Only", {}, "Description :  Only\r\n\r\n"},
    };
    for (const Case& c : cases) {
        FileTable[0] = FileEntry{1, "", "", "", c.description, c.longLines, {}, {}, {}, {}};
        EXPECT_EQ(DescriptionLine(0), c.text) << c.description;
    }
}

TEST_F(PosterTables, AddressLinesAreReadAsFiveDimensionalAddresses) {
    TempDir dir;
    // Makes the bare name "q.cfg" mean the file in dir. It is declared after dir and therefore
    // destroyed before it.
    InDirectory here(dir.path());
    struct Case {
        const char* address;
        int error;  // 0, or the DOS error that ends the run
        platform::NodeAddress read;
    } cases[] = {
        {"1:123/45", 0, {1, 123, 45, 0, ""}},
        {"123/45", 0, {0, 123, 45, 0, ""}},
        {"1:123/45.6", 0, {1, 123, 45, 6, ""}},
        {"1:123/45 ", 0, {1, 123, 45, 0, ""}},
        {" 1: 234/ 567 ", 0, {1, 234, 567, 0, ""}},
        {"2:5020/1234.567@fidonet", 0, {2, 5020, 1234, 567, "fidonet"}},
        {"", 0, {0, 0, 0, 0, ""}},
        {"1:123", 13, {}},
        {"a:b/c", 13, {}},
        {"1:70000/1", 13, {}},
        {"1:123/45 junk", 13, {}},
    };
    for (const Case& c : cases) {
        for (int line : {4, 5}) {
            std::string text = "i\r\nt\r\nB\r\n";
            text +=
                line == 4 ? std::string(c.address) + "\r\n1:1/1\r\n" : "1:1/1\r\n" + std::string(c.address) + "\r\n";
            WriteFile(dir / "q.cfg", text + "files\r\n");
            int error = 0;
            try {
                EXPECT_EQ(ReadConfiguration("q.cfg"), platform::DosOk);
            } catch (const platform::DosError& e) {
                error = e.code;
            }
            EXPECT_EQ(error, c.error) << c.address << " on line " << line;
            // After an error there is no address to compare.
            if (error != 0) continue;
            EXPECT_EQ(line == 4 ? PosterSettings.Origin : PosterSettings.Destination, c.read)
                << c.address << " on line " << line;
        }
    }
}

TEST_F(PosterTables, ReadConfigurationEdgeCasesOfTheFile) {
    TempDir dir;
    InDirectory here(dir.path());
    struct Case {
        std::string file;
        std::string echoArea;
        bool resetDate;
        std::string comment2;
        std::uint16_t destNode;
    } cases[] = {
        // Eight lines: no comments, no re-dating.
        {"i\\\r\nt\\\r\nB\r\n1:2/3\r\n1:4/5\r\nnetmail\r\nF\r\nO\r\n", "NETMAIL", false, "", 5},
        {"i\r\nt\r\nB\r\n1:2/3\r\n1:4/5\r\nfiles\r\nF\r\nO\r\nc1\r\nc2\r\nresetdate\r\n", "FILES", true, "c2", 5},
        {"i\r\nt\r\nB\r\n1:2/3\r\n1:4/5\r\nfiles\r\nF\r\nO\r\nc1\r\nc2\r\n RESETDATE\r\n", "FILES", false, "c2", 5},
        {"i\r\nt\r\nB\r\n1:2/3\r\n1:4/5\r\nfiles\r\nF\r\nO\r\nc1\r\nc2\r\nRESETDATE \r\n", "FILES", false, "c2", 5},
        // Unix line ends read the same way.
        {"i\nt\nB\n1:2/3\n1:4/5\nfiles\nF\nO\nc1\nc2\nRESETDATE\n", "FILES", true, "c2", 5},
        {"", "", false, "", 0},
        {"i\r\nt\r\nB\r\n1:2/3\r\n1:4/5\r\nfiles" + CtrlZText + "\r\nF\r\n", "FILES", false, "", 5},
    };
    for (const Case& c : cases) {
        // The settings are not reset between cases: the empty file follows one that set an area
        // and RESETDATE, so its empty results show that reading clears what was there. RESETDATE
        // counts in any case of letters but not with a blank before or after it, and Ctrl-Z ends
        // the file in the middle of a line.
        WriteFile(dir / "q.cfg", c.file);
        // The file was written as q.cfg: its name is found without regard to case.
        ASSERT_EQ(ReadConfiguration("Q.CFG"), platform::DosOk);
        EXPECT_EQ(PosterSettings.EchoArea.view(), c.echoArea) << testing::PrintToString(c.file);
        EXPECT_EQ(PosterSettings.ResetDate, c.resetDate) << testing::PrintToString(c.file);
        EXPECT_EQ(PosterSettings.Comment2.view(), c.comment2);
        EXPECT_EQ(PosterSettings.Destination.Node, c.destNode);
    }
    // A missing file is told by the returned code, whereas a bad address is thrown as a DosError.
    EXPECT_EQ(ReadConfiguration("missing.cfg"), platform::FileNotFound);
}

TEST_F(PosterTables, ReadConfigurationKeeps255CharactersOfALongLineAndTheNextSettingFollows) {
    TempDir dir;
    InDirectory here(dir.path());
    // The 45 characters past the limit are dropped, not carried over: the second setting must
    // still come from the second line.
    WriteFile(dir / "q.cfg", std::string(300, 'x') + "\r\ntic\\\r\n");
    ASSERT_EQ(ReadConfiguration("q.cfg"), platform::DosOk);
    EXPECT_EQ(PosterSettings.InboundDir.view(), std::string(255, 'x'));
    EXPECT_EQ(PosterSettings.TicDir.view(), "tic\\");
}

TEST_F(PosterTables, ExclusionListOfTwentyOneEntriesComparedWithoutCase) {
    TempDir dir;
    InDirectory here(dir.path());
    WriteFile(dir / "q.cfg", "");
    std::string lines;
    for (int i = 1; i <= 25; ++i) lines += "area" + std::to_string(i) + "\r\n";
    // The four special lines go in front so that they are within the 21 entries kept of 29; 17
    // places remain, which is why AREA17 is excluded and AREA18 is not.
    lines = "files \r\n\r\nFIDOSOFT.HUS\r\nAN.AREA.WHOLE\r\n" + lines;
    WriteFile(dir / "nopost.ctl", lines);
    ASSERT_EQ(ReadConfiguration("q.cfg"), platform::DosOk);
    EXPECT_EQ(ExclusionList.Count, 21u);
    EXPECT_FALSE(IsExcluded("FILES"));  // a trailing blank never matches
    EXPECT_TRUE(IsExcluded(""));        // an empty line is an empty entry
    EXPECT_TRUE(IsExcluded("AREA17"));
    EXPECT_FALSE(IsExcluded("AREA18"));
    EXPECT_TRUE(IsExcluded("area1"));  // tags and masks alike, without regard to case
    // A tag whole, or by the first 12 characters of a longer one.
    EXPECT_TRUE(IsExcluded("FIDOSOFT.HUSKY"));
    EXPECT_TRUE(IsExcluded("FIDOSOFT.HUSKY.SRC"));
    EXPECT_TRUE(IsExcluded("AN.AREA.WHOLE"));
    // This tag's first 12 characters are "AN.AREA.WHOL", which is no entry, and the entry itself
    // has 13. FIDOSOFT.HUS has just 12 and so covers longer tags, but not the shorter FIDOSOFT.HU.
    EXPECT_FALSE(IsExcluded("AN.AREA.WHOLE.TOO"));
    EXPECT_FALSE(IsExcluded("FIDOSOFT.HU"));
}

TEST_F(PosterTables, NamePacketTakesTheNextFreeNameWhenAnotherPacketAppeared) {
    TempDir dir;
    PosterSettings.InboundDir = dir.str() + "/";
    PacketName = "51070E05.pkt";
    PosterOptions options;
    WritePacketHeader(options);
    WriteWord(0);
    // The other packets appear after the header was written, so the name is found taken at the
    // very end. NamePacket steps the eighth character from 5 over 6 to 7 and leaves both files as
    // they are.
    WriteFile(dir / "51070E05.pkt", "other");
    WriteFile(dir / "51070E06.pkt", "other");
    ClosePacket();
    NamePacket();
    EXPECT_EQ(PacketName.view(), "51070E07.pkt");
    EXPECT_EQ(ReadFile(dir / "51070E05.pkt"), "other");
    // A header of 58 bytes and the closing word of two.
    EXPECT_EQ(ReadFile(dir / "51070E07.pkt").size(), 60u);
    // The two other packets and the new one: no temporary file stays behind.
    EXPECT_EQ(ListDirectory(dir.path()).size(), 3u);
}

TEST_F(PosterTables, WriteMessageTrailerCommentLinesAndTheirLineEnds) {
    struct Case {
        const char* comment1;
        const char* comment2;
        std::string trailer;
    } cases[] = {
        {"", "", ""},
        {"One", "", "One\r\n"},
        {"", "Two", "Two\r\n\r\n"},
        {"One", "Two", "One\r\nTwo\r\n\r\n"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        // Clears the comments of the case before.
        PosterSettings = PosterSettingsRecord{};
        PosterSettings.Comment1 = c.comment1;
        PosterSettings.Comment2 = c.comment2;
        PosterSettings.OriginLine = "Board";
        PosterSettings.OriginAddress = "1:2/3";
        PosterSettings.Origin = {1, 2, 3, 0, ""};
        PacketFile.CreateTemporary(dir.str() + "/t.pkt", "test");
        WriteMessageTrailer();
        PacketFile.Close();
        // The text reaches t.pkt when the closed temporary file is committed under that name, so
        // the file is read after this.
        ASSERT_EQ(PacketFile.CommitAs(dir.str() + "/t.pkt"), platform::DosOk);
        // The first comment ends with one line end, the second with two, and an empty comment adds
        // nothing. The NUL that ends the message is built as a string of one, since a literal
        // would end before it.
        EXPECT_EQ(ReadFile(dir / "t.pkt"),
                  c.trailer + "--- Quillox V1.3\r\n * Origin: Board (1:2/3)\r\n" + std::string(1, '\0'));
    }
}

// The area description lines after the eleventh: each tag's description
// (the rest of the line, its comment and trailing blanks dropped), looked
// up without regard to case, the first line of a tag counting; settings
// and other lines are no descriptions.
TEST_F(PosterTables, AreaDescriptionsComeFromTheAreaLinesAfterTheEleventh) {
    TempDir dir;
    InDirectory here(dir.path());
    WriteFile(dir / "q.cfg",
              "i\\\r\nt\\\r\nB\r\n1:2/3\r\n1:4/5\r\nfiles\r\nF\r\nO\r\nc1\r\n"
              "AREA LINE10 Read by position\r\nAREA LINE11 So is this\r\n"
              "AREA FILES The files of the week  \r\n"
              "area\tUtils\t Tools;and more ; the comment\r\n"
              "AREA files A second line for FILES\r\n"
              "Kludges\r\n"
              "AREA EMPTY\r\n"
              "AREA\r\n"
              " AREA NODELIST Nodelists\r\n");
    ASSERT_EQ(ReadConfiguration("q.cfg"), platform::DosOk);
    struct Case {
        const char* tag;
        const char* description;
    } cases[] = {
        {"FILES", "The files of the week"},
        {"files", "The files of the week"},
        {"UTILS", "Tools;and more"},
        {"NODELIST", "Nodelists"},
        {"EMPTY", ""},
        {"LINE10", ""},
        {"LINE11", ""},
        {"Kludges", ""},
        {"", ""},
    };
    // A semicolon begins a comment after a blank but not within "Tools;and". LINE10 and LINE11
    // have no description because those lines are taken by their position.
    for (const Case& c : cases) EXPECT_EQ(AreaDescriptionOf(c.tag), c.description) << c.tag;
    // Seven lines follow the eleventh and five entries are kept. The count is checked because the
    // lookup gives "" both for an entry without text and for a tag that is not there.
    EXPECT_EQ(PosterSettings.AreaDescriptions.size(), 5u);
    EXPECT_EQ(PosterSettings.Comment2.view(), "AREA LINE10 Read by position");
}
