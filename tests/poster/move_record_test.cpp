// The record of moves as text: every number an identity holds reads back
// as written, names of any bytes survive, and a text that is not a whole
// record is never taken for one.
#include "poster/move_record.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace {

using poster::MoveRecord;
using poster::OwedMove;

// Sets known and detailed, so an entry is written with its five numbers. The size comes last here
// but third in the text: Identity(5, 6, 7, 8) is written as "5 6 1234 7 8". A test below searches
// for that very text, so the default size cannot be changed on its own.
platform::EntryIdentity Identity(std::uint64_t device, std::uint64_t inode, std::int64_t seconds,
                                 std::int64_t nanoseconds, std::uint64_t size = 1234) {
    platform::EntryIdentity id;
    id.known = id.detailed = true;
    id.device = device;
    id.inode = inode;
    id.size = size;
    id.modifiedSeconds = seconds;
    id.modifiedNanoseconds = nanoseconds;
    return id;
}

// SameAs alone does not suffice: an identity that lost its detailed flag is told by device and
// inode, so a wrong size or time would still compare equal. The two flags are compared for that
// reason. Two identities of a missing file must count as the same as well.
void ExpectSameIdentity(const platform::EntryIdentity& read, const platform::EntryIdentity& written,
                        const std::string& label) {
    EXPECT_EQ(read.known, written.known) << label;
    EXPECT_EQ(read.detailed, written.detailed) << label;
    EXPECT_TRUE(read.SameAs(written)) << label;
}

// The ends of the ranges: 18446744073709551615 for device, inode and size, -9223372036854775808
// and 9223372036854775807 for seconds. The next test refuses numbers one step past them.
constexpr std::uint64_t kLargest = std::numeric_limits<std::uint64_t>::max();
constexpr std::int64_t kEarliest = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kLatest = std::numeric_limits<std::int64_t>::max();

}  // namespace

TEST(MoveRecord, EveryNumberAndNameReadsBackAsWritten) {
    struct Case {
        const char* name;
        platform::EntryIdentity identity;
        std::string ticket, file;
    };
    // Blanks part the words of a record and a per cent sign begins an escape, so a name that holds
    // them must not reach the text as it is. The last case has no file name, which also turns the
    // packet to named below.
    const Case cases[] = {
        {"the largest inode and device (overlayfs with xino)", Identity(kLargest, kLargest, 1700000000, 5), "a.tic",
         "A.ZIP"},
        {"zero everywhere", Identity(0, 0, 0, 0, 0), "b.tic", "B.ZIP"},
        {"the largest size", Identity(1, 2, 3, 4, kLargest), "g.tic", "G.ZIP"},
        {"the most negative time", Identity(1, 2, kEarliest, 0), "c.tic", "C.ZIP"},
        {"the latest time and its last nanosecond", Identity(3, 4, kLatest, 999999999), "d.tic", "D.ZIP"},
        {"a second before 1970", Identity(5, 6, -1, 999999999), "e.tic", "E.ZIP"},
        {"names with blanks, per cent signs and control bytes", Identity(7, 8, 9, 10), "my file%.tic",
         std::string("x\x01y\x7f\xe9 z", 7)},
        {"a ticket without a file", Identity(11, 12, 13, 14), "f.tic", ""},
    };
    for (const Case& c : cases) {
        MoveRecord record;
        record.owedPacket = "/in/.0123ABCD.pkt.42.abcdefgh.803-1f.owed";
        record.owedIdentity = c.identity;
        // The PACKET line carries seven numbers, five for the packet and two for its directory.
        // The directory's size and time are not in the text, so the checks below compare its
        // device and inode and leave the rest.
        record.owedDirectory = c.identity;
        record.packetNamed = c.file.empty();
        record.from = "/node/tic dir";
        record.to = "/node/done";
        // Without a file the identity is a default one, not Identity(0, 0, 0, 0, 0), whose zeros
        // stand for a known entry; the two have to stay apart in the text.
        OwedMove move{c.ticket, c.identity, c.file, c.file.empty() ? platform::EntryIdentity{} : c.identity};
        // Two pairs, of which the second is checked field by field: it reads right only if the
        // reader ended the first one in the right place.
        record.moves = {move, move};
        std::string text = poster::RecordText(record);
        MoveRecord read;
        ASSERT_TRUE(poster::ParseRecord(text, read)) << c.name << "\n" << text;
        EXPECT_EQ(read.form, 2) << c.name;
        EXPECT_EQ(read.owedPacket, record.owedPacket) << c.name;
        ExpectSameIdentity(read.owedIdentity, c.identity, c.name);
        EXPECT_EQ(read.owedDirectory.device, c.identity.device) << c.name;
        EXPECT_EQ(read.owedDirectory.inode, c.identity.inode) << c.name;
        EXPECT_EQ(read.packetNamed, record.packetNamed) << c.name;
        EXPECT_EQ(read.from, record.from) << c.name;
        EXPECT_EQ(read.to, record.to) << c.name;
        // Fatal, because the checks below index moves[1].
        ASSERT_EQ(read.moves.size(), 2u) << c.name;
        EXPECT_EQ(read.moves[1].TicketName, c.ticket) << c.name;
        EXPECT_EQ(read.moves[1].FileName, c.file) << c.name;
        ExpectSameIdentity(read.moves[1].Ticket, c.identity, c.name);
        ExpectSameIdentity(read.moves[1].File, move.File, c.name);
        // Writing the record again covers what the single checks pass over, such as the first
        // pair.
        EXPECT_EQ(poster::RecordText(read), text) << c.name;
    }
}

// The refused texts that are built from head depart from a whole record in one place, so a refusal
// can be laid to that place. The two whole texts at the top show that the rest of the form is
// accepted.
TEST(MoveRecord, ATextThatIsNoWholeRecordIsNeverTakenForOne) {
    const std::string head =
        "QUILLOX MOVES 2\nPACKET /in/.0123ABCD.pkt.42.abcdefgh.1-2.owed 1 2 3 4 5 6 7 OWED\nFROM /t\nTO /d\n";
    // A ticket's name with its device, inode, size, seconds and nanoseconds, then the same six
    // words for the file.
    const std::string pair = "PAIR a.tic 1 2 3 4 5 A.ZIP 6 7 8 9 10\n";
    struct Case {
        const char* name;
        std::string text;
        bool whole;
    };
    // 18446744073709551616 is 2^64, which would wrap to 0 in 64 bits, and nanoseconds end at
    // 999999999. With a word too few, A.ZIP stands where the nanoseconds belong. END without its
    // line end is refused too, so a record that lost its last byte does not pass.
    const Case cases[] = {
        {"a whole record", head + pair + "END\n", true},
        {"a packet already named",
         "QUILLOX MOVES 2\nPACKET /in/.0123ABCD.pkt.42.abcdefgh.1-2.owed 1 2 3 4 5 6 7 NAMED\nFROM /t\nTO /d\nEND\n",
         true},
        {"an inode past 2^64", head + "PAIR a.tic 1 18446744073709551616 3 4 5 A.ZIP 6 7 8 9 10\nEND\n", false},
        {"a size past 2^64", head + "PAIR a.tic 1 2 18446744073709551616 4 5 A.ZIP 6 7 8 9 10\nEND\n", false},
        {"a time past the latest", head + "PAIR a.tic 1 2 3 9223372036854775808 5 A.ZIP 6 7 8 9 10\nEND\n", false},
        {"a time before the most negative", head + "PAIR a.tic 1 2 3 -9223372036854775809 5 A.ZIP 6 7 8 9 10\nEND\n",
         false},
        {"a whole second of nanoseconds", head + "PAIR a.tic 1 2 3 4 1000000000 A.ZIP 6 7 8 9 10\nEND\n", false},
        {"negative nanoseconds", head + "PAIR a.tic 1 2 3 4 -1 A.ZIP 6 7 8 9 10\nEND\n", false},
        {"a negative inode", head + "PAIR a.tic 1 -2 3 4 5 A.ZIP 6 7 8 9 10\nEND\n", false},
        {"a plus sign", head + "PAIR a.tic 1 +2 3 4 5 A.ZIP 6 7 8 9 10\nEND\n", false},
        {"a number with letters", head + "PAIR a.tic 1 2x 3 4 5 A.ZIP 6 7 8 9 10\nEND\n", false},
        {"a word too few", head + "PAIR a.tic 1 2 3 4 A.ZIP 6 7 8 9 10\nEND\n", false},
        {"no end", head + pair, false},
        {"a last line cut off", head + pair + "END", false},
        {"a bad escape", head + "PAIR a%4.tic 1 2 3 4 5 A.ZIP 6 7 8 9 10\nEND\n", false},
        {"a packet without its identity",
         "QUILLOX MOVES 2\nPACKET /in/.0123ABCD.pkt.42.abcdefgh.1-2.owed - - - - - 6 7 OWED\nFROM /t\nTO /d\nEND\n",
         false},
        {"a packet in no state",
         "QUILLOX MOVES 2\nPACKET /in/.0123ABCD.pkt.42.abcdefgh.1-2.owed 1 2 3 4 5 6 7 GONE\nFROM /t\nTO /d\nEND\n",
         false},
        {"an unknown form", "QUILLOX MOVES 3\nPACKET /p 1 2 3 4 5 6 7 OWED\nFROM /t\nTO /d\nEND\n", false},
    };
    for (const Case& c : cases) {
        MoveRecord record;
        EXPECT_EQ(poster::ParseRecord(c.text, record), c.whole) << c.name;
    }
}

// Records that the version before this one wrote still read: an entry was
// its device, inode and change time in nanoseconds then (before 1970 too),
// and is told by its device and inode alone.
TEST(MoveRecord, ARecordOfTheFirstFormStillReads) {
    // An entry has three numbers here instead of five, and the packet has none.
    // 1700000000123456789 is 1700000000 seconds and 123456789 nanoseconds in one number;
    // -5000000000 is five seconds before 1970.
    const std::string text =
        "QUILLOX MOVES 1\nTEMPORARY /in/.0123ABCD.pkt.42.abcdefgh.tmp\nPACKET /in/.0123ABCD.pkt.42.abcdefgh.owed\n"
        "FROM /t\nTO /d\nPAIR a.tic 1 2 1700000000123456789 A.ZIP 3 4 -5000000000\nEND\n";
    MoveRecord record;
    ASSERT_TRUE(poster::ParseRecord(text, record));
    EXPECT_EQ(record.form, 1);
    EXPECT_EQ(record.temporaryPacket, "/in/.0123ABCD.pkt.42.abcdefgh.tmp");
    EXPECT_EQ(record.owedPacket, "/in/.0123ABCD.pkt.42.abcdefgh.owed");
    ASSERT_EQ(record.moves.size(), 1u);
    EXPECT_TRUE(record.moves[0].Ticket.known);
    // Not detailed, so SameAs looks at device and inode: Identity(1, 2, 99, 99) matches although
    // its size and time are others, while inode 3 in place of 2 does not.
    EXPECT_FALSE(record.moves[0].Ticket.detailed);
    EXPECT_TRUE(record.moves[0].Ticket.SameAs(Identity(1, 2, 99, 99)));
    EXPECT_FALSE(record.moves[0].Ticket.SameAs(Identity(1, 3, 99, 99)));
    EXPECT_TRUE(record.moves[0].File.SameAs(Identity(3, 4, 99, 99)));
}

// A pair of a --remove run is written as REMOVE, any other as PAIR, and
// each reads back as written; a record that an older version wrote (PAIR
// lines only, of either form) moves every pair, and the first form knows
// no REMOVE.
TEST(MoveRecord, EachPairSaysWhetherItIsRemovedOrMoved) {
    MoveRecord record;
    record.owedPacket = "/in/.0123ABCD.pkt.42.abcdefgh.803-1f.owed";
    record.owedIdentity = record.owedDirectory = Identity(1, 2, 3, 4);
    record.from = "/spool";
    record.to = "/done";
    // The fifth value is Remove. The numbers differ throughout, so that a swapped field shows in
    // the searches below.
    record.moves = {{"a.tic", Identity(5, 6, 7, 8), "A.ZIP", Identity(9, 10, 11, 12), true},
                    {"b.tic", Identity(13, 14, 15, 16), "B.ZIP", Identity(17, 18, 19, 20), false}};
    const std::string text = poster::RecordText(record);
    // The line ends on both sides belong to the search, so that it finds a whole line and not the
    // beginning of a longer one.
    EXPECT_NE(text.find("\nREMOVE a.tic 5 6 1234 7 8 A.ZIP 9 10 1234 11 12\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nPAIR b.tic 13 14 1234 15 16 B.ZIP 17 18 1234 19 20\n"), std::string::npos) << text;
    MoveRecord read;
    ASSERT_TRUE(poster::ParseRecord(text, read)) << text;
    ASSERT_EQ(read.moves.size(), 2u);
    EXPECT_TRUE(read.moves[0].Remove);
    EXPECT_FALSE(read.moves[1].Remove);
    EXPECT_EQ(poster::RecordText(read), text);

    const std::string older =
        "QUILLOX MOVES 2\nPACKET /in/.0123ABCD.pkt.42.abcdefgh.1-2.owed 1 2 3 4 5 6 7 OWED\nFROM /t\nTO /d\n"
        "PAIR a.tic 1 2 3 4 5 A.ZIP 6 7 8 9 10\nEND\n";
    // read still holds the two pairs of the text above, the first with Remove set. One pair
    // without it afterwards means that parsing replaces the list instead of adding to it.
    ASSERT_TRUE(poster::ParseRecord(older, read));
    ASSERT_EQ(read.moves.size(), 1u);
    EXPECT_FALSE(read.moves[0].Remove);
    // The numbers fit the first form, three to an entry, so that the word REMOVE is what gets this
    // text refused.
    const std::string first =
        "QUILLOX MOVES 1\nTEMPORARY /in/.0123ABCD.pkt.42.abcdefgh.tmp\nPACKET /in/.0123ABCD.pkt.42.abcdefgh.owed\n"
        "FROM /t\nTO /d\nREMOVE a.tic 1 2 3 A.ZIP 3 4 5\nEND\n";
    EXPECT_FALSE(poster::ParseRecord(first, read));
    // Keeps the older text up to its pair and adds one with the keyword in small letters, which is
    // not taken for REMOVE.
    const std::string lower = older.substr(0, older.find("PAIR")) + "remove a.tic 1 2 3 4 5 A.ZIP 6 7 8 9 10\nEND\n";
    EXPECT_FALSE(poster::ParseRecord(lower, read));
}
