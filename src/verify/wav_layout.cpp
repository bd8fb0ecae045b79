#include "verify/wav_layout.h"

#include <algorithm>
#include <cstring>

namespace {

uint32_t Le16(const unsigned char* at) {
    return static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8;
}
uint32_t Le32(const unsigned char* at) {
    return Le16(at) | Le16(at + 2) << 16;
}
uint64_t Le64(const unsigned char* at) {
    return static_cast<uint64_t>(Le32(at)) | static_cast<uint64_t>(Le32(at + 4)) << 32;
}

bool Tag(const unsigned char* at, const char* tag) {
    return std::memcmp(at, tag, 4) == 0;
}

constexpr uint32_t kFormatPcm = 1;
constexpr uint32_t kFormatExtensible = 0xFFFE;
// KSDATAFORMAT_SUBTYPE_PCM after its first four bytes, the format tag.
constexpr unsigned char kSubtypeBase[12] = {0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

// FFmpeg's reading of a "fmt " body: an extensible header's valid bits, when given, choose the sample size.
bool ReadFormat(const unsigned char* body, uint64_t size, WavLayout& layout) {
    if (size < 16)
        return false;
    uint32_t format = Le16(body);
    unsigned bits = Le16(body + 14);
    if (format == kFormatExtensible) {
        if (size < 40 || Le16(body + 16) < 22)
            return false;
        if (const unsigned valid = Le16(body + 18))
            bits = valid;
        if (std::memcmp(body + 28, kSubtypeBase, sizeof kSubtypeBase) != 0)
            return false;
        format = Le32(body + 24);
    }
    if (format != kFormatPcm || (bits != 16 && bits != 24 && bits != 32))
        return false;
    layout.channels = Le16(body + 2);
    layout.sampleRate = Le32(body + 4);
    layout.blockAlign = Le16(body + 12);
    layout.bytesPerSample = bits / 8;
    return layout.channels > 0 && layout.sampleRate > 0;
}

} // namespace

uint64_t WavLayout::DataEnd(uint64_t fileSize) const {
    const uint64_t claimed = dataBytes && *dataBytes <= UINT64_MAX - dataOffset ? dataOffset + *dataBytes : UINT64_MAX;
    return std::max(dataOffset, std::min(claimed, fileSize));
}

WavHeaderRead ReadWavLayout(const unsigned char* bytes, std::size_t size, WavLayout& layout) {
    layout = {};
    if (size < 12)
        return WavHeaderRead::NeedMore;
    const bool rf64 = Tag(bytes, "RF64");
    if ((!rf64 && !Tag(bytes, "RIFF")) || !Tag(bytes + 8, "WAVE"))
        return WavHeaderRead::NotIntegerPcm;
    uint64_t at = 12;
    std::optional<uint64_t> ds64Data;
    if (rf64) {
        if (size < at + 36)
            return WavHeaderRead::NeedMore;
        const uint64_t chunk = Le32(bytes + at + 4);
        if (!Tag(bytes + at, "ds64") || chunk < 24)
            return WavHeaderRead::NotIntegerPcm;
        ds64Data = Le64(bytes + at + 16);
        at += 8 + chunk;
    }
    bool format = false;
    for (;;) {
        if (size < at + 8)
            return WavHeaderRead::NeedMore;
        const uint64_t chunk = Le32(bytes + at + 4);
        const uint64_t body = at + 8;
        if (Tag(bytes + at, "data")) {
            if (!format)
                return WavHeaderRead::NotIntegerPcm;
            layout.dataOffset = body;
            if (rf64)
                layout.dataBytes = ds64Data;
            else if (chunk > 0 && chunk != 0xFFFFFFFF)
                layout.dataBytes = chunk;
            return WavHeaderRead::Read;
        }
        if (Tag(bytes + at, "fmt ") && !format) {
            if (size < body + chunk)
                return WavHeaderRead::NeedMore;
            if (!ReadFormat(bytes + body, chunk, layout))
                return WavHeaderRead::NotIntegerPcm;
            format = true;
        }
        at = body + chunk + (chunk & 1);
    }
}
