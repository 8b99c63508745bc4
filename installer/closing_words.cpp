#include "installer/closing_words.h"

#include "installer/questionnaire.h"
#include "platform/dos/dos_names.h"
#include "platform/program/installed_form.h"

#include <filesystem>

namespace installer {

namespace {

bool IsPlainShellCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::string_view("_./:@%+,=-").find(c) != std::string_view::npos;
}

// binkd reads its exec command inside double quotes, where a backslash
// escapes the next character.
std::string BinkdQuoted(std::string_view command) {
    std::string quoted = "\"";
    for (char c : command) {
        if (c == '"' || c == '\\') quoted += '\\';
        quoted += c;
    }
    return quoted + "\"";
}

// cron turns an unescaped "%" of a command into a line end.
std::string CronCommand(std::string_view command) {
    std::string escaped;
    for (char c : command) {
        if (c == '%') escaped += '\\';
        escaped += c;
    }
    return escaped;
}

// The host path of a DOS name, from the root (as it is when the current
// directory cannot be told).
std::string AbsoluteHostPath(std::string_view dosName) {
    std::filesystem::path path = platform::ResolvePath(dosName);
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(path, error);
    return (error ? path : absolute.lexically_normal()).string();
}

bool IsExecutableFile(const std::filesystem::path& path) {
    std::error_code error;
    std::filesystem::file_status status = std::filesystem::status(path, error);
    using std::filesystem::perms;
    return !error && std::filesystem::is_regular_file(status) &&
           (status.permissions() & (perms::owner_exec | perms::group_exec | perms::others_exec)) != perms::none;
}

// The poster that goes with the configuration: the quillox.exe beside it,
// where a first-time installation puts it, else the one installed beside
// this program, else whichever the PATH finds.
std::string PosterPath() {
    std::string beside = AbsoluteHostPath(InstallerConfig.InstallDir.str() + "quillox.exe");
    if (IsExecutableFile(beside)) return beside;
    if (platform::RunsFromInstalledPrefix()) return platform::OwnProgramDirectory() + "/quillox";
    return "quillox";
}

}  // namespace

std::string ShellWord(std::string_view path) {
    bool plain = !path.empty();
    for (char c : path) plain = plain && IsPlainShellCharacter(c);
    if (plain) return std::string(path);
    std::string quoted = "'";
    for (char c : path) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

std::vector<std::string> ClosingWordsFor(std::string_view configPath, std::string_view poster) {
    const std::string command = ShellWord(poster) + " " + ShellWord(configPath);
    return {
        "Configuration saved in " + std::string(configPath),
        "Run the poster on it with:",
        "  " + command,
        "from binkd.conf, after each session that brought a ticket:",
        "  exec " + BinkdQuoted(command) + " *.tic",
        "from a crontab, every 15 minutes:",
        "  */15 * * * * " + CronCommand(command),
    };
}

std::vector<std::string> ClosingWords() {
    if (SavedConfigurationName.empty()) return {};
    return ClosingWordsFor(AbsoluteHostPath(SavedConfigurationName), PosterPath());
}

}  // namespace installer
