// --diz: a ticket without a description is described by the FILE_ID.DIZ
// (else DESC.SDI) of its received archive, read through libarchive; the
// archives are made here by other tools (python3's zipfile and tarfile,
// bsdtar for 7z).
#include "tests/e2e/poster_node.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <utility>
#include <vector>

using namespace testing_support;

namespace {

using Members = std::vector<std::pair<std::string, std::string>>;

enum class Kind { Zip, SevenZip, TarGz, NoArchive };

// Python that packs the files of a folder, in the order given, into a zip
// or a tar.gz: python3 -c SCRIPT FORMAT ARCHIVE FOLDER NAME...
const char* const kPack = R"(import os, sys, tarfile, zipfile
form, archive, folder, names = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4:]
if form == "zip":
    with zipfile.ZipFile(archive, "w", zipfile.ZIP_DEFLATED) as z:
        for n in names: z.write(os.path.join(folder, n), n)
else:
    with tarfile.open(archive, "w:gz") as t:
        for n in names: t.add(os.path.join(folder, n), n)
)";

// Makes the archive of those members at path; a member's name may hold a
// folder.
void MakeArchive(const std::filesystem::path& path, Kind kind, const Members& members) {
    TempDir stage;
    std::string names;
    for (const auto& [name, bytes] : members) {
        std::filesystem::create_directories((stage / name).parent_path());
        WriteFile(stage / name, bytes);
        names += " " + ShellQuote(name);
    }
    std::string command;
    if (kind == Kind::SevenZip) {
        if (!HaveTool("bsdtar")) ADD_FAILURE() << ToolMissing("bsdtar", "libarchive-tools");
        command = "bsdtar --format 7zip -cf " + ShellQuote(path.string()) + names;
    } else {
        // Debian's own python3, as the build dependencies name it.
        if (!std::filesystem::exists("/usr/bin/python3")) ADD_FAILURE() << ToolMissing("/usr/bin/python3", "python3");
        command = "/usr/bin/python3 -c " + ShellQuote(kPack) + (kind == Kind::Zip ? " zip " : " tgz ") +
                  ShellQuote(path.string()) + " " + ShellQuote(stage.str()) + names;
    }
    RunResult made = RunIn(stage.path(), command + " 2>&1");
    ASSERT_EQ(made.exitCode, 0) << command << "\n" << made.output;
}

std::string Ticket(const std::string& file, const std::string& descLines) {
    return "Area FILES\r\nOrigin 1:123/45\r\nFrom 1:123/45\r\nFile " + file + "\r\n" + descLines;
}

// The packet's description block of these lines, as the announcement
// writes it: further lines under the first, an empty one without blanks.
std::string DescriptionBlock(const std::vector<std::string>& lines) {
    std::string block = "Description :  ";
    for (std::size_t i = 0; i < lines.size(); ++i)
        block += (i == 0 || lines[i].empty() ? "" : std::string(15, ' ')) + lines[i] + "\r\n";
    if (lines.empty()) block += "\r\n";
    return block + "\r\n";
}

std::string PacketOf(const PosterNode& node) {
    std::vector<std::string> packets = node.Packets();
    return packets.size() == 1 ? ReadFile(node.inbound() / packets[0]) : std::string();
}

const std::string kDiz = "Weekly news\r\n  of the net  \r\n\r\nissue 12\r\n\r\n\r\n";
const std::vector<std::string> kDizLines = {"Weekly news", "  of the net", "", "issue 12"};

// A description file of 25 lines: a long one, one of UTF-8 letters, one
// of code page 437 letters, trailing blanks, then more than 20 lines.
std::string LongDiz(bool utf8) {
    std::string text = std::string(100, 'A') + "\r\n";
    std::string letter = utf8 ? "\xC3\xA9" : "\x82";  // e acute
    for (int i = 0; i < 90; ++i) text += letter;
    text += "\nshort   \t\r";
    for (int i = 4; i <= 25; ++i) text += "line " + std::to_string(i) + "\n";
    return text;
}

std::vector<std::string> LongDizLines(bool utf8) {
    std::string letters;
    for (int i = 0; i < 79; ++i) letters += utf8 ? "\xC3\xA9" : "\x82";
    std::vector<std::string> lines = {std::string(79, 'A'), letters, "short"};
    for (int i = 4; i <= 20; ++i) lines.push_back("line " + std::to_string(i));
    return lines;
}

}  // namespace

TEST(DizDescriptions, ATicketWithoutADescriptionTakesItsArchivesFileIdDiz) {
    // A received file that is no archive, and one only libarchive's
    // reader can tell from an archive: a zip's start and then nothing.
    const std::string kDamagedZip = std::string("PK\x03\x04\x14\x00\x00\x00", 8) + std::string(200, '\x7F');
    struct Case {
        const char* name;
        Kind kind;
        Members members;        // of the archive; for NoArchive the file's bytes
        std::string descLines;  // the ticket's own description lines
        const char* options;
        std::vector<std::string> description;  // what the packet says
        std::string said;                      // the screen's and the log's line, or the log's reason ("" none)
        bool excluded = false;                 // the area is in nopost.ctl
        std::string settings = {};             // lines after the configuration's eleven
    } cases[] = {
        {"a zip",
         Kind::Zip,
         {{"news.txt", "x"}, {"FILE_ID.DIZ", kDiz}},
         "",
         "--diz",
         kDizLines,
         "the description of NEWS.ARC is its FILE_ID.DIZ (4 line(s))"},
        {"a 7z",
         Kind::SevenZip,
         {{"news.txt", "x"}, {"FILE_ID.DIZ", kDiz}},
         "",
         "--diz",
         kDizLines,
         "the description of NEWS.ARC is its FILE_ID.DIZ (4 line(s))"},
        {"a tar.gz",
         Kind::TarGz,
         {{"news.txt", "x"}, {"FILE_ID.DIZ", kDiz}},
         "",
         "--diz",
         kDizLines,
         "the description of NEWS.ARC is its FILE_ID.DIZ (4 line(s))"},
        {"a DIZ in small letters",
         Kind::Zip,
         {{"file_id.diz", "small\n"}},
         "",
         "--diz",
         {"small"},
         "the description of NEWS.ARC is its FILE_ID.DIZ (1 line(s))"},
        {"DESC.SDI when there is no DIZ",
         Kind::TarGz,
         {{"Desc.Sdi", "from sdi\r\n"}},
         "Desc  \r\n",
         "--diz",
         {"from sdi"},
         "the description of NEWS.ARC is its DESC.SDI (1 line(s))"},
        {"the DIZ before a DESC.SDI that stands first",
         Kind::Zip,
         {{"DESC.SDI", "from sdi"}, {"FILE_ID.DIZ", "from diz"}},
         "",
         "--diz",
         {"from diz"},
         "the description of NEWS.ARC is its FILE_ID.DIZ (1 line(s))"},
        {"more than 20 lines, lines longer than 79 characters (code page 437)",
         Kind::Zip,
         {{"FILE_ID.DIZ", LongDiz(false)}},
         "",
         "--diz",
         LongDizLines(false),
         "the description of NEWS.ARC is its FILE_ID.DIZ (20 line(s))"},
        {"the same in UTF-8: 79 characters, not bytes",
         Kind::SevenZip,
         {{"FILE_ID.DIZ", LongDiz(true)}},
         "",
         "--diz --kludges",  // a message in UTF-8
         LongDizLines(true),
         "the description of NEWS.ARC is its FILE_ID.DIZ (20 line(s))"},
        {"UTF-8 lines kept whatever a line after the 20th holds",
         Kind::Zip,
         {{"FILE_ID.DIZ", LongDiz(true) + "a stray \xFF\r\n"}},
         "",
         "--diz --kludges",  // a message in UTF-8
         LongDizLines(true),
         "the description of NEWS.ARC is its FILE_ID.DIZ (20 line(s))"},
        {"an archive without one",
         Kind::Zip,
         {{"news.txt", "x"}, {"docs/FILE_ID.DIZ", "in a folder"}},
         "",
         "--diz",
         {},
         "no description from NEWS.ARC: it holds no FILE_ID.DIZ or DESC.SDI"},
        {"a DIZ of blank lines",
         Kind::Zip,
         {{"FILE_ID.DIZ", "  \r\n\t\r\n"}},
         "",
         "--diz",
         {},
         "no description from NEWS.ARC: its FILE_ID.DIZ holds no text"},
        {"a damaged archive",
         Kind::NoArchive,
         {{"", kDamagedZip}},
         "",
         "--diz",
         {},
         "no description from NEWS.ARC: it is no archive that can be read (or a damaged one)"},
        {"a file that is no archive",
         Kind::NoArchive,
         {{"", "just text\r\n"}},
         "",
         "--diz",
         {},
         "no description from NEWS.ARC: it is no archive that can be read (or a damaged one)"},
        {"a DIZ larger than 64 KB",
         Kind::TarGz,
         {{"FILE_ID.DIZ", std::string(64 * 1024 + 1, 'd')}},
         "",
         "--diz",
         {},
         "no description from NEWS.ARC: its FILE_ID.DIZ is larger than 64 KB"},
        {"a ticket with a Desc", Kind::Zip, {{"FILE_ID.DIZ", kDiz}}, "Desc its own\r\n", "--diz", {"its own"}, ""},
        {"a ticket with only LDesc lines",
         Kind::Zip,
         {{"FILE_ID.DIZ", kDiz}},
         "LDesc long one\r\n",
         "--diz",
         {"long one"},
         ""},
        {"no --diz", Kind::Zip, {{"FILE_ID.DIZ", kDiz}}, "", "", {}, ""},
        {"an area that is not announced", Kind::Zip, {{"FILE_ID.DIZ", kDiz}}, "", "--diz", {}, "", true},
        {"the setting Diz",
         Kind::Zip,
         {{"FILE_ID.DIZ", kDiz}},
         "",
         "",
         kDizLines,
         "the description of NEWS.ARC is its FILE_ID.DIZ (4 line(s))",
         false,
         "Diz\r\n"},
        {"the setting Diz turned off by --no-diz",
         Kind::Zip,
         {{"FILE_ID.DIZ", kDiz}},
         "",
         "--no-diz",
         {},
         "",
         false,
         "Diz\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PosterNode node;
        node.WriteConfig({});
        if (!c.settings.empty())
            WriteFile(node.root() / "quillox.cfg", ReadFile(node.root() / "quillox.cfg") + c.settings);
        if (c.excluded) WriteFile(node.root() / "nopost.ctl", "FILES\r\n");
        WriteFile(node.tic() / "a.tic", Ticket("NEWS.ARC", c.descLines));
        // A second ticket keeps the excluded area's run writing a packet.
        WriteFile(node.tic() / "b.tic", "Area OTHER\r\nOrigin 1:1/1\r\nFile B.TXT\r\nDesc b\r\n");
        if (c.kind == Kind::NoArchive) WriteFile(node.tic() / "NEWS.ARC", c.members.front().second);
        else MakeArchive(node.tic() / "NEWS.ARC", c.kind, c.members);
        RunResult run = node.Run(std::string(c.options) + " --log poster.log");
        EXPECT_EQ(run.exitCode, 0) << run.output;
        std::string packet = PacketOf(node);
        std::string log = ReadFile(node.root() / "poster.log");
        if (c.excluded) {
            EXPECT_EQ(packet.find("NEWS.ARC"), std::string::npos) << packet;
        } else {
            EXPECT_NE(packet.find("NEWS.ARC  (" + std::to_string(std::filesystem::file_size(node.tic() / "NEWS.ARC"))),
                      std::string::npos)
                << packet;
            EXPECT_NE(packet.find(DescriptionBlock(c.description)), std::string::npos) << packet;
        }
        bool described = c.said.starts_with("the description");
        EXPECT_EQ(run.output.find("Ticket a.tic: the description of") != std::string::npos, described) << run.output;
        EXPECT_EQ(log.find("] Ticket a.tic: the description of") != std::string::npos, described) << log;
        if (described) {
            EXPECT_NE(run.output.find("\r\nTicket a.tic: " + c.said + "\r\n"), std::string::npos) << run.output;
        }
        if (!c.said.empty()) {
            EXPECT_NE(log.find("] Ticket a.tic: " + c.said + "\n"), std::string::npos) << log;
        } else {
            EXPECT_EQ(log.find("Ticket a.tic: no description"), std::string::npos) << log;
        }
    }
}

// More than 10 MB of reading before the description file: a tar.gz whose
// first member does not compress.
TEST(DizDescriptions, AnArchiveThatTakesTooMuchReadingToReachItsDizHasNone) {
    PosterNode node;
    node.WriteConfig({});
    std::string noise(11 * 1024 * 1024, '\0');
    unsigned state = 12345;
    for (char& c : noise) {
        state = state * 1103515245u + 12345u;
        c = static_cast<char>(state >> 24);
    }
    MakeArchive(node.tic() / "BIG.TGZ", Kind::TarGz, {{"noise.bin", noise}, {"FILE_ID.DIZ", "far in"}});
    MakeArchive(node.tic() / "NEAR.TGZ", Kind::TarGz, {{"FILE_ID.DIZ", "near"}, {"noise.bin", noise}});
    WriteFile(node.tic() / "a.tic", Ticket("BIG.TGZ", ""));
    WriteFile(node.tic() / "b.tic", Ticket("NEAR.TGZ", ""));
    SetArrival(node.tic() / "b.tic", 5);
    RunResult run = node.Run("--diz --log poster.log");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    std::string packet = PacketOf(node);
    EXPECT_EQ(packet.find("far in"), std::string::npos);
    EXPECT_NE(packet.find(DescriptionBlock({"near"})), std::string::npos) << packet;
    EXPECT_NE(ReadFile(node.root() / "poster.log")
                  .find("] Ticket a.tic: no description from BIG.TGZ: it takes more than 10 MB of reading to reach "
                        "its description\n"),
              std::string::npos);
}

// Control bytes in a description file go into the packet as a ticket's
// Desc carries them, and never reach the screen or the log.
TEST(DizDescriptions, ControlBytesOfADizReachNeitherTheScreenNorTheLog) {
    const std::string hostile = "\x1B]0;owned\x07\x1B[2Jred\x08";
    for (const char* locale : {"C", "C.UTF-8"}) {
        SCOPED_TRACE(locale);
        PosterNode node;
        node.WriteConfig({});
        MakeArchive(node.tic() / "A.ZIP", Kind::Zip, {{"FILE_ID.DIZ", hostile + "\r\n"}});
        WriteFile(node.tic() / "B.TXT", "b");
        WriteFile(node.tic() / "a.tic", Ticket("A.ZIP", ""));
        WriteFile(node.tic() / "b.tic", Ticket("B.TXT", "Desc " + hostile + "\r\n"));
        SetArrival(node.tic() / "b.tic", 5);
        RunResult run = node.Run("--diz --log poster.log", "1991-01-05 14:37:09", locale);
        EXPECT_EQ(run.exitCode, 0) << run.output;
        std::string packet = PacketOf(node);
        std::string block = DescriptionBlock({hostile});
        std::size_t first = packet.find(block);
        ASSERT_NE(first, std::string::npos) << packet;
        EXPECT_NE(packet.find(block, first + 1), std::string::npos) << "the ticket's Desc goes out otherwise";
        for (const std::string& text : {run.output, ReadFile(node.root() / "poster.log")})
            for (char control : {'\x1B', '\x07', '\x08'})
                EXPECT_EQ(text.find(control), std::string::npos) << static_cast<int>(control) << "\n" << text;
    }
}

// The received file reached through a link: the node's own link is read;
// one that another user planted is neither followed for its size nor for
// its description.
TEST(DizDescriptions, AReceivedFileThatIsALinkTheLinkRuleRefusesIsNotRead) {
    struct Case {
        const char* name;
        bool planted;
        std::vector<std::string> description;
    } cases[] = {
        {"the node's own link", false, {"linked"}},
        {"a link another user planted", true, {}},
    };
    std::string skipped;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.planted && geteuid() != 0) {
            skipped += std::string(" ") + c.name + ";";
            continue;
        }
        PosterNode node;
        node.WriteConfig({});
        MakeArchive(node.root() / "elsewhere.zip", Kind::Zip, {{"FILE_ID.DIZ", "linked"}});
        std::filesystem::create_symlink(node.root() / "elsewhere.zip", node.tic() / "LINKED.ZIP");
        if (c.planted) {
            ASSERT_EQ(lchown((node.tic() / "LINKED.ZIP").c_str(), 65534, 65534), 0);
        }
        WriteFile(node.tic() / "a.tic", Ticket("LINKED.ZIP", ""));
        RunResult run = node.Run("--diz");
        EXPECT_EQ(run.exitCode, 0) << run.output;
        std::string packet = PacketOf(node);
        EXPECT_NE(packet.find(DescriptionBlock(c.description)), std::string::npos) << packet;
        EXPECT_EQ(packet.find("LINKED.ZIP  (") != std::string::npos, !c.planted) << "its size\n" << packet;
        EXPECT_EQ(run.output.find("linked") != std::string::npos, !c.planted) << run.output;
    }
    if (!skipped.empty()) GTEST_SKIP() << "not root, so no link of another user can be made:" << skipped;
}

// Only a ticket that will be announced is described: not one that --links
// refuses, nor one whose file fails its Size with --done (it waits).
TEST(DizDescriptions, ATicketRefusedOrWaitingIsNotDescribed) {
    struct Case {
        const char* name;
        std::string ticketLines;  // after Area, Origin and File
        const char* options;
        bool described;
    } cases[] = {
        {"from a link", "From 1:123/45\r\nPw SECRET\r\n", "--links links", true},
        {"not from a link", "From 1:999/9\r\nPw SECRET\r\n", "--links links", false},
        {"its file of the size the ticket says", "", "--done done", true},
        {"its file of another size than the ticket says", "Size 1\r\n", "--done done", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PosterNode node;
        node.WriteConfig({});
        WriteFile(node.root() / "links", "1:123/45 SECRET\n");
        std::filesystem::create_directories(node.root() / "done");
        MakeArchive(node.tic() / "NEWS.ZIP", Kind::Zip, {{"FILE_ID.DIZ", "described"}});
        WriteFile(node.tic() / "a.tic", "Area FILES\r\nOrigin 1:123/45\r\nFile NEWS.ZIP\r\n" + c.ticketLines);
        RunResult run = node.Run(std::string("--diz ") + c.options);
        EXPECT_EQ(run.exitCode, 0) << run.output;
        EXPECT_EQ(run.output.find("Ticket a.tic: the description of NEWS.ZIP is its FILE_ID.DIZ") != std::string::npos,
                  c.described)
            << run.output;
        EXPECT_EQ(PacketOf(node).find(DescriptionBlock({"described"})) != std::string::npos, c.described);
    }
}
