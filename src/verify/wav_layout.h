#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

// Where the samples of a WAV or RF64 file lie and how they are laid out, as FFmpeg's WAV reader takes them.
struct WavLayout {
    unsigned channels = 0;
    unsigned sampleRate = 0;
    unsigned bytesPerSample = 0; // 2, 3 or 4: integer PCM
    unsigned blockAlign = 0;
    uint64_t dataOffset = 0;
    // What the header says the data chunk holds; nothing when that is a placeholder, so the data runs to the file's
    // end.
    std::optional<uint64_t> dataBytes;

    unsigned FrameBytes() const { return channels * bytesPerSample; }
    // The end of the samples in a file of `fileSize` bytes.
    uint64_t DataEnd(uint64_t fileSize) const;
};

enum class WavLayoutRead { NeedMore, NotIntegerPcm, Read };

// Reads the header in the file's first `size` bytes up to the start of its data chunk; NeedMore when that start lies
// beyond them.
WavLayoutRead ReadWavLayout(const unsigned char* bytes, std::size_t size, WavLayout& layout);
