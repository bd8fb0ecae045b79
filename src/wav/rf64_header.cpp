/*
 * Accepts a header only if it has exactly the fixed RF64 layout the launcher writes, and reads,
 * writes and counts the channel mask at its fixed offset. Rf64HeaderChannels should accept a
 * buffer before the mask functions touch it, because they index it at kChannelMaskOffset with no
 * size check.
 */
#include "wav/rf64_header.h"

#include "wav/little_endian.h"
#include "wav/wav_header.h"

namespace {

constexpr uint64_t kDs64At = 20;
constexpr uint64_t kDs64BodyBytes = 28;
constexpr uint64_t kFormatAt = 56;

} // namespace

std::optional<unsigned> Rf64HeaderChannels(const unsigned char* header, std::size_t size) {
    if (header == nullptr || size < kRf64HeaderBytes)
        return std::nullopt;
    // The header alone ends before the data chunk: that the reader asks for more is expected.
    WavHeader wav;
    if (ReadWavHeader(header, size, wav) == WavHeaderRead::NotWav)
        return std::nullopt;
    // The ds64 body at 20 with 28 bytes and the format body at 56 are the offsets the writer's
    // layout fixes; any other chunk order is refused.
    if (!wav.ds64 || wav.ds64->at != kDs64At || wav.ds64->bytes != kDs64BodyBytes)
        return std::nullopt;
    if (!wav.format || wav.format->chunk.at != kFormatAt || !wav.format->extensible)
        return std::nullopt;
    if (wav.format->tag != kWaveFormatExtensible || wav.format->channels == 0)
        return std::nullopt;
    return wav.format->channels;
}

unsigned SpeakerCount(uint32_t mask) {
    unsigned count = 0;
    // Each step clears the lowest set bit, so the loop runs once per speaker: 0b1011 takes three
    // steps.
    for (; mask != 0; mask &= mask - 1)
        ++count;
    return count;
}

uint32_t ReadChannelMask(const unsigned char* header) {
    return ReadLe32(header + kChannelMaskOffset);
}

void WriteChannelMask(unsigned char* header, uint32_t mask) {
    WriteLe32(header + kChannelMaskOffset, mask);
}
