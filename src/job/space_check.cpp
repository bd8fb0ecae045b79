/*
 * Estimates a job's output size and turns a shortfall of free space into a refusal message with
 * readable sizes.
 */
#include "job/space_check.h"

#include <cmath>
#include <cstdio>

uint64_t EstimateOutputBytes(const JobSettings& settings, const InputTiming& timing) {
    const size_t layoutChannels = settings.layout.names.size();
    uint64_t channels = 0;
    uint64_t files = 0;
    // RF64 writes every layout channel into one file. Mono output writes only the ticked channels,
    // one file each.
    if (settings.rf64Enabled) {
        channels = layoutChannels;
        files = 1;
    } else {
        for (size_t i = 0; i < layoutChannels; ++i)
            channels += settings.IsChannelIncluded(i) ? 1 : 0;
        files = channels;
    }
    // Without a positive duration and rate only the headers are counted. The negated test also
    // catches a NaN duration.
    if (!(timing.durationSeconds > 0) || timing.sampleRate <= 0)
        return files * kWavHeaderAllowance;
    // Rounded up: a frame that is only partly inside the duration is still written whole.
    const auto frames = static_cast<uint64_t>(std::ceil(timing.durationSeconds * timing.sampleRate));
    // One hour at 48 kHz, 6 channels and 32 bits gives 172,800,000 frames × 6 × 4 = 4,147,200,000
    // bytes, plus the headers.
    return frames * channels * static_cast<uint64_t>(settings.bits / 8) + files * kWavHeaderAllowance;
}

std::wstring HumanBytes(uint64_t bytes) {
    if (bytes < 1024)
        return std::to_wstring(bytes) + (bytes == 1 ? L" byte" : L" bytes");
    static const wchar_t* const units[] = {L"KB", L"MB", L"GB", L"TB", L"PB"};
    // 1536 gives "1.5 KB". 1,048,575 bytes is 1023.999 KB, which crosses the threshold and prints
    // "1.0 MB".
    double value = static_cast<double>(bytes) / 1024;
    size_t unit = 0;
    // 1023.96 KB would print as "1024.0 KB"; the next unit reads better.
    while (value >= 1023.95 && unit + 1 < sizeof units / sizeof units[0]) {
        value /= 1024;
        ++unit;
    }
    wchar_t text[32];
    std::swprintf(text, sizeof text / sizeof text[0], L"%.1f %ls", value, units[unit]);
    return text;
}

std::wstring SpaceRefusal(uint64_t needed, uint64_t available, bool atLeast) {
    // Needing exactly the free space still fits.
    if (needed <= available)
        return {};
    const std::wstring amount = atLeast ? L"at least about " + HumanBytes(needed) +
                                              L" (the length of a bare TrueHD stream is only estimated from its size)"
                                        : L"about " + HumanBytes(needed);
    return L"Not enough free space for the output.\nNeeded: " + amount + L"\nFree: " + HumanBytes(available);
}
