// Text files: read line by line as DOS reads them, written line by line
// and put in place of the old file in one step.
#pragma once

#include "platform/dos/dos_names.h"
#include "platform/dos/entries.h"
#include "platform/program/dos_error.h"
#include "platform/text/text.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

struct stat;

namespace platform {

// A text file read line by line. A line ends at CR (an LF right after it is
// skipped) or at a lone LF; Ctrl-Z or the physical end ends the file; a line
// longer than the receiving text keeps its first characters; past the end
// every line reads as empty.
class TextReader {
public:
    TextReader() = default;
    TextReader(const TextReader&) = delete;
    TextReader& operator=(const TextReader&) = delete;
    ~TextReader();

    // DOS error number, 0 when open. Only a regular file opens: a FIFO, a
    // device or a socket is "file not found", and none of them can block.
    [[nodiscard]] int Open(std::string_view dosName);
    // The same for the entry of that exact name in a DOS directory, as a
    // directory search found it: the name is not read as a DOS name.
    [[nodiscard]] int OpenEntry(std::string_view dosDirectory, std::string_view entryName);
    [[nodiscard]] int OpenEntry(const HeldDirectory& directory, std::string_view entryName);
    // Who the file opened is (for OpenEntry, the entry: a link not followed).
    const EntryIdentity& Identity() const { return identity_; }
    // The status of the file opened (fstat), which is the file read
    // whatever its name leads to meanwhile: false when none is open.
    bool Status(struct stat& st) const;
    void Close();
    bool Eof();
    // The routine named when a read fails ("ReadLine" until one is set).
    void SetRoutine(std::string_view routine) { routine_ = std::string(routine); }

    template <std::size_t N>
    void ReadLine(Text<N>& line) {
        line.clear();
        ReadLineBytes([&line](unsigned char c) { line.append(c); });
    }
    void ReadLine(std::string& line);

private:
    template <typename Sink>
    void ReadLineBytes(Sink sink) {
        for (;;) {
            int c = PeekByte();
            if (c < 0 || c == CtrlZ) return;
            ++pos_;
            if (c == '\r') {
                if (PeekByte() == '\n') ++pos_;
                return;
            }
            if (c == '\n') return;
            sink(static_cast<unsigned char>(c));
        }
    }
    int PeekByte();  // next byte, or -1 at the physical end
    // errno, or 0.
    int OpenAt(int at, const std::string& name, int extraFlags);
    int OpenEntryAt(int at, const std::string& hostPath, const std::string& name);

    int fd_ = -1;
    std::uint64_t size_ = 0;  // as the file was opened
    std::uint64_t read_ = 0;
    EntryIdentity identity_;
    std::string name_;
    std::string routine_ = "ReadLine";
    unsigned char buffer_[4096];
    std::size_t pos_ = 0;
    std::size_t length_ = 0;
    bool atEnd_ = false;
};

// A text file written line by line, each line ended by CR LF. The file
// changes only at Close, in one step: a new file beside it, with the old
// file's owner, group and mode, takes its place. A link is followed and
// stays; a file of several hard links, or one whose directory takes no new
// file, is rewritten in place instead, so that every name keeps it.
class TextWriter {
public:
    TextWriter() = default;
    TextWriter(const TextWriter&) = delete;
    TextWriter& operator=(const TextWriter&) = delete;
    ~TextWriter();

    void Create(std::string_view dosName, std::string_view routine);
    void WriteLine(std::string_view line);
    // Writes it all to disk and puts it in place of the old file.
    void Close();

private:
    void RewriteInPlace(const std::string& hostPath, const struct stat& old);
    void Discard();
    [[noreturn]] void ThrowWithErrno(int err, const std::string& hostPath, DosRequest request);

    std::string name_;
    std::string routine_;
    std::string text_;
    std::string temporaryPath_;
};

}  // namespace platform
