// A node for the configuration's settings: a file area of long
// descriptions (more than 4 kilobytes of text, for Split) from a link, a
// ticket from a node that is no link, a ticket whose lines are out of the
// positional order, and two links files. A run of it is summed up as what
// a user can tell apart: exit code, screen, standard error, packets, log
// (process numbers left out) and the names of every file in the node.
#pragma once

#include "tests/e2e/poster_node.h"

#include <algorithm>
#include <map>

namespace testing_support {

class SettingsNode {
public:
    SettingsNode() {
        node_.WriteConfig({});
        for (int i = 0; i < 20; ++i) {
            std::string name = "F" + std::to_string(100 + i);
            WriteFile(node_.tic() / (name + ".TIC"), "Area FILES\r\nOrigin 1:1/1\r\nFrom 1:1/1\r\nFile " + name +
                                                         ".ZIP\r\nDesc " + std::string(200, 'd') + "\r\nPw secret\r\n");
            WriteFile(node_.tic() / (name + ".ZIP"), name);
            SetArrival(node_.tic() / (name + ".TIC"), i);
        }
        // Read by position, its first line is no Area line.
        WriteFile(node_.tic() / "OUT.TIC",
                  "Origin 1:1/1\r\nArea UTILS\r\nFrom 1:1/1\r\nFile OUT.ZIP\r\nDesc Out of order\r\nPw secret\r\n");
        WriteFile(node_.tic() / "OUT.ZIP", "o");
        SetArrival(node_.tic() / "OUT.TIC", 30);
        WriteFile(node_.tic() / "EVIL.TIC",
                  "Area FILES\r\nOrigin 1:666/1\r\nFrom 1:666/1\r\nFile EVIL.ZIP\r\nDesc Evil\r\nPw evil\r\n");
        WriteFile(node_.tic() / "EVIL.ZIP", "e");
        SetArrival(node_.tic() / "EVIL.TIC", 31);
        WriteFile(node_.root() / "links", "1:1/1 secret\n");
        WriteFile(node_.root() / "all", "1:1/1 secret\n1:666/1 evil\n");
        for (const char* links : {"links", "all"})
            std::filesystem::permissions(node_.root() / links, std::filesystem::perms(0644));
        std::filesystem::create_directories(node_.root() / "done");
        std::filesystem::create_directories(node_.root() / "moved");
    }

    PosterNode& node() { return node_; }
    std::filesystem::path root() const { return node_.root(); }

    // The configuration's eleven lines and these after them (each ended by
    // CR LF here).
    void WriteSettings(const std::string& lines, const std::filesystem::path& name = "quillox.cfg") {
        std::string text = ReadFile(root() / "quillox.cfg");
        text = text.substr(0, NthLineEnd(text, 11));
        WriteFile(root() / name, text + lines);
        // Trusted whatever the umask: the settings that carry trust count.
        std::filesystem::permissions(root() / name, std::filesystem::perms(0644));
        std::filesystem::permissions((root() / name).parent_path(), std::filesystem::perms(0755));
    }

    struct Seen {
        int exitCode = -1;
        std::string out, err;
        std::map<std::string, std::string> packets, logs;
        std::vector<std::string> files;

        bool operator==(const Seen&) const = default;
    };

    Seen Run(const std::string& args) {
        RunResult run = node_.Run(args + " 2>err.txt");
        Seen seen{run.exitCode, run.output, ReadFile(root() / "err.txt"), {}, {}, {}};
        std::filesystem::remove(root() / "err.txt");
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root())) {
            std::string name = std::filesystem::relative(entry.path(), root()).string();
            seen.files.push_back(name);
            if (name.ends_with(".pkt")) seen.packets[name] = ReadFile(entry.path());
            if (name.ends_with(".log")) seen.logs[name] = WithoutProcessNumbers(ReadFile(entry.path()));
        }
        std::sort(seen.files.begin(), seen.files.end());
        return seen;
    }

private:
    // A log's lines with "[]" for the process number: "- ... [4711] text".
    static std::string WithoutProcessNumbers(std::string log) {
        for (std::size_t at = 0; (at = log.find(" [", at)) != std::string::npos; at += 3) {
            std::size_t end = log.find("] ", at);
            if (end == std::string::npos) break;
            std::string_view digits(log.data() + at + 2, end - at - 2);
            if (!digits.empty() && digits.find_first_not_of("0123456789") == std::string_view::npos)
                log.erase(at + 2, digits.size());
        }
        return log;
    }

    static std::size_t NthLineEnd(const std::string& text, int n) {
        std::size_t at = 0;
        for (int i = 0; i < n; ++i) at = text.find("\r\n", at) + 2;
        return at;
    }

    PosterNode node_;
};

inline void PrintTo(const SettingsNode::Seen& seen, std::ostream* out) {
    *out << "exit " << seen.exitCode << "\n--- out\n" << seen.out << "--- err\n" << seen.err << "--- files\n";
    for (const std::string& name : seen.files) *out << name << "\n";
    for (const auto& [name, text] : seen.logs) *out << "--- " << name << "\n" << text;
    for (const auto& [name, bytes] : seen.packets) *out << "--- " << name << ": " << bytes.size() << " bytes\n";
}

}  // namespace testing_support
