// Times inspection (input::open with its decoders, then close) against FFmpeg's bare probing of the same file.
//   inspect_bench ROUNDS FILE...
#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

#include <windows.h>

#include "framework/text.h"
#include "media/input.h"

namespace {

double Now() {
    static LARGE_INTEGER frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return static_cast<double>(t.QuadPart) / static_cast<double>(frequency.QuadPart);
}

// What any FFmpeg program does before it knows what a file holds.
bool BareProbe(const std::string& path) {
    AVFormatContext* context = nullptr;
    AVDictionary* options = nullptr;
    av_dict_set(&options, "scan_all_pmts", "1", AV_DICT_DONT_OVERWRITE);
    const int opened = avformat_open_input(&context, path.c_str(), nullptr, &options);
    av_dict_free(&options);
    if (opened != 0)
        return false;
    const bool found = avformat_find_stream_info(context, nullptr) >= 0;
    avformat_close_input(&context);
    return found;
}

bool Inspect(const std::wstring& path) {
    input in;
    return in.open(path);
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 3) {
        std::fputs("usage: inspect_bench ROUNDS FILE...\n", stderr);
        return 2;
    }
    // Printing the format dump and decoder complaints would time the console, not the inspection.
    av_log_set_level(AV_LOG_QUIET);
    const int rounds = std::max(1, _wtoi(argv[1]));
    std::printf("%-40s %12s %12s %7s\n", "file", "bare ms", "inspect ms", "ratio");
    for (int i = 2; i < argc; ++i) {
        const std::wstring path = argv[i];
        const std::string narrow = ToUtf8(path);
        std::vector<double> bare, inspect;
        for (int round = 0; round < rounds; ++round) {
            // Alternating keeps both sides equally warm in the file cache.
            double start = Now();
            if (!BareProbe(narrow))
                return 1;
            bare.push_back(Now() - start);
            start = Now();
            if (!Inspect(path))
                return 1;
            inspect.push_back(Now() - start);
        }
        const double b = Median(bare) * 1000, s = Median(inspect) * 1000;
        std::printf("%-40s %12.3f %12.3f %7.2f\n", ToUtf8(path.substr(path.find_last_of(L"\\/") + 1)).c_str(), b, s,
                    s / b);
    }
    return 0;
}
