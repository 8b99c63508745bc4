// A first-time installation: the install directory asked for (and made on
// request), and the three program files moved into it.
#pragma once

#include <string_view>

namespace installer {

void InstallFiles();
void TransferFile(std::string_view source, std::string_view destination);

}  // namespace installer
