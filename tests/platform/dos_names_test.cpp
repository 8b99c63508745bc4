/*
 * Checks how DOS names are matched, vetted and mapped to entries of a host file system that tells
 * capitals from small letters. ResolvePath turns a DOS path into a host path one component at a
 * time and draws on a directory index that lasts from call to call. The tests therefore clear that
 * index with ForgetDirectoryIndex where an earlier reading could affect the outcome, and count
 * readings through DirectoryReads. HeldDirectory with FindEntry looks up a single name in an
 * opened directory and must agree with ResolvePath. The drive variable and the current directory
 * also steer the result, so both are set for one scope only.
 */
#include "platform/dos/dos_names.h"

#include "platform/program/dos_error.h"
#include "tests/support/test_support.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <string>
#include <vector>

using namespace platform;
using testing_support::TempDir;
using testing_support::WriteFile;

// The extension is what follows the last dot: *.tic takes foo.bar.tic but not news.tic.bak. A
// pattern without a dot wants a name without an extension, so * takes TEST and refuses TEST.EXE,
// while *.* takes both. In a*.z?1 the star covers LL and the question mark covers the 5 of
// ALL.Z51.
TEST(Wildcards, MatchAsDosDoes) {
    struct Case {
        const char* pattern;
        const char* name;
        bool matches;
    } cases[] = {
        {"*.tic", "NEWS0001.TIC", true}, {"*.tic", "news.tic", true},
        {"*.TIC", "a.tic", true},        {"*.tic", "news.tic.bak", false},
        {"*.tic", "tic", false},         {"*.tic", "news.ticx", false},
        {"*", "TEST.EXE", false},        {"*", "TEST", true},
        {"*.*", "TEST", true},           {"*.*", "TEST.EXE", true},
        {"?.pkt", "A.PKT", true},        {"?.pkt", "AB.PKT", false},
        {"a*.z?1", "ALL.Z51", true},     {"*.tic", "foo.bar.tic", true},
        {"NEWS.ZIP", "news.zip", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MatchesWildcard(c.pattern, c.name), c.matches) << c.pattern << " against " << c.name;
}

// Separators, drive colons, wildcards, control characters and the empty name are refused, and so
// are the two names that mean a directory. Three dots are an ordinary file name on the host and
// pass.
TEST(PlainFileNames, OnlyNamesThatStayInTheirDirectory) {
    struct Case {
        // A std::string with an explicit length lets the NUL case reach the function whole; from a
        // char pointer it would arrive as the plain name NE.
        std::string name;
        bool plain;
    } cases[] = {
        {"NEWS.ZIP", true},
        {"long name with blanks.tar.gz", true},
        {"", false},
        {".", false},
        {"..", false},
        {"..\\CONFIG.SYS", false},
        {"../../etc/passwd", false},
        {"C:AUTOEXEC.BAT", false},
        {"*.ZIP", false},
        {"NEWS?.ZIP", false},
        {std::string("NE\0WS", 5), false},
        {"TAB\tNAME", false},
        {"...", true},
    };
    for (const Case& c : cases) EXPECT_EQ(IsPlainFileName(c.name), c.plain) << c.name;
}

TEST(ResolvePath, FindsEachExistingComponentWhateverItsCase) {
    TempDir root;
    std::filesystem::create_directories(root / "fd/in");
    WriteFile(root / "fd/in/Mixed.Case", "x");
    std::filesystem::create_directories(root / "tic");
    // Maps drive C to the temporary directory. Together with the changed current directory below,
    // it gives both the drive paths and the relative path of the table a known place to start.
    testing_support::ScopedVariable drive("DOSDRIVE_C", root.str().c_str());
    testing_support::InDirectory here(root.path());
    ForgetDirectoryIndex();
    // Kept in a variable of its own because the table stores only a pointer to its characters.
    const std::string upperRoot = root.str() + "/FD/IN/mixed.case";
    struct Case {
        const char* dosName;
        std::string host;
    } cases[] = {
        {"C:\\FD\\IN\\MIXED.CASE", root.str() + "/fd/in/Mixed.Case"},
        {"c:/fd/in/mixed.case", root.str() + "/fd/in/Mixed.Case"},
        {"C:\\FD\\IN\\", root.str() + "/fd/in/"},
        // A name that does not exist keeps its spelling, and so does the rest.
        {"C:\\FD\\IN\\51070E05.pkt", root.str() + "/fd/in/51070E05.pkt"},
        {"C:\\FD\\NEW\\SUB\\X", root.str() + "/fd/NEW/SUB/X"},
        {upperRoot.c_str(), root.str() + "/fd/in/Mixed.Case"},
        // A name under the current directory keeps its "./".
        {".\\TIC\\", "./tic/"},
    };
    for (const Case& c : cases) EXPECT_EQ(ResolvePath(c.dosName), c.host) << c.dosName;
    // A NUL ends a name, as it does for DOS; nothing before it names nothing.
    EXPECT_EQ(ResolvePath(std::string("C:\\FD\\IN\0\\..\\x", 13)), root.str() + "/fd/in");
    // The NUL comes first, so the path is empty although a drive and a directory follow it.
    EXPECT_EQ(ResolvePath(std::string("\0C:\\FD", 6)), "");
    // Hides the mapping made above, after which the drive's root is the host's root. Being
    // declared last, it is undone before drive is.
    testing_support::ScopedVariable noDrive("DOSDRIVE_C", nullptr);
    EXPECT_EQ(ResolvePath("C:\\"), "/");
}

TEST(ResolvePath, SeesEntriesMadeAfterAnEarlierLookup) {
    TempDir root;
    std::filesystem::create_directories(root / "dir");
    WriteFile(root / "dir/old.txt", "x");
    EXPECT_EQ(ResolvePath(root.str() + "/DIR/OLD.TXT"), root.str() + "/dir/old.txt");
    // Nothing matches yet, so the name keeps its capitals. This lookup also leaves a miss behind
    // that must not outlive the new entry.
    EXPECT_EQ(ResolvePath(root.str() + "/DIR/NEW.TXT"), root.str() + "/dir/NEW.TXT");
    WriteFile(root / "dir/new.txt", "x");
    // The index is not cleared in between: ResolvePath has to notice by itself that the directory
    // has changed.
    EXPECT_EQ(ResolvePath(root.str() + "/DIR/NEW.TXT"), root.str() + "/dir/new.txt");
}

TEST(ResolvePath, ExactNamesReadNoDirectoryAndOthersReadItOnce) {
    TempDir root;
    std::filesystem::create_directories(root / "tic");
    for (int i = 0; i < 200; ++i) WriteFile(root / ("tic/file" + std::to_string(i) + ".zip"), "x");
    // Old enough that a reading of it is certain.
    testing_support::SetArrival(root / "tic", 0);
    // Starts from an empty index, so that every reading the lookups need falls between the two
    // counts.
    ForgetDirectoryIndex();
    std::size_t before = DirectoryReads();
    for (int i = 0; i < 200; ++i) ResolvePath(root.str() + "/tic/file" + std::to_string(i) + ".zip");
    // Every component was spelled exactly as on disk, so no directory had to be listed.
    EXPECT_EQ(DirectoryReads(), before);
    for (int i = 0; i < 200; ++i)
        EXPECT_EQ(ResolvePath(root.str() + "/TIC/FILE" + std::to_string(i) + ".ZIP"),
                  root.str() + "/tic/file" + std::to_string(i) + ".zip");
    // Fifty names that do not exist must be answered from the reading already made; a reading for
    // each miss would break the count below.
    for (int i = 0; i < 50; ++i) ResolvePath(root.str() + "/tic/MISSING" + std::to_string(i) + ".ZIP");
    EXPECT_EQ(DirectoryReads(), before + 2);  // the root once (for TIC), the ticket directory once
}

// More names without capitals than are kept before the whole filter is
// made: the first of them are found as surely as the later ones.
TEST(ResolvePath, FindsEveryNameOfALargeDirectoryFromOneReading) {
    TempDir root;
    std::filesystem::create_directories(root / "tic");
    const int count = 5000;
    for (int i = 0; i < count; ++i) WriteFile(root / ("tic/file" + std::to_string(i) + ".zip"), "");
    // Set after the files are made, since every new entry gives the directory a new time.
    testing_support::SetArrival(root / "tic", 0);
    ForgetDirectoryIndex();
    std::size_t before = DirectoryReads();
    // ASSERT stops at the first wrong name, where EXPECT could report thousands.
    for (int i = 0; i < count; ++i)
        ASSERT_EQ(ResolvePath(root.str() + "/TIC/FILE" + std::to_string(i) + ".ZIP"),
                  root.str() + "/tic/file" + std::to_string(i) + ".zip");
    EXPECT_EQ(DirectoryReads(), before + 2);  // the root once (for TIC), the ticket directory once
}

// Capitals sort before small letters in byte order: FILE.zip beats File.ZIP at the second
// character, 49h against 69h. The first two cases hold the same entries made in opposite orders,
// so the answer cannot depend on creation order. None of the wanted spellings exists exactly,
// which would settle the matter without a comparison.
TEST(ResolvePath, TakesTheFirstSpellingInByteOrderWhenSeveralMatch) {
    struct Case {
        std::vector<std::string> entries;
        const char* wanted;
        const char* found;
    } cases[] = {
        {{"file.zip", "File.ZIP", "FILE.zip"}, "FiLe.ZiP", "FILE.zip"},
        {{"FILE.zip", "File.ZIP", "file.zip"}, "fIlE.zIp", "FILE.zip"},
        {{"file.zip", "fILE.zip"}, "FILE.ZIP", "fILE.zip"},
        {{"file.zip"}, "FILE.ZIP", "file.zip"},
        {{"Readme", "README"}, "readme", "README"},
    };
    for (const Case& c : cases) {
        // A fresh directory for each case, because spellings left over from the one before would
        // compete.
        TempDir root;
        for (const std::string& entry : c.entries) WriteFile(root / entry, "x");
        testing_support::SetArrival(root.path(), 0);
        ForgetDirectoryIndex();
        EXPECT_EQ(ResolvePath(root.str() + "/" + c.wanted), root.str() + "/" + c.found) << c.wanted;
    }
}

// An entry of a held directory is the one ResolvePath finds for its name,
// whether the directory was listed in this run or not; a name with
// capitals that the listing holds in another spelling is still taken as
// spelled when it is there, and an entry made after the listing is found.
TEST(HeldDirectory, FindsTheEntryResolvePathFinds) {
    struct Case {
        std::vector<std::string> entries;
        const char* wanted;
        const char* found;  // "" for none
    } cases[] = {
        {{"file.zip", "File.ZIP", "FILE.zip"}, "FiLe.ZiP", "FILE.zip"},
        {{"FILE.zip", "File.ZIP", "file.zip"}, "fIlE.zIp", "FILE.zip"},
        {{"file.zip", "fILE.zip"}, "FILE.ZIP", "fILE.zip"},
        {{"file.zip"}, "FILE.ZIP", "file.zip"},
        {{"FILE.ZIP", "file.zip"}, "FILE.ZIP", "FILE.ZIP"},
        {{"FILE.ZIP", "File.zip"}, "File.zip", "File.zip"},
        {{"Readme", "README"}, "readme", "README"},
        {{"news.zip"}, "OTHER.ZIP", ""},
    };
    // Each case runs once against a directory never listed and once after ScanDirectory, as the
    // lookup may take a different route when a listing is at hand.
    for (bool listed : {false, true}) {
        for (const Case& c : cases) {
            TempDir root;
            for (const std::string& entry : c.entries) WriteFile(root / entry, "x");
            testing_support::SetArrival(root.path(), 0);
            ForgetDirectoryIndex();
            HeldDirectory held;
            ASSERT_EQ(held.Open(root.str()), DosOk);
            if (listed) {
                ASSERT_EQ(ScanDirectory(held, nullptr), DosOk);
            }
            std::string spelling;
            struct stat entry {};
            bool found = FindEntry(held, c.wanted, spelling, entry);
            EXPECT_EQ(found ? spelling : "", c.found) << c.wanted << (listed ? ", listed" : "");
            // Compared only for a hit: for a miss ResolvePath gives back the wanted spelling,
            // whereas FindEntry reports that there is none.
            if (found) {
                EXPECT_EQ(ResolvePath(root.str() + "/" + c.wanted), root.str() + "/" + c.found) << c.wanted;
            }
        }
    }
    TempDir root;
    HeldDirectory held;
    ASSERT_EQ(held.Open(root.str()), DosOk);
    ASSERT_EQ(ScanDirectory(held, nullptr), DosOk);
    // Made after the scan, so the listing does not have it and the lookup must go beyond the
    // listing.
    WriteFile(root / "new.txt", "x");
    std::string spelling;
    struct stat entry {};
    EXPECT_TRUE(FindEntry(held, "NEW.TXT", spelling, entry));
    EXPECT_EQ(spelling, "new.txt");
    // A failed Open must also let go of the directory held before, or NEW.TXT would still be found
    // on the next line.
    EXPECT_EQ(held.Open(root.str() + "/missing/"), PathNotFound);
    EXPECT_FALSE(FindEntry(held, "NEW.TXT", spelling, entry));
}
