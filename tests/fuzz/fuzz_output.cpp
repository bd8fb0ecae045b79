// Launcher output as the page reads it: progress figures, end markers and the completion decision.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "job/completion.h"
#include "job/progress.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 5)
        return 0;
    RunEnd run;
    run.exitCode = static_cast<uint32_t>(data[0]) | static_cast<uint32_t>(data[1]) << 8 |
                   static_cast<uint32_t>(data[2]) << 16 | static_cast<uint32_t>(data[3]) << 24;
    run.aborted = (data[4] & 1) != 0;
    // Pairs of bytes are UTF-16 units, so localised digits, commas and lone surrogates all come up.
    for (size_t i = 5; i + 1 < size; i += 2)
        run.output.push_back(static_cast<wchar_t>(data[i] | data[i + 1] << 8));

    if (const auto percent = ParseProgress(run.output); percent && (*percent < 1 || *percent > 999))
        std::abort();
    MarkerOf(run.output);
    if (const auto seconds = ParsePosition(run.output); seconds && !(*seconds >= 0))
        std::abort();
    // Whatever the launcher prints and whatever the duration, only the end marker shows 100.
    ProgressGauge gauge(InputTiming{static_cast<double>(data[4] >> 2) / 8, 48000, (data[4] & 2) != 0});
    if (const auto shown = gauge.Take(run.output);
        shown && (*shown < 1 || *shown > 100 || (*shown == 100 && MarkerOf(run.output) != Marker::Hundred)))
        std::abort();

    const CompletionMessage message = DecideCompletion(run);
    switch (message.kind) {
    case CompletionMessage::Kind::None:
        break;
    case CompletionMessage::Kind::Success:
        if (message.caption != L"Success！")
            std::abort();
        break;
    case CompletionMessage::Kind::Error:
        if (message.caption != L"Error！")
            std::abort();
        break;
    }
    return 0;
}
