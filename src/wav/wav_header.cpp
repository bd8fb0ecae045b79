#include "wav/wav_header.h"

#include <cstring>

#include "wav/little_endian.h"

namespace {

constexpr uint64_t kFormatBytes = 16;
constexpr uint64_t kExtensibleBytes = 40;
// The part of WAVEFORMATEXTENSIBLE up to and with its channel mask.
constexpr uint64_t kMaskEnd = 24;
// KSDATAFORMAT_SUBTYPE_PCM and its family after their first four bytes, the format tag.
constexpr unsigned char kSubtypeTail[12] = {0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

// Reads as much of a "fmt " body as `available` bytes of it hold; false when the chunk is too short to be one.
bool ReadFormat(const unsigned char* body, uint64_t available, WavFormat& format) {
    if (format.chunk.bytes < kFormatBytes)
        return false;
    if (available < kFormatBytes)
        return true;
    format.tag = ReadLe16(body);
    format.channels = ReadLe16(body + 2);
    format.sampleRate = ReadLe32(body + 4);
    format.blockAlign = ReadLe16(body + 12);
    format.bitsPerSample = ReadLe16(body + 14);
    if (format.chunk.bytes < kExtensibleBytes || available < kMaskEnd)
        return true;
    format.extensible = true;
    format.extensionBytes = ReadLe16(body + 16);
    format.validBits = ReadLe16(body + 18);
    format.channelMask = ReadLe32(body + 20);
    if (available >= kExtensibleBytes && std::memcmp(body + 28, kSubtypeTail, sizeof kSubtypeTail) == 0)
        format.subFormatTag = ReadLe32(body + 24);
    return true;
}

} // namespace

std::optional<uint64_t> WavHeader::DataBytes() const {
    if (rf64)
        return ds64DataBytes;
    if (!data || data->bytes == 0 || data->bytes == 0xFFFFFFFF)
        return std::nullopt;
    return data->bytes;
}

WavHeaderRead ReadWavHeader(const unsigned char* bytes, std::size_t size, WavHeader& header) {
    header = {};
    if (size < 12)
        return WavHeaderRead::NeedMore;
    header.rf64 = HasTag(bytes, "RF64");
    if ((!header.rf64 && !HasTag(bytes, "RIFF")) || !HasTag(bytes + 8, "WAVE"))
        return WavHeaderRead::NotWav;
    for (uint64_t at = 12;;) {
        if (size < at + 8)
            return WavHeaderRead::NeedMore;
        const WavChunk chunk{at + 8, ReadLe32(bytes + at + 4)};
        const bool first = at == 12;
        const unsigned char* body = bytes + chunk.at;
        const uint64_t available = size - chunk.at;
        if (first && HasTag(bytes + at, "ds64")) {
            header.ds64 = chunk;
            // RF64's ds64 starts with the form's and the data chunk's 64-bit sizes.
            if (header.rf64) {
                if (chunk.bytes < 24)
                    return WavHeaderRead::NotWav;
                if (available < 16)
                    return WavHeaderRead::NeedMore;
                header.ds64DataBytes = ReadLe64(body + 8);
            }
        } else if (first && header.rf64) {
            return WavHeaderRead::NotWav;
        } else if (HasTag(bytes + at, "data")) {
            // The samples' format comes before them.
            if (!header.format)
                return WavHeaderRead::NotWav;
            header.data = chunk;
            return WavHeaderRead::Read;
        } else if (HasTag(bytes + at, "fmt ") && !header.format) {
            header.format.emplace().chunk = chunk;
            if (!ReadFormat(body, available, *header.format))
                return WavHeaderRead::NotWav;
        }
        at = chunk.at + chunk.bytes + (chunk.bytes & 1);
    }
}
