// What the installer says on standard output once it has given the terminal
// back: where quillox.cfg was saved, and the command lines that run the
// poster on it from binkd and from cron.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace installer {

// The lines (UTF-8) for the configuration saved in this run; none when
// nothing was saved.
std::vector<std::string> ClosingWords();

// The lines for a configuration at configPath and the poster at poster,
// both host paths.
std::vector<std::string> ClosingWordsFor(std::string_view configPath, std::string_view poster);

// A host path as one word of a shell's command line: as it is when nothing
// in it means anything to the shell, else in single quotes.
std::string ShellWord(std::string_view path);

}  // namespace installer
