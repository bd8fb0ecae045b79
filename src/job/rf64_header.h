#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "inspection/input_kind.h"

// The launcher's RF64 writer puts "RF64" (or "RIFF") "WAVE" at 0, "ds64" with a 28-byte body at 12, "fmt " at 48
// and a WAVE_FORMAT_EXTENSIBLE body at 56, so the channel mask lands at 76.
constexpr std::size_t kRf64HeaderBytes = 88;
constexpr std::size_t kChannelMaskOffset = 76;
// FL FR FC LFE BL BR SL SR TFL TFR TBL TBR: the twelve speakers of 7.1.4, written for the Atmos kinds.
constexpr uint32_t kAtmosChannelMask = 0x2D63F;

// The channel count of the format header, when `header` (the file's first `size` bytes) has exactly that layout.
std::optional<unsigned> Rf64HeaderChannels(const unsigned char* header, std::size_t size);

// Number of speakers (set bits) in a channel mask.
unsigned SpeakerCount(uint32_t mask);

// The mask the completion step writes: kAtmosChannelMask for the Atmos kinds, the input's mask otherwise; nothing
// when that mask does not name exactly `headerChannels` speakers (a 2.0 file cut from 5.1 keeps the launcher's mask).
std::optional<uint32_t> ChannelMaskToWrite(InputKind kind, uint32_t inputMask, unsigned headerChannels);

// Reads and writes the 32-bit little-endian field at kChannelMaskOffset.
uint32_t ReadChannelMask(const unsigned char* header);
void WriteChannelMask(unsigned char* header, uint32_t mask);
