#pragma once

#include <cstdint>
#include <optional>

#include "inspection/input_kind.h"

// FL FR FC LFE BL BR SL SR TFL TFR TBL TBR: the twelve speakers of 7.1.4, written for the Atmos kinds.
constexpr uint32_t kAtmosChannelMask = 0x2D63F;

// The mask the completion step writes: kAtmosChannelMask for the Atmos kinds, the input's mask otherwise; nothing
// when that mask does not name exactly `headerChannels` speakers (a 2.0 file cut from 5.1 keeps the launcher's mask).
std::optional<uint32_t> ChannelMaskToWrite(InputKind kind, uint32_t inputMask, unsigned headerChannels);
