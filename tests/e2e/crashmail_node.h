// crashmail, the tosser of a real node, driven on a test's node: its
// configuration, and the messages it files in its *.MSG areas.
#pragma once

#include "tests/support/test_support.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace testing_support {

struct StoredMessage {
    std::string from, to, subject, date;
    std::vector<std::string> lines;    // text lines, kludges left out
    std::vector<std::string> kludges;  // the control lines, without their 01h
};

inline std::string FieldUpToNul(const std::string& bytes, std::size_t offset, std::size_t width) {
    std::string field = bytes.substr(offset, width);
    return field.substr(0, field.find('\0'));
}

// A *.MSG file: a 190-byte header with the names at fixed places, then the
// text up to a NUL. The tosser ends lines with CR; LFs are dropped.
inline StoredMessage ReadStoredMessage(const std::filesystem::path& path) {
    std::string bytes = ReadFile(path);
    StoredMessage m;
    m.from = FieldUpToNul(bytes, 0, 36);
    m.to = FieldUpToNul(bytes, 36, 36);
    m.subject = FieldUpToNul(bytes, 72, 72);
    m.date = FieldUpToNul(bytes, 144, 20);
    std::string text = bytes.size() > 190 ? bytes.substr(190) : "";
    text = text.substr(0, text.find('\0'));
    std::string line;
    for (char c : text) {
        if (c == '\n') continue;
        if (c != '\r') {
            line += c;
            continue;
        }
        if (line.starts_with('\x01')) m.kludges.push_back(line.substr(1));
        else if (!line.starts_with("SEEN-BY")) m.lines.push_back(line);
        line.clear();
    }
    if (!line.empty() && line[0] != '\x01') m.lines.push_back(line);
    // The tosser may add a line end of its own before its kludges.
    while (!m.lines.empty() && m.lines.back().empty()) m.lines.pop_back();
    return m;
}

inline std::vector<StoredMessage> MessagesIn(const std::filesystem::path& area) {
    std::vector<StoredMessage> messages;
    std::vector<std::pair<int, std::string>> numbered;
    for (const std::string& name : ListDirectory(area))
        if (name.ends_with(".msg")) numbered.emplace_back(std::stoi(name), name);
    std::sort(numbered.begin(), numbered.end());
    for (const auto& [number, name] : numbered) messages.push_back(ReadStoredMessage(area / name));
    return messages;
}

// crashmail as the node aka, which checks that a packet is addressed to
// it; sender, when given, is a node of its configuration that the
// announcement area takes echomail from; more are further lines of its
// configuration (other akas, routes).
inline void WriteCrashmailSettings(const std::filesystem::path& root, const std::filesystem::path& inbound,
                                   const std::string& aka = "1:234/67.0", const std::string& sender = "",
                                   const std::string& more = "") {
    for (const char* d : {"out", "tmp", "ann", "net", "bad"}) std::filesystem::create_directories(root / "cm" / d);
    std::string cm = (root / "cm").string();
    WriteFile(root / "cm/crashmail.prefs",
              "SYSOP \"Test\"\nLOGFILE \"" + cm + "/log\"\nLOGLEVEL 3\nDUPEFILE \"" + cm +
                  "/dupes\" 200\nDUPEMODE IGNORE\nDEFAULTZONE 1\nINBOUND \"" + inbound.string() + "\"\nOUTBOUND \"" +
                  cm + "/out\"\nTEMPDIR \"" + cm + "/tmp\"\nCREATEPKTDIR \"" + cm + "/tmp\"\nPACKETDIR \"" + cm +
                  "/out\"\nSTATSFILE \"" + cm + "/stats\"\nCHECKPKTDEST\nAKA " + aka + "\n" + more +
                  "DOMAIN \"FidoNet\"\n" + (sender.empty() ? "" : "NODE " + sender + " \"\" \"\"\n") +
                  "NETMAIL \"NETMAIL\" " + aka + " MSG \"" + cm +
                  "/net\"\n"
                  "AREA \"BAD\" " +
                  aka + " MSG \"" + cm +
                  "/bad\"\n"
                  "AREA \"ANNOUNCE\" " +
                  aka + " MSG \"" + cm + "/ann\"\n" + (sender.empty() ? "" : "EXPORT " + sender + "\n"));
}

inline unsigned WordAt(const std::string& bytes, std::size_t offset) {
    return static_cast<unsigned char>(bytes.at(offset)) | static_cast<unsigned char>(bytes.at(offset + 1)) << 8;
}

}  // namespace testing_support
