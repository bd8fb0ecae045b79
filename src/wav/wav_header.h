#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

// Where a chunk's body starts in the file and how many bytes its header gives it.
struct WavChunk {
    uint64_t at = 0;
    uint64_t bytes = 0;
};

constexpr unsigned kWaveFormatPcm = 1;
constexpr unsigned kWaveFormatExtensible = 0xFFFE;

// The fields of a "fmt " chunk; WAVEFORMATEXTENSIBLE's where the chunk is long enough to hold them.
struct WavFormat {
    WavChunk chunk;
    unsigned tag = 0; // kWaveFormatPcm, kWaveFormatExtensible, ...
    unsigned channels = 0;
    unsigned sampleRate = 0;
    unsigned blockAlign = 0;
    unsigned bitsPerSample = 0;
    bool extensible = false; // the chunk holds WAVEFORMATEXTENSIBLE's 40 bytes and the three fields below were read
    unsigned extensionBytes = 0;
    unsigned validBits = 0;
    uint32_t channelMask = 0;
    // The subformat as a format tag, when its GUID is one of the KSDATAFORMAT_SUBTYPE family (the tag, then a fixed
    // tail); nothing for any other GUID.
    std::optional<uint32_t> subFormatTag;
};

// A WAV or RF64 file's header, from its form to the start of its samples.
struct WavHeader {
    bool rf64 = false;
    std::optional<WavChunk> ds64;          // the first chunk, when it is one, in either form
    std::optional<uint64_t> ds64DataBytes; // RF64: the data chunk's size as ds64 gives it
    std::optional<WavFormat> format;       // the first "fmt " chunk
    std::optional<WavChunk> data;          // its bytes as its own header gives them

    // What the header says the data chunk holds; nothing when that is a placeholder, so the data runs to the file's
    // end.
    std::optional<uint64_t> DataBytes() const;
};

enum class WavHeaderRead { NeedMore, NotWav, Read };

// Reads the chunks in the file's first `size` bytes up to the start of the data chunk. NeedMore when that start lies
// beyond them; the fields those bytes held are filled in all the same, so a fixed-size header can be read without its
// data chunk.
WavHeaderRead ReadWavHeader(const unsigned char* bytes, std::size_t size, WavHeader& header);
