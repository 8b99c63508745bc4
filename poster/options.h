// The poster's own options, as its command line gives them; the settings
// of the configuration file are PosterSettings. One value for one run:
// main fills it and hands it to RunPoster, which hands it on to the
// routines that an option changes.
#pragma once

#include "platform/text/code_pages.h"

#include <cstddef>
#include <optional>
#include <string>

namespace poster {

struct PosterOptions {
    // How tickets are read: by their keywords, in any order, as today's
    // ticket processors write them (the default, --keywords), or by the
    // position of their lines (--positional).
    bool ReadByKeyword = true;
    // --kludges: the control lines of today's FidoNet in every message.
    bool WriteControlLines = false;
    // --charset NAME: the character set of the node's messages. Unset:
    // code page 437, and UTF-8 for a message with a ticket's UTF-8 text
    // when the control lines say so.
    std::optional<platform::CodePage> Charset;
    // --sequence FILE: the sequence file shared by several users of one
    // node; empty: the running user's, in the state directory.
    std::string SequenceFile;
    // --split KB, in bytes: the most bytes of a message's text; an area's
    // files that would need more go into several messages. 0: one message
    // per area.
    std::size_t SplitBytes = 0;
    // --done DIR: where the tickets go once their packet is out; empty:
    // they stay.
    std::string DoneDirectory;
    // --bad DIR: where refused and broken tickets go; empty: DIR/bad/
    // under the --done directory.
    std::string BadDirectory;
    // --remove: a pair whose received file has another hard link (a tic
    // processor's hand-over spool) is removed from the ticket directory
    // instead of moved into the --done directory.
    bool RemoveLinkedPairs = false;
    // When tickets are moved away after the run: a ticket whose received
    // file is not there yet is neither announced nor moved, it waits.
    bool WaitForReceivedFile = false;
    // --dry-run: everything read and shown, nothing in the node written,
    // moved, re-dated or numbered.
    bool DryRun = false;
    // --links FILE: the node's links; empty: every ticket is taken.
    std::string LinksFileName;
    // --log FILE; empty: no log.
    std::string LogName;
    // --quiet: nothing on standard output.
    bool Quiet = false;
    // --diz: a ticket without a description takes the FILE_ID.DIZ (or
    // DESC.SDI) of its received archive as one.
    bool DescriptionFromDiz = false;
    // --template FILE: the template that shapes the messages' text; empty:
    // the poster's own layout.
    std::string TemplateFileName;
};

}  // namespace poster
