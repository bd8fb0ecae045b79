// Times the extraction step of container inputs: each file's first audio stream copied into an elementary file
// beside OUTPUT_BASE, as a job does before the launcher runs, then deleted again.
//   extract_bench ROUNDS OUTPUT_BASE INPUT...
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cwchar>
#include <vector>

extern "C" {
#include <libavutil/log.h>
}

#include "framework/text.h"
#include "job/output_names.h"
#include "media/extraction.h"

namespace {

uint64_t FileBytes(const std::wstring& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data))
        return 0;
    return (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

} // namespace

// Exits with 2 on a usage error, 1 when any input failed to extract, and 0 otherwise.
int wmain(int argc, wchar_t** argv) {
    if (argc < 4) {
        std::fwprintf(stderr, L"usage: extract_bench ROUNDS OUTPUT_BASE INPUT...\n");
        return 2;
    }
    av_log_set_level(AV_LOG_QUIET);
    // _wtoi gives 0 for text that is not a number, so a bad ROUNDS still runs one round.
    const int rounds = std::max(1, _wtoi(argv[1]));
    const std::wstring base = argv[2];
    LARGE_INTEGER frequency{};
    QueryPerformanceFrequency(&frequency);
    // Nothing ever sets this flag, so each extraction runs to its end.
    const std::atomic<bool> stop{false};
    int failures = 0;
    std::printf("%-28s %10s %10s %10s %10s %10s\n", "input", "input MB", "stream MB", "best s", "median s",
                "input MB/s");
    for (int i = 3; i < argc; ++i) {
        const std::wstring input = argv[i];
        std::vector<double> times;
        uint64_t written = 0;
        // A failed round breaks out, so an input counts at most once in failures and keeps only
        // the times of the rounds before it.
        for (int round = 0; round < rounds; ++round) {
            LARGE_INTEGER start{}, end{};
            QueryPerformanceCounter(&start);
            {
                // The braces end the Extraction before the end counter is read, so whatever its
                // destruction does falls inside the round's time.
                const Extraction extraction = ExtractFirstAudioStream(input, base + kExtractedSuffix, stop, {});
                if (extraction.outcome != ExtractionOutcome::Extracted) {
                    ++failures;
                    break;
                }
                written = FileBytes(extraction.file.Path());
            }
            QueryPerformanceCounter(&end);
            times.push_back(static_cast<double>(end.QuadPart - start.QuadPart) / frequency.QuadPart);
        }
        // Empty only when the first round failed.
        if (times.empty()) {
            std::printf("%s: extraction failed\n", ToUtf8(input).c_str());
            continue;
        }
        std::sort(times.begin(), times.end());
        const double megabytes = static_cast<double>(FileBytes(input)) / 1e6;
        // The upper middle for an even count: four times give index 2, the third smallest, with no
        // averaging.
        const double median = times[times.size() / 2];
        // find_last_of returns npos when there is no separator, and npos + 1 wraps to 0, so a bare
        // name is kept whole.
        const std::string name = ToUtf8(input.substr(input.find_last_of(L"\\/") + 1));
        std::printf("%-28s %10.1f %10.1f %10.3f %10.3f %10.1f\n", name.c_str(), megabytes,
                    static_cast<double>(written) / 1e6, times.front(), median, megabytes / median);
    }
    return failures ? 1 : 0;
}
