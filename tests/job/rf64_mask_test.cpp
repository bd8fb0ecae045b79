/*
 * Checks `ChannelMaskToWrite` from rf64_mask.h against a table of input kinds, input masks and
 * header channel counts. Each case expects either the mask to write or none.
 */
#include "job/rf64_mask.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

TEST(ChannelMaskToWrite, WritesOnlyAMaskThatFitsTheHeader) {
    const struct {
        const char* name;
        InputKind kind;
        uint32_t inputMask;
        unsigned headerChannels;
        std::optional<uint32_t> expected;
    } cases[] = {
        {"E-AC-3 Atmos 7.1.4", InputKind::Eac3Atmos, 0x60F, 12, kAtmosChannelMask},
        {"TrueHD Atmos 7.1.4", InputKind::TrueHdAtmos, 0x63F, 12, kAtmosChannelMask},
        {"TrueHD Atmos cut to 2.0", InputKind::TrueHdAtmos, 0x63F, 2, std::nullopt},
        {"Atmos ignores a fitting input mask", InputKind::Eac3Atmos, 0x3, 2, std::nullopt},
        {"AC-3 5.1", InputKind::Ac3, 0x60F, 6, 0x60F},
        {"AC-3 2.0 cut from 5.1", InputKind::Ac3, 0x60F, 2, std::nullopt},
        {"TrueHD stereo", InputKind::TrueHd, 0x3, 2, 0x3},
        {"TrueHD 7.1", InputKind::TrueHd, 0x63F, 8, 0x63F},
        {"TrueHD without a mask", InputKind::TrueHd, 0, 2, std::nullopt},
    };
    // 0x63F has eight set bits, so an 8-channel TrueHD header gets it; 0x60F has six, so a 2.0 cut
    // of it gets none.
    for (const auto& c : cases)
        EXPECT_EQ(ChannelMaskToWrite(c.kind, c.inputMask, c.headerChannels), c.expected) << c.name;
}

} // namespace
