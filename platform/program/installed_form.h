// Where the running program stands: a program installed from the package
// (or by "make install") sits in PREFIX/bin beside the poster.
#pragma once

#include <string>

namespace platform {

// The directory of the running program ("/usr/bin"), empty when it cannot
// be told.
std::string OwnProgramDirectory();

// True when the running program is in a "bin" directory that also holds
// the installed poster "quillox": the programs are installed already.
bool RunsFromInstalledPrefix();

}  // namespace platform
