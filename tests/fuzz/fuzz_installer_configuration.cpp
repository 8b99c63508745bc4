// Any bytes as "quillox.cfg" for the installer: loaded, saved, loaded again,
// and nothing lost on the way.
#include "installer/questionnaire.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/support/scripted_console.h"

// Checks that a save keeps what a load took in: the bytes are loaded, saved and loaded again, then
// both results are compared field by field.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz_support::ScratchDirectory();
    fuzz_support::WriteBytes("quillox.cfg", data, size);
    using installer::InstallerConfig;
    installer::SetConfigDefaults();
    installer::LoadConfiguration();
    // A copy, since the second load writes into the same global that the reference below names.
    installer::InstallerConfigRecord loaded = InstallerConfig;
    testing_support::ScriptedConsole console;
    console.Type("y");
    installer::SaveConfiguration();
    // Back to defaults before the second load, so that a field missing from the saved file can
    // show up as a difference instead of passing on its old value.
    installer::SetConfigDefaults();
    installer::LoadConfiguration();
    const installer::InstallerConfigRecord& again = InstallerConfig;
    for (auto field : {&installer::InstallerConfigRecord::InboundDir, &installer::InstallerConfigRecord::TicDir,
                       &installer::InstallerConfigRecord::BoardName, &installer::InstallerConfigRecord::OriginAddress,
                       &installer::InstallerConfigRecord::DestAddress, &installer::InstallerConfigRecord::EchoArea,
                       &installer::InstallerConfigRecord::FromName, &installer::InstallerConfigRecord::OriginLine,
                       &installer::InstallerConfigRecord::Comment1, &installer::InstallerConfigRecord::Comment2,
                       &installer::InstallerConfigRecord::ResetDateLine})
        if (!(again.*field == loaded.*field)) std::abort();
    // Every line after the eleventh comes back, in order.
    if (again.AreaLines != loaded.AreaLines) std::abort();
    return 0;
}
