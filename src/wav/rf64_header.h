#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

// The launcher's RF64 writer puts "RF64" (or "RIFF") "WAVE" at 0, "ds64" with a 28-byte body at 12, "fmt " at 48
// and a WAVE_FORMAT_EXTENSIBLE body at 56, so the channel mask lands at 76.
constexpr std::size_t kRf64HeaderBytes = 88;
constexpr std::size_t kChannelMaskOffset = 76;

// The channel count of the format header, when `header` (the file's first `size` bytes) has exactly that layout.
std::optional<unsigned> Rf64HeaderChannels(const unsigned char* header, std::size_t size);

// Number of speakers (set bits) in a channel mask.
unsigned SpeakerCount(uint32_t mask);

// Reads and writes the 32-bit little-endian field at kChannelMaskOffset.
uint32_t ReadChannelMask(const unsigned char* header);
void WriteChannelMask(unsigned char* header, uint32_t mask);
