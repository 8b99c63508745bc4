// The installer's copy of the poster's configuration: defaults, loading
// "quillox.cfg", the questions, and saving it.
#pragma once

#include "platform/text/text.h"

#include <string>
#include <vector>

namespace installer {

using platform::Text;

struct InstallerConfigRecord {
    Text<255> InboundDir;
    Text<255> TicDir;
    Text<255> BoardName;
    Text<255> InstallDir;
    Text<255> FromName;
    Text<255> OriginAddress;
    Text<255> DestAddress;
    Text<255> EchoArea;
    Text<255> OriginLine;
    Text<255> Comment1;
    Text<255> Comment2;
    Text<255> ResetDateLine;
    // The lines after the eleventh of a loaded file (area descriptions),
    // written back unchanged and in order, however many and however long.
    std::vector<std::string> AreaLines;
};

extern InstallerConfigRecord InstallerConfig;
// The name that SaveConfiguration wrote quillox.cfg under; empty until it
// has.
extern std::string SavedConfigurationName;

void SetConfigDefaults();
void LoadConfiguration();
void RunQuestionnaire();
void SaveConfiguration();

}  // namespace installer
