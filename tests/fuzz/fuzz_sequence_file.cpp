// Any bytes as a stored sequence (or state) file, read as a run reads it
// under its lock, then the serials a run would take after what it holds:
// always in the run's lane, above what the file held or restarted below
// the top, never 0, never past FFFFFFFF; and what a run writes reads back.
#include "platform/dos/lock_files.h"
#include "platform/text/number_text.h"
#include "poster/serials.h"
#include "tests/fuzz/fuzz_support.h"

#include <algorithm>
#include <fuzzer/FuzzedDataProvider.h>
#include <optional>
#include <vector>

namespace {

void CheckSerials(std::optional<std::uint32_t> above, std::uint64_t clock, std::uint32_t lane, std::size_t count) {
    poster::SerialRun run = poster::TakeSerials(above, clock, lane, count);
    const std::uint64_t span = std::uint64_t{poster::SerialLanes} * (count - 1);
    if (run.first == 0 || run.first % poster::SerialLanes != lane) std::abort();
    if (std::uint64_t{run.first} + span != run.last || std::uint64_t{run.first} + span > 0xFFFFFFFFu) std::abort();
    std::uint64_t floor = std::max<std::uint64_t>({clock, above ? std::uint64_t{*above} + 1 : 0, 1});
    if (!run.restarted) {
        // The lowest serial of the lane at or above the floor.
        if (run.first < floor || run.first - floor >= poster::SerialLanes) std::abort();
    } else if (floor + span <= 0xFFFFFFFFu - poster::SerialLanes) {
        std::abort();  // restarted with room left below the top
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz_support::ScratchDirectory();
    FuzzedDataProvider input(data, size);
    // The run's parameters come from the input's end, the file is the rest.
    std::uint32_t lane = input.ConsumeIntegral<std::uint8_t>() % poster::SerialLanes;
    std::uint32_t clock = input.ConsumeIntegral<std::uint32_t>();
    std::size_t count = input.ConsumeIntegralInRange<std::size_t>(1, 2000);
    std::vector<std::uint8_t> file = input.ConsumeRemainingBytes<std::uint8_t>();
    fuzz_support::WriteBytes("serials.seq", file.data(), file.size());

    platform::SequenceFile sequence;
    if (sequence.OpenLocked("serials.seq") != platform::DosOk) std::abort();
    std::uint32_t stored = 0;
    bool damaged = false;
    bool known = sequence.Read(stored, damaged);
    // The reader sees what the pure parse of the file's first bytes sees.
    std::uint32_t parsed = 0;
    std::string_view text(reinterpret_cast<const char*>(file.data()), std::min<std::size_t>(file.size(), 64));
    platform::StoredSerial expected = platform::SerialFromFileText(text, parsed);
    if (known != (expected == platform::StoredSerial::Known) ||
        damaged != (expected == platform::StoredSerial::Damaged) || (known && stored != parsed))
        std::abort();
    if (known && (file.size() < 8 || text.find_first_not_of("\r\n", 8) != std::string_view::npos)) std::abort();

    std::optional<std::uint32_t> above;
    if (known) above = stored;
    CheckSerials(above, clock, lane, count);
    poster::SerialRun run = poster::TakeSerials(above, clock, lane, count);

    // What a run stores reads back as that serial.
    if (sequence.Write(run.last) != platform::DosOk) std::abort();
    std::uint32_t again = 0;
    if (!sequence.Read(again, damaged) || damaged || again != run.last) std::abort();
    sequence.Close();
    return 0;
}
