#include "platform/dos_names.h"
#include "poster/announcements.h"
#include "poster/config.h"
#include "poster/control_lines.h"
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

// The poster keeps its tables in globals: each test that reads or writes
// them starts from, and leaves behind, a poster that has run nothing.
class PosterTables : public testing::Test {
protected:
    void SetUp() override { Reset(); }
    void TearDown() override { Reset(); }

    static void Reset() {
        PosterSettings = PosterSettings_t{};
        ExclusionList.Count = 0;
        AreaTable.fill({});
        AreaCount = 0;
        FileCount = 0;
        TicketsRead.clear();
        PacketName.clear();
        DoneDirectory.clear();
        WriteControlLines = false;
        if (PacketFile.IsOpen()) PacketFile.Discard();
        platform::ForgetDirectoryIndex();
    }
};

}  // namespace


TEST(ParseNodeAddress, NetAndNodeFromTheAddress) {
    struct Case {
        const char* address;
        std::uint16_t net, node;
    } cases[] = {
        {"1:123/45", 123, 45},   {"123/45", 123, 45},        {"1:123/45.6", 123, 0},
        {"1:123/45 ", 123, 0},   {"1:123", 0, 123},          {"", 0, 0},
        {"2:250/ 7", 250, 7},    {"1:70000/1", 4464, 1},      {"1:$10/$FF", 16, 255},
        {"1:1234567/1", 57920, 1}, {"1:-1/2", 65535, 2},      {"a:b/c", 0, 0},
    };
    for (const Case& c : cases) {
        NodeNumbers n = ParseNodeAddress(c.address);
        EXPECT_EQ(n.Net, c.net) << c.address;
        EXPECT_EQ(n.Node, c.node) << c.address;
    }
}

TEST(AfterKeyword, DropsTheKeywordAndOneBlank) {
    struct Case {
        const char* line;
        const char* rest;
    } cases[] = {
        {"Area files", "files"},       {"Desc  Nice file", " Nice file"},
        {"NEWS.ZIP", "NEWS.ZIP"},      {"", ""},
        {"File ", ""},                 {" leading", "leading"},
    };
    for (const Case& c : cases) EXPECT_EQ(AfterKeyword(c.line).view(), c.rest) << c.line;
}

TEST(SplitKeywordLine, BlanksAndTabsAroundTheValue) {
    struct Case {
        const char* line;
        const char* keyword;
        const char* value;
    } cases[] = {
        {"File  TB.ZIP ", "File", "TB.ZIP"},   {"Desc\tNice  file\t", "Desc", "Nice  file"},
        {"Desc", "Desc", ""},                  {"Desc   ", "Desc", ""},
        {"Size 12345", "Size", "12345"},       {"", "", ""},
        {"Area\t \tFILES", "Area", "FILES"},
    };
    for (const Case& c : cases) {
        KeywordLine split = SplitKeywordLine(c.line);
        EXPECT_EQ(split.Keyword, c.keyword) << c.line;
        EXPECT_EQ(split.Value, c.value) << c.line;
    }
}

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

TEST(FileLine, OriginAlwaysInColumn46) {
    const std::string head = "Filename    :  ", tail = "Origin : 1:123/45\r\n";
    struct Case {
        const char* fileName;
        const char* size;
        std::string line;
    } cases[] = {
        {"NEWS.ZIP", "12345", head + "NEWS.ZIP  (12345 Bytes)" + std::string(7, ' ') + tail},
        {"NEWS.ZIP", "Unknown", head + "NEWS.ZIP" + std::string(22, ' ') + tail},
        {"ABCDEFGH.IJK", "1234567", head + "ABCDEFGH.IJK  (1234567 Bytes) " + tail},
        {"", "0", head + "  (0 Bytes)" + std::string(19, ' ') + tail},
    };
    for (const Case& c : cases) {
        FileTable[0] = FileEntry{1, "1:123/45", c.fileName, c.size, "Weekly news"};
        std::string line = FileLine(0);
        EXPECT_EQ(line, c.line);
        EXPECT_EQ(line.find("Origin : "), 45u);
    }
}

TEST(DescriptionLine, KeepsBothLineEndsWhateverItsLength) {
    FileTable[0] = FileEntry{1, "", "", "", std::string(255, 'd')};
    std::string line = DescriptionLine(0);
    EXPECT_EQ(line, "Description :  " + std::string(255, 'd') + "\r\n\r\n");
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
        {"i\r\nt\r\nB\r\n1:2/3\r\n1:4/5\r\nfiles\x1A\r\nF\r\n", "FILES", false, "", 5},
    };
    for (const Case& c : cases) {
        WriteFile(dir / "q.cfg", c.file);
        ASSERT_EQ(ReadConfiguration("Q.CFG"), platform::DosOk);
        EXPECT_EQ(PosterSettings.EchoArea.view(), c.echoArea) << testing::PrintToString(c.file);
        EXPECT_EQ(PosterSettings.ResetDate, c.resetDate) << testing::PrintToString(c.file);
        EXPECT_EQ(PosterSettings.Comment2.view(), c.comment2);
        EXPECT_EQ(PosterSettings.DestNode, c.destNode);
    }
    EXPECT_EQ(ReadConfiguration("missing.cfg"), platform::FileNotFound);
}

TEST_F(PosterTables, ReadConfigurationKeeps255CharactersOfALongLineAndTheNextSettingFollows) {
    TempDir dir;
    InDirectory here(dir.path());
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
    lines = "files \r\n\r\n" + lines;
    WriteFile(dir / "nopost.ctl", lines);
    ASSERT_EQ(ReadConfiguration("q.cfg"), platform::DosOk);
    EXPECT_EQ(ExclusionList.Count, 21u);
    EXPECT_FALSE(IsExcluded("FILES"));  // a trailing blank never matches
    EXPECT_TRUE(IsExcluded(""));        // an empty line is an empty entry
    EXPECT_TRUE(IsExcluded("AREA19"));
    EXPECT_FALSE(IsExcluded("AREA20"));
    EXPECT_TRUE(IsExcluded("area1"));  // tags and masks alike, without regard to case
}

TEST_F(PosterTables, NamePacketTakesTheNextFreeNameWhenAnotherPacketAppeared) {
    TempDir dir;
    PosterSettings.InboundDir = dir.str() + "/";
    PacketName = "51070E05.pkt";
    WritePacketHeader();
    WriteWord(0);
    WriteFile(dir / "51070E05.pkt", "other");
    WriteFile(dir / "51070E06.pkt", "other");
    ClosePacket();
    NamePacket();
    EXPECT_EQ(PacketName.view(), "51070E07.pkt");
    EXPECT_EQ(ReadFile(dir / "51070E05.pkt"), "other");
    EXPECT_EQ(ReadFile(dir / "51070E07.pkt").size(), 60u);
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
        PosterSettings = PosterSettings_t{};
        PosterSettings.Comment1 = c.comment1;
        PosterSettings.Comment2 = c.comment2;
        PosterSettings.OriginLine = "Board";
        PosterSettings.OriginAddress = "1:2/3";
        PacketFile.CreateTemporary(dir.str() + "/t.pkt", "test");
        WriteMessageTrailer();
        PacketFile.Close();
        ASSERT_EQ(PacketFile.CommitAs(dir.str() + "/t.pkt"), platform::DosOk);
        EXPECT_EQ(ReadFile(dir / "t.pkt"),
                  c.trailer + "--- Quillox V1.3\r\n * Origin: Board (1:2/3)\r\n" + std::string(1, '\0'));
    }
}
