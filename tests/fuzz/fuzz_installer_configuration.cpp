// Any bytes as "quillox.cfg" for the installer: loaded, saved, loaded again,
// and nothing lost on the way.
#include "installer/questionnaire.h"
#include "platform/scripted_console.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz_support::ScratchDirectory();
    fuzz_support::WriteBytes("quillox.cfg", data, size);
    using installer::InstallerConfig;
    installer::SetConfigDefaults();
    installer::LoadConfiguration();
    installer::InstallerConfig_t loaded = InstallerConfig;
    platform::ScriptedConsole console;
    console.Type("y");
    installer::SaveConfiguration();
    installer::SetConfigDefaults();
    installer::LoadConfiguration();
    const installer::InstallerConfig_t& again = InstallerConfig;
    for (auto field : {&installer::InstallerConfig_t::InboundDir, &installer::InstallerConfig_t::TicDir,
                       &installer::InstallerConfig_t::BoardName, &installer::InstallerConfig_t::OriginAddress,
                       &installer::InstallerConfig_t::DestAddress, &installer::InstallerConfig_t::EchoArea,
                       &installer::InstallerConfig_t::FromName, &installer::InstallerConfig_t::OriginLine,
                       &installer::InstallerConfig_t::Comment1, &installer::InstallerConfig_t::Comment2,
                       &installer::InstallerConfig_t::ResetDateLine})
        if (!(again.*field == loaded.*field)) std::abort();
    // Every line after the eleventh comes back, in order.
    if (again.AreaLines != loaded.AreaLines) std::abort();
    return 0;
}
