// The RF64 header check and the channel mask written into it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "job/rf64_mask.h"
#include "wav/rf64_header.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 6)
        return 0;
    const auto kind = static_cast<InputKind>(data[0] % 4);
    const uint32_t inputMask = static_cast<uint32_t>(data[1]) | static_cast<uint32_t>(data[2]) << 8 |
                               static_cast<uint32_t>(data[3]) << 16 | static_cast<uint32_t>(data[4]) << 24;
    // A copy of exactly the given length, so any read past it is caught.
    const std::vector<unsigned char> header(data + 5, data + size);
    const auto channels = Rf64HeaderChannels(header.data(), header.size());
    if (!channels)
        return 0;
    if (header.size() < kRf64HeaderBytes)
        std::abort();
    const auto mask = ChannelMaskToWrite(kind, inputMask, *channels);
    if (!mask)
        return 0;
    if (SpeakerCount(*mask) != *channels)
        std::abort();
    std::vector<unsigned char> patched = header;
    WriteChannelMask(patched.data(), *mask);
    if (ReadChannelMask(patched.data()) != *mask || Rf64HeaderChannels(patched.data(), patched.size()) != channels)
        std::abort();
    // Only the four bytes of the mask change.
    for (size_t i = 0; i < patched.size(); ++i)
        if ((i < kChannelMaskOffset || i >= kChannelMaskOffset + 4) && patched[i] != header[i])
            std::abort();
    return 0;
}
