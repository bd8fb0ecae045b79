/*
 * Reads and patches the fixed RF64 header that the launcher writes. Rf64HeaderChannels checks each
 * tag and size at its fixed offset before trusting the channel count. ReadChannelMask and
 * WriteChannelMask then work at offset 76, which is 20 bytes into the extensible format body.
 */
#include "job/rf64_header.h"

#include <cstring>

namespace {

// Byte by byte: the header buffer carries no alignment promise.
uint16_t ReadLe16(const unsigned char* at) {
    // The bytes promote to int before the shift, so the high byte is not lost.
    return static_cast<uint16_t>(at[0] | at[1] << 8);
}

uint32_t ReadLe32(const unsigned char* at) {
    return static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 | static_cast<uint32_t>(at[2]) << 16 |
           static_cast<uint32_t>(at[3]) << 24;
}

bool HasTag(const unsigned char* at, const char* tag) {
    return std::memcmp(at, tag, 4) == 0;
}

// Together with the 12 bytes before "ds64" and its 8-byte chunk head, this puts "fmt " at 48.
constexpr uint32_t kDs64BodyBytes = 28;
constexpr uint32_t kExtensibleFormatBytes = 40;
constexpr uint16_t kWaveFormatExtensible = 0xFFFE;

} // namespace

std::optional<unsigned> Rf64HeaderChannels(const unsigned char* header, std::size_t size) {
    if (header == nullptr || size < kRf64HeaderBytes)
        return std::nullopt;
    if (!HasTag(header, "RF64") && !HasTag(header, "RIFF"))
        return std::nullopt;
    if (!HasTag(header + 8, "WAVE") || !HasTag(header + 12, "ds64") || ReadLe32(header + 16) != kDs64BodyBytes)
        return std::nullopt;
    if (!HasTag(header + 48, "fmt ") || ReadLe32(header + 52) < kExtensibleFormatBytes)
        return std::nullopt;
    if (ReadLe16(header + 56) != kWaveFormatExtensible)
        return std::nullopt;
    // The channel count directly follows the 2-byte format tag.
    const unsigned channels = ReadLe16(header + 58);
    if (channels == 0)
        return std::nullopt;
    return channels;
}

unsigned SpeakerCount(uint32_t mask) {
    unsigned count = 0;
    // Each step clears the lowest set bit. 0x3F (5.1) loops six times.
    for (; mask != 0; mask &= mask - 1)
        ++count;
    return count;
}

std::optional<uint32_t> ChannelMaskToWrite(InputKind kind, uint32_t inputMask, unsigned headerChannels) {
    const bool atmos = kind == InputKind::TrueHdAtmos || kind == InputKind::Eac3Atmos;
    const uint32_t mask = atmos ? kAtmosChannelMask : inputMask;
    // A 5.1 input mask of 0x3F with a 6-channel header returns 0x3F. The same mask with a
    // 2-channel header returns nothing.
    if (SpeakerCount(mask) != headerChannels)
        return std::nullopt;
    return mask;
}

uint32_t ReadChannelMask(const unsigned char* header) {
    // The caller must supply at least kChannelMaskOffset plus 4 bytes; no size is checked here.
    return ReadLe32(header + kChannelMaskOffset);
}

void WriteChannelMask(unsigned char* header, uint32_t mask) {
    for (std::size_t i = 0; i < 4; ++i)
        header[kChannelMaskOffset + i] = static_cast<unsigned char>(mask >> (8 * i));
}
