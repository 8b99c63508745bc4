// Validated entry: every value typed into the one-line field under a
// question, accepted only when it passes the check of its kind.
#pragma once

#include "installer/prompt_panel.h"
#include "platform/text/text.h"

#include <string_view>

namespace installer {

using Entry = platform::Text<255>;

bool FileExists(std::string_view name);
bool DirectoryExists(std::string_view directory);
bool IsValidNodeAddress(std::string_view text);

Entry EnterExistingDirectory();
Entry EnterDirectoryWithCreate();
Entry EnterText(const EntryOptions& options);
Entry EnterNodeAddress();

// ShowMessagePanel with the field's text as it stands, not in capitals:
// the panels that show a directory name.
void ShowMessagePanelAsTyped();

}  // namespace installer
