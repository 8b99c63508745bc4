// A small node in a temporary directory, with the poster run against it at a
// fixed moment (libfaketime) and the drive C: mapped onto the node.
#pragma once

#include "tests/support/test_support.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace testing_support {

struct PosterSetup {
    std::string inboundDir = "C:\\FD\\IN\\";
    std::string ticDir = "C:\\FD\\TIC\\";
    std::string boardName = "Test BBS";
    std::string originAddress = "1:123/45";
    std::string destAddress = "1:234/67";
    std::string echoArea = "announce";
    std::string fromName = "Joe Sysop";
    std::string originLine = "Test BBS Origin";
    std::string comment1;
    std::string comment2;
    std::string resetDate;
};

class PosterNode {
public:
    PosterNode() {
        std::filesystem::create_directories(dir_ / "fd/in");
        std::filesystem::create_directories(dir_ / "fd/tic");
    }

    std::filesystem::path root() const { return dir_.path(); }
    std::filesystem::path inbound() const { return dir_ / "fd/in"; }
    std::filesystem::path tic() const { return dir_ / "fd/tic"; }

    void WriteConfig(const PosterSetup& s, const std::string& name = "quillox.cfg") {
        std::string text;
        for (const std::string* line :
             {&s.inboundDir, &s.ticDir, &s.boardName, &s.originAddress, &s.destAddress, &s.echoArea, &s.fromName,
              &s.originLine, &s.comment1, &s.comment2, &s.resetDate})
            text += *line + "\r\n";
        WriteFile(dir_ / name, text);
    }

    // A five-line ticket; arrival orders the directory search.
    void AddTicket(const std::string& name, const std::string& area, const std::string& fileName,
                   const std::string& description, int arrival, const std::string& origin = "1:123/45") {
        WriteFile(tic() / name, "Area " + area + "\r\nOrigin " + origin + "\r\nFrom 1:123/45\r\nFile " + fileName +
                                    "\r\nDesc " + description + "\r\n");
        SetArrival(tic() / name, arrival);
    }

    RunResult Run(const std::string& args = "", const std::string& moment = "1991-01-05 14:37:09",
                  const std::string& locale = "C") const {
        return RunIn(dir_.path(), Environment(moment, locale) + QUILLOX_BIN + " " + args);
    }

    // The same run with shell commands (limits, traps) before the poster.
    RunResult RunAfter(const std::string& shellCommands) const {
        return RunIn(dir_.path(), Environment("1991-01-05 14:37:09", "C") + "sh -c " +
                                      ShellQuote(shellCommands + " exec " + QUILLOX_BIN));
    }

    // A shell script in the node with the same environment, for several
    // runs at once (QUILLOX_BIN by its full path).
    RunResult RunScript(const std::string& script) const {
        return RunIn(dir_.path(), Environment("1991-01-05 14:37:09", "C") + "sh -c " + ShellQuote(script));
    }

    // The poster started through a wrapper command (setpriv, timeout) with
    // the same environment, from a directory of the caller's choice.
    RunResult RunThrough(const std::string& wrapper, const std::string& args = "",
                         const std::filesystem::path& from = {}) const {
        return RunIn(from.empty() ? dir_.path() : from,
                     Environment("1991-01-05 14:37:09", "C") + wrapper + " " + QUILLOX_BIN + " " + args);
    }

    std::vector<std::string> Packets() const {
        std::vector<std::string> packets;
        for (const std::string& name : ListDirectory(inbound()))
            if (name.ends_with(".pkt")) packets.push_back(name);
        return packets;
    }

    // Every announcement of all packets in the inbound.
    std::string AllPackets() const {
        std::string all;
        for (const std::string& packet : Packets()) all += ReadFile(inbound() / packet);
        return all;
    }

private:
    // A fixed clock (file stamps left real, for the arrival order), C: on
    // the node, and the node as the user's home (the state directory of
    // the serials is under it, never under the tester's own home).
    std::string Environment(const std::string& moment, const std::string& locale) const {
        if (!HaveFixedClock()) ADD_FAILURE() << ToolMissing("libfaketime", "faketime");
        return "env -u XDG_STATE_HOME HOME=" + ShellQuote(dir_.str()) + " TZ=UTC LC_ALL=" + locale +
               " NO_FAKE_STAT=1 DOSDRIVE_C=" + ShellQuote(dir_.str()) + " " + FixedClock(moment);
    }

    TempDir dir_;
};

}  // namespace testing_support
