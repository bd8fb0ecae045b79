/*
 * Chooses the mask the header patch writes, refusing one whose speaker count differs from the
 * header's.
 */
#include "job/rf64_mask.h"

#include "wav/rf64_header.h"

std::optional<uint32_t> ChannelMaskToWrite(InputKind kind, uint32_t inputMask, unsigned headerChannels) {
    const uint32_t mask = IsAtmos(kind) ? kAtmosChannelMask : inputMask;
    if (SpeakerCount(mask) != headerChannels)
        return std::nullopt;
    return mask;
}
