// Descriptors 0, 1 and 2 as a program expects them.
#pragma once

namespace platform {

// Opens /dev/null on each of the standard descriptors that is closed, so
// that a file the program opens later never becomes its standard output
// (cron and some init systems start programs with them closed).
void OpenClosedStandardDescriptors();

}  // namespace platform
