// What `quillox --check` knows and finds: the facts of the poster's own
// configuration, the facts read from the mailer's configuration, and the
// findings that the readers of the tossers' configurations give. Each
// reader of another program's configuration (crashmail.prefs, husky's
// fidoconfig, binkd's configuration) fills these values; the check prints
// the findings and decides the exit code.
#pragma once

#include "platform/text/node_address.h"

#include <string>
#include <vector>

namespace poster {

enum class FindingLevel { Ok, Warn, Problem };

// One line of the check's output: "ok", "warn" or "PROBLEM", a tab, what was
// checked, and for warn and PROBLEM a tab and what to change. A text names
// files by name and line ("crashmail.prefs line 12") and quotes a line only
// when it holds no password.
struct Finding {
    FindingLevel Level = FindingLevel::Ok;
    std::string Checked;
    std::string Change;  // empty for ok
};

using Findings = std::vector<Finding>;

// Where a line of some configuration stands, for the findings.
struct ConfigPlace {
    std::string File;  // as it is to be shown (the path given or found)
    unsigned Line = 0;
};

// One target of the poster's announcements: an echo area (of line 6 or of an
// announce.ctl rule) or netmail.
struct CheckTarget {
    std::string Area;  // the echo area's tag, upper case; empty for netmail
    bool Netmail = false;
    platform::NodeAddress Destination;  // a netmail's destination
    std::string Source;                 // "line 6" or "announce.ctl line N"
};

// What the poster will do, read from its configuration, its settings,
// announce.ctl and nopost.ctl.
struct PosterFacts {
    std::string ConfigPath;             // the host path of the configuration
    std::string PacketDir;              // line 1, an absolute host path without a final "/"
    std::string TicketDir;              // line 2, the same
    platform::NodeAddress Origin;       // line 4: the packet's and the messages' sender
    platform::NodeAddress Destination;  // line 5: the packet's destination
    bool Kludges = false;               // MSGID lines are written (--kludges or Kludges)
    std::vector<CheckTarget> Targets;   // every target, each once
};

// A directory that a command run by the mailer tosses with crashmail
// ("crashmail TOSSDIR DIR [NOSECURITY]"), or crashmail's own INBOUND
// ("crashmail TOSS").
struct MailerToss {
    bool TossDir = false;     // TOSSDIR DIR; else TOSS (the INBOUND of crashmail.prefs)
    std::string Dir;          // for TOSSDIR, an absolute host path without a final "/"
    bool NoSecurity = false;  // NOSECURITY: no destination or area checks
    ConfigPlace Where;        // the line of the script or of the exec
};

// What the mailer's configuration says, for the tossers' checks and its own
// findings.
struct MailerFacts {
    bool Read = false;                  // a mailer's configuration was read
    std::string File;                   // its name as shown
    std::vector<std::string> Inbounds;  // absolute host paths
    std::vector<MailerToss> Tosses;     // what its exec commands toss, in order
    bool RunsPoster = false;            // an exec runs quillox on this configuration
    bool RunsHtick = false;             // an exec runs "htick toss"
    bool RunsHpt = false;               // an exec runs "hpt toss"
};

// The readers of the other programs' configurations. Each returns false,
// with the reason in error, when its file (or a file it includes) cannot be
// read or makes no sense as a whole; the check then ends with exit code 2.
// Otherwise its findings are added to findings.

// crashmail.prefs (poster/crashmail_prefs.cpp).
bool LooksLikeCrashmailPrefs(const std::string& text);
bool CheckCrashmailPrefs(const std::string& path, const PosterFacts& poster, const MailerFacts& mailer,
                         Findings& findings, std::string& error);

// husky's fidoconfig, its include lines followed (poster/fidoconfig.cpp).
bool LooksLikeFidoconfig(const std::string& text);
bool CheckFidoconfig(const std::string& path, const PosterFacts& poster, const MailerFacts& mailer, Findings& findings,
                     std::string& error);

// binkd's configuration, its include lines followed, and the scripts its
// exec lines run (poster/binkd_config.cpp): fills mailer and adds the
// mailer's own findings.
bool ReadBinkdConfig(const std::string& path, const PosterFacts& poster, MailerFacts& mailer, Findings& findings,
                     std::string& error);

}  // namespace poster
