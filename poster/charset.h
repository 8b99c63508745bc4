// The character sets of the poster's texts. A message is written in one
// set: the node's (--charset), or without one code page 437, and UTF-8 with
// the control lines when a ticket of the message brought UTF-8 text. Every
// text goes into it through TicketTextIn or ConfiguredTextIn, which decide
// the set the text is in; the packet writes by these decisions, and the
// screen and the log show the message's set in the locale's.
#pragma once

#include "platform/text/code_pages.h"
#include "platform/text/utf8.h"
#include "poster/options.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace poster {

struct FileEntry;

using platform::CodePage;
using platform::IsUtf8;

// True when a byte of the text is above 7Fh.
bool HasHighBytes(std::string_view text);

// A text counts as UTF-8 when it is well-formed UTF-8 with a byte above
// 7Fh; any other text is in the node's set.
bool TextIsUtf8(std::string_view text);

// A ticket's entry came in UTF-8: every text of it (its area, file name,
// origin and descriptions) is well-formed UTF-8 and one has a byte above
// 7Fh; anything else is in the node's set.
bool EntryIsUtf8(const FileEntry& entry);
bool EntryIsUtf8(std::size_t fileIndex);

// Whether one of these files' entries came in UTF-8.
bool AnyEntryIsUtf8(const std::vector<std::size_t>& files);

// The sets of one message.
struct MessageCharset {
    // The set it is written in.
    CodePage Written = CodePage::Cp437;
    // The set a text not in UTF-8 is taken to be in: the node's, and code
    // page 437 for a node in UTF-8.
    CodePage Others = CodePage::Cp437;
    // Named by --charset: configured texts in UTF-8 are converted too;
    // without it they are code page 437, as the installer writes them.
    bool Chosen = false;
};

// The sets of a message, given whether a ticket's text in it came in UTF-8.
MessageCharset CharsetOfMessage(bool withUtf8TicketText, const PosterOptions& options);
MessageCharset CharsetOfMessage(const std::vector<std::size_t>& files, const PosterOptions& options);

// A text that came with a ticket, in the message's set: from UTF-8 when
// the ticket came in it (cameInUtf8, EntryIsUtf8 or TextIsUtf8), else
// from the node's set; "?" for what the message's set lacks.
std::string TicketTextIn(std::string_view text, bool cameInUtf8, const MessageCharset& charset);

// A configured text (a setting, an announce.ctl value), in the message's
// set: from UTF-8 when it counts as UTF-8 and the set was chosen, else
// from the node's set.
std::string ConfiguredTextIn(std::string_view text, const MessageCharset& charset);

// The CHRS line's value for a set (FTS-5003: "CP866 2", "UTF-8 4"), and
// the set a CHRS value names; code page 437 for one this poster never
// writes.
std::string ChrsValue(CodePage page);
CodePage CodePageOfChrs(std::string_view value);

// Code page 437 text as UTF-8: the bytes 80h..FFh by their glyphs, the
// rest (ASCII, line ends, the control lines' 01h) unchanged.
std::string Cp437ToUtf8Text(std::string_view text);

// The first bytes of a UTF-8 text, at most maxBytes, never half a
// character.
std::string_view CutUtf8(std::string_view text, std::size_t maxBytes);

}  // namespace poster
