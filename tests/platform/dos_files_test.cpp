/*
 * Checks the DOS-style file classes against real files, each test in its own TempDir. Readers and
 * searches return DOS error numbers, which the tests compare directly, while a text writer that
 * runs out of disk reports it by throwing from Close. The two helpers turn a whole read or a whole
 * search into a vector, so a table of cases can be compared in one step. Tests that need extended
 * attributes or a mounted file system probe for them first and skip when they are missing. For the
 * writers the order of calls matters: create, write, close, then commit under a final name.
 */
#include "platform/dos/byte_files.h"
#include "platform/dos/directory_search.h"
#include "platform/dos/text_files.h"

#include "tests/support/test_support.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace platform;
using namespace testing_support;

namespace {

// Reads exactly count lines without asking Eof, so reads past the end appear as empty strings in
// the result. A failed Open is only recorded with EXPECT, because the ASSERT macros cannot be used
// in a function that returns a value.
std::vector<std::string> ReadAllLines(const std::filesystem::path& path, std::size_t count) {
    TextReader reader;
    EXPECT_EQ(reader.Open(path.string()), DosOk);
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < count; ++i) {
        // A new text for each line, holding at most 8 characters, so nothing from the previous
        // line can show through.
        Text<8> line;
        reader.ReadLine(line);
        lines.push_back(line.str());
    }
    return lines;
}

// Gives the names in the order the search delivers them. An empty result means that FindFirst
// failed for whatever reason, so callers that care about the error number must call FindFirst
// themselves.
std::vector<std::string> SearchAll(const std::string& pattern, std::uint8_t mask) {
    DirectorySearch search;
    SearchRec rec;
    std::vector<std::string> names;
    if (search.FindFirst(pattern, mask, rec) != DosOk) return names;
    // FindFirst has already filled rec with the first match, so the name is stored before FindNext
    // overwrites it.
    do names.push_back(rec.name);
    while (search.FindNext(rec) == DosOk);
    return names;
}

}  // namespace

TEST(TextReader, LinesEndAtCrCrLfOrLf) {
    using Lines = std::vector<std::string>;
    struct Case {
        // A std::string rather than a char pointer, so that the last case can hold a NUL: its
        // explicit length of 5 covers a, NUL, b, CR and LF, and the line read back must keep all
        // three characters before the line end.
        std::string bytes;
        Lines lines;  // the first four lines read, through an 8-character text
    } cases[] = {
        {"one\r\ntwo\r\n", {"one", "two", "", ""}},
        {"one\rtwo\rthree", {"one", "two", "three", ""}},
        {"one\ntwo\n", {"one", "two", "", ""}},
        {"one\n\rtwo", {"one", "", "two", ""}},  // LF, then a lone CR line end
        {"one\r\n\r\nthree\r\n", {"one", "", "three", ""}},
        {"ab" + CtrlZText + "cd\r\nef", {"ab", "", "", ""}},      // Ctrl-Z ends the file
        {"0123456789ABC\r\nnext", {"01234567", "next", "", ""}},  // the rest of a long line is skipped
        {"", {"", "", "", ""}},
        {std::string("a\0b\r\n", 5), {std::string("a\0b", 3), "", "", ""}},
    };
    TempDir dir;
    for (const Case& c : cases) {
        WriteFile(dir / "t.txt", c.bytes);
        // Four reads are more than any case has lines, so each case also checks that reading on
        // after the end, or after Ctrl-Z, gives empty lines. PrintToString escapes the control
        // bytes in the message.
        EXPECT_EQ(ReadAllLines(dir / "t.txt", 4), c.lines) << testing::PrintToString(c.bytes);
    }
}

TEST(TextReader, EofAtTheEndOrAtCtrlZ) {
    TempDir dir;
    struct Case {
        std::string bytes;
        // Asked before anything is read. A lone CR LF is one empty line still to come, so it is
        // not the end, whereas a leading Ctrl-Z is the end even with text behind it.
        bool eofAtStart;
    } cases[] = {{"", true}, {CtrlZText, true}, {CtrlZText + "after", true}, {"\r\n", false}, {"x", false}};
    for (const Case& c : cases) {
        WriteFile(dir / "t.txt", c.bytes);
        TextReader reader;
        ASSERT_EQ(reader.Open((dir / "t.txt").string()), DosOk);
        EXPECT_EQ(reader.Eof(), c.eofAtStart) << testing::PrintToString(c.bytes);
    }
}

TEST(TextReader, OpenFailuresCarryDosNumbers) {
    TempDir dir;
    std::filesystem::create_directories(dir / "sub");
    // One reader takes all three failures in turn: a missing file in an existing directory, a
    // missing directory, and a directory opened as if it were a file.
    TextReader reader;
    EXPECT_EQ(reader.Open((dir / "missing.txt").string()), FileNotFound);
    EXPECT_EQ(reader.Open((dir / "nodir/missing.txt").string()), PathNotFound);
    EXPECT_EQ(reader.Open((dir / "sub").string()), AccessDenied);
}

TEST(DirectorySearch, AttributeMaskAndArrivalOrder) {
    TempDir dir;
    WriteFile(dir / "c.tic", "");
    WriteFile(dir / "A.TIC", "");
    WriteFile(dir / "b.tic", "");
    WriteFile(dir / ".partial.tic", "");
    WriteFile(dir / "other.txt", "");
    std::filesystem::create_directories(dir / "dir.tic");
    // c.tic is last by name but gets the earliest time, so it comes first only if time is compared
    // before name. The other two share a time, which leaves the name to decide between them.
    SetArrival(dir / "c.tic", 1);
    SetArrival(dir / "A.TIC", 2);
    SetArrival(dir / "b.tic", 2);
    std::string pattern = dir.str() + "/*.tic";
    // Same time: by name.
    EXPECT_EQ(SearchAll(pattern, 0), (std::vector<std::string>{"c.tic", "A.TIC", "b.tic"}));
    std::vector<std::string> all = SearchAll(pattern, AttrAnyFile);
    // The three ordinary files, the dot file and the directory; other.txt fails the pattern
    // whatever the mask. With mask 0 the dot file and the directory were left out.
    EXPECT_EQ(all.size(), 5u);
    EXPECT_NE(std::find(all.begin(), all.end(), ".partial.tic"), all.end());
    EXPECT_NE(std::find(all.begin(), all.end(), "dir.tic"), all.end());
    EXPECT_TRUE(SearchAll(dir.str() + "/*.pkt", 0).empty());
    EXPECT_TRUE(SearchAll(dir.str() + "/missing/*.tic", 0).empty());
}

TEST(DirectorySearch, OneNameFoundWhateverItsCaseAndJudgedByItsAttributes) {
    TempDir dir;
    WriteFile(dir / "news.zip", "12345");
    std::filesystem::create_directories(dir / "Sub");
    DirectorySearch search;
    SearchRec rec;
    // The name is asked for in capitals and behind a backslash, yet rec.name must give the
    // spelling on disk.
    ASSERT_EQ(search.FindFirst(dir.str() + "\\NEWS.ZIP", 0, rec), DosOk);
    EXPECT_EQ(rec.name, "news.zip");
    EXPECT_EQ(rec.size, 5u);
    EXPECT_EQ(rec.attr, AttrArchive);
    // Mask 0 does not admit a directory even when it is named exactly; the same name is found on
    // the next line once AttrDirectory is in the mask.
    EXPECT_NE(search.FindFirst(dir.str() + "\\SUB", 0, rec), DosOk);
    ASSERT_EQ(search.FindFirst(dir.str() + "\\SUB", AttrDirectory, rec), DosOk);
    EXPECT_EQ(rec.attr, AttrDirectory);
    EXPECT_EQ(search.FindFirst(dir.str() + "\\NOPE.ZIP", 0, rec), FileNotFound);
    EXPECT_EQ(search.FindFirst(dir.str() + "\\NODIR\\NOPE.ZIP", 0, rec), PathNotFound);
}

TEST(DirectorySearch, StoredDosAttributesWin) {
    TempDir dir;
    WriteFile(dir / "hidden.zip", "x");
    std::filesystem::create_directories(dir / "rodir");
    if (!SetDosAttrib(dir / "hidden.zip", AttrHidden | AttrArchive) || !SetDosAttrib(dir / "rodir", 0x11))
        GTEST_SKIP() << "no user extended attributes on this file system";
    DirectorySearch search;
    SearchRec rec;
    // The name has no leading dot, so only the stored attribute can hide this file. The archive
    // bit stored beside it does not make it visible to mask 0.
    EXPECT_NE(search.FindFirst(dir.str() + "/hidden.zip", 0, rec), DosOk);
    EXPECT_EQ(search.FindFirst(dir.str() + "/hidden.zip", AttrHidden, rec), DosOk);
    ASSERT_EQ(search.FindFirst(dir.str() + "/rodir", AttrDirectory, rec), DosOk);
    EXPECT_EQ(rec.attr, 0x11);
}

// What Samba stores (packed by Samba's own code, of every info version and
// the old text) is what the search and the attribute byte report, and a
// value longer than any first read is read whole.
TEST(DirectorySearch, AttributesThatSambaStoredAreTheOnesFound) {
    const char* versions[] = {"text", "1", "2", "3", "4", "5"};
    const unsigned attributes[] = {AttrArchive, AttrArchive | AttrReadOnly, AttrArchive | AttrHidden,
                                   AttrArchive | AttrHidden | AttrReadOnly, AttrHidden | AttrSystem};
    TempDir dir;
    WriteFile(dir / "probe", "x");
    // A probe file settles whether attributes can be stored at all, so that a failure inside the
    // loops is a real one.
    if (!SetDosAttrib(dir / "probe", AttrArchive)) GTEST_SKIP() << "no user extended attributes on this file system";
    for (const char* version : versions) {
        for (unsigned attr : attributes) {
            std::optional<std::string> samba = SambaDosAttrib(version, attr);
            ASSERT_TRUE(samba) << SambaMissing();
            // Samba also reads its value with bytes after the info (the text form has none).
            std::vector<std::string> values = {*samba};
            if (std::string(version) != "text") values.push_back(*samba + std::string(1000, '\0'));
            for (const std::string& value : values) {
                // The value's size is part of the name because the plain and the padded value of
                // one version and attribute would otherwise share a file. That makes 55 files: 5
                // for the text form and 50 for the five numbered versions.
                std::string name = std::string("v") + version + "-" + std::to_string(attr) + "-" +
                                   std::to_string(value.size()) + ".zip";
                WriteFile(dir / name, "x");
                ASSERT_TRUE(SetDosAttribValue(dir / name, value)) << name;
                DirectorySearch search;
                SearchRec rec;
                ASSERT_EQ(search.FindFirst(dir.str() + "/" + name, AttrAnyFile, rec), DosOk) << name;
                EXPECT_EQ(rec.attr, attr) << name;
                EXPECT_EQ(DosAttributesOf((dir / name).string()), attr) << name;
                // Only the hidden bit matters here: archive with read-only is still found under
                // mask 0, while hidden with system is not.
                EXPECT_EQ(search.FindFirst(dir.str() + "/" + name, 0, rec) == DosOk, (attr & AttrHidden) == 0)
                    << name << ": the mask judges the stored hidden bit";
            }
        }
    }
}

TEST(ByteWriter, CommitNeverReplacesAnEntryAndUncommittedFilesVanish) {
    TempDir dir;
    std::string target = dir.str() + "/51070E05.pkt";
    {
        ByteWriter writer;
        writer.CreateTemporary(target, "test");
        writer.Write("abc", 3);
        writer.Close();
        // The target appears after the temporary file was closed and before the commit, so the
        // commit itself has to notice it.
        WriteFile(target, "someone else's");
        EXPECT_EQ(writer.CommitAs(target), FileExistsError);
        EXPECT_EQ(ReadFile(target), "someone else's");
        // A refused commit must leave the temporary file in place, or this second commit under a
        // free name would have nothing to rename.
        EXPECT_EQ(writer.CommitAs(dir.str() + "/51070E06.pkt"), DosOk);
    }
    EXPECT_EQ(ReadFile(dir / "51070E06.pkt"), "abc");
    {
        ByteWriter writer;
        writer.CreateTemporary(dir.str() + "/51070E07.pkt", "test");
        // The writer goes out of scope with neither Close nor CommitAs, and its destructor has to
        // remove the temporary file.
        writer.Write("partial", 7);
    }
    EXPECT_EQ(ListDirectory(dir.path()), (std::vector<std::string>{"51070E05.pkt", "51070E06.pkt"}));
}

// A file rewritten in place (it has a second name) on a disk too full for
// the new text: the old text stays whole, and the failure is reported.
TEST(TextWriter, AFullDiskLeavesAFileRewrittenInPlaceAsItWas) {
    TempDir dir;
    // Declared after dir and therefore destroyed before it, while the directory it sits in still
    // exists.
    SmallFileSystem small(dir / "small", "64k");
    if (!small.mounted()) GTEST_SKIP() << "no small file system can be mounted here (it needs root)";
    // A directory that only its owner may write (a new tmpfs is 1777):
    // the second name is the user's own.
    chmod((dir / "small").c_str(), 0755);
    const std::string old(1000, 'o');
    WriteFile(dir / "small/quillox.cfg", old);
    std::filesystem::create_hard_link(dir / "small/quillox.cfg", dir / "small/other.cfg");
    // Fill what is left.
    std::string block(4096, 'f');
    // 64 blocks of 4096 bytes make 256 KB, four times the size of the file system, so the loop
    // meets the full disk before it runs out.
    for (int i = 0; i < 64; ++i) {
        FILE* f = std::fopen((dir / ("small/fill" + std::to_string(i))).c_str(), "wb");
        bool full = std::fwrite(block.data(), 1, block.size(), f) < block.size();
        // Buffered data may be refused only when it is flushed, so fclose is tested too. It stands
        // first in the condition so that the file is closed even when fwrite has already failed.
        full = std::fclose(f) != 0 || full;
        if (full) break;
    }
    TextWriter writer;
    writer.Create((dir / "small/quillox.cfg").string(), "test");
    // 400 lines of 50 characters need over 20,000 bytes, far beyond the 1000 the old text
    // occupies. These calls stand outside the try block, so the error is expected from Close
    // alone.
    for (int i = 0; i < 400; ++i) writer.WriteLine(std::string(50, 'n'));
    try {
        writer.Close();
        FAIL() << "a full disk took 20 KB";
    } catch (const DosError& error) {
        EXPECT_EQ(error.code, DiskWriteError);
    }
    EXPECT_EQ(ReadFile(dir / "small/quillox.cfg"), old);
    EXPECT_EQ(ReadFile(dir / "small/other.cfg"), old);
}
