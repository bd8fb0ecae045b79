/*
 * Tests the helpers that read and write the launcher's RF64 header. `Rf64HeaderChannels` gives a
 * channel count only when the tags, chunk sizes and format tag are where the launcher puts them.
 * The channel-mask field is read and written at byte 76. `SpeakerCount` counts the set bits of a
 * mask, and `ChannelMaskToWrite` decides whether a mask goes into the header at all. `Rf64Header`
 * builds one known-good header; each case then changes a single field and expects the count to
 * survive or vanish.
 */
#include "job/rf64_header.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <optional>
#include <vector>

namespace {

using Header = std::array<unsigned char, kRf64HeaderBytes>;

void PutTag(Header& h, size_t at, const char* tag) {
    std::memcpy(h.data() + at, tag, 4);
}

void PutLe(Header& h, size_t at, uint32_t value, size_t bytes) {
    for (size_t i = 0; i < bytes; ++i)
        h[at + i] = static_cast<unsigned char>(value >> (8 * i));
}

// The launcher's RF64 header for `channels` speakers with `mask`; the ds64 sizes and fmt rates are plausible filler.
Header Rf64Header(unsigned channels, uint32_t mask) {
    // Value-initialised, so every byte the builder does not write stays zero, including the later
    // ds64 sizes.
    Header h{};
    PutTag(h, 0, "RF64");
    // RF64 puts 0xFFFFFFFF in the RIFF size and keeps the real sizes in the ds64 chunk.
    PutLe(h, 4, 0xFFFFFFFF, 4);
    PutTag(h, 8, "WAVE");
    PutTag(h, 12, "ds64");
    // A ds64 body of 28 bytes fills offsets 20 to 47, which is why the fmt chunk starts at 48.
    PutLe(h, 16, 28, 4);
    PutLe(h, 20, 0x12345678, 4);
    PutTag(h, 48, "fmt ");
    // An fmt size of 40 is the extensible form: tag, channels, rates, block align and bits, then
    // cbSize 22 and the extension holding the valid bits and the mask at 76.
    PutLe(h, 52, 40, 4);
    PutLe(h, 56, 0xFFFE, 2);
    PutLe(h, 58, channels, 2);
    PutLe(h, 60, 48000, 4);
    // These are 24-bit frames of 3 bytes per channel; for 12 channels that is a block of 36 and
    // 48000 × 36 = 1,728,000 bytes a second.
    PutLe(h, 64, 48000 * 3 * channels, 4);
    PutLe(h, 68, 3 * channels, 2);
    PutLe(h, 70, 24, 2);
    PutLe(h, 72, 22, 2);
    PutLe(h, 74, 24, 2);
    PutLe(h, 76, mask, 4);
    return h;
}

TEST(Rf64HeaderChannels, AcceptsOnlyTheLauncherLayout) {
    // The cases show that RIFF passes as well as RF64 and that fmt sizes 16 and 39 fail while 60
    // passes. They also show the count is the whole 16-bit little-endian field, so 0x0102 reads as
    // 258 and a byte-swapped 28 or 0xFFFE fails.
    const struct {
        const char* name;
        std::function<void(Header&)> change;
        std::optional<unsigned> expected;
    } cases[] = {
        {"as written", [](Header&) {}, 12},
        {"RIFF accepted", [](Header& h) { PutTag(h, 0, "RIFF"); }, 12},
        {"wrong magic", [](Header& h) { PutTag(h, 0, "RIFX"); }, std::nullopt},
        {"not WAVE", [](Header& h) { PutTag(h, 8, "AVI "); }, std::nullopt},
        {"no ds64", [](Header& h) { PutTag(h, 12, "JUNK"); }, std::nullopt},
        {"ds64 size 0", [](Header& h) { PutLe(h, 16, 0, 4); }, std::nullopt},
        {"ds64 size big-endian", [](Header& h) { PutLe(h, 16, 0x1C000000, 4); }, std::nullopt},
        {"no fmt", [](Header& h) { PutTag(h, 48, "data"); }, std::nullopt},
        {"fmt size 16", [](Header& h) { PutLe(h, 52, 16, 4); }, std::nullopt},
        {"fmt size 39", [](Header& h) { PutLe(h, 52, 39, 4); }, std::nullopt},
        {"fmt size 60", [](Header& h) { PutLe(h, 52, 60, 4); }, 12},
        {"fmt tag 1 = PCM", [](Header& h) { PutLe(h, 56, 1, 2); }, std::nullopt},
        {"fmt tag byte-swapped", [](Header& h) { PutLe(h, 56, 0xFEFF, 2); }, std::nullopt},
        {"no channels", [](Header& h) { PutLe(h, 58, 0, 2); }, std::nullopt},
        {"both channel bytes count", [](Header& h) { PutLe(h, 58, 0x0102, 2); }, 0x0102},
    };
    for (const auto& c : cases) {
        // A fresh header for each case, so one case's change never carries into the next.
        Header h = Rf64Header(12, kAtmosChannelMask);
        c.change(h);
        // A heap copy of exactly the header's size, so a read past it trips AddressSanitizer.
        const std::vector<unsigned char> bytes(h.begin(), h.end());
        EXPECT_EQ(Rf64HeaderChannels(bytes.data(), bytes.size()), c.expected) << c.name;
    }
}

TEST(Rf64HeaderChannels, ShortOrMissingHeaderHasNone) {
    const Header h = Rf64Header(6, 0x60F);
    // One byte short of `kRf64HeaderBytes` is enough to give no count.
    const std::vector<unsigned char> shortCopy(h.begin(), h.end() - 1);
    EXPECT_EQ(Rf64HeaderChannels(shortCopy.data(), shortCopy.size()), std::nullopt);
    EXPECT_EQ(Rf64HeaderChannels(h.data(), 0), std::nullopt);
    EXPECT_EQ(Rf64HeaderChannels(nullptr, 0), std::nullopt);
    // A longer read, as the completion step makes it, is fine.
    std::vector<unsigned char> longer(h.begin(), h.end());
    // Bytes past the header, here filled with 0xAA, do not affect the count of 6.
    longer.resize(4096, 0xAA);
    EXPECT_EQ(Rf64HeaderChannels(longer.data(), longer.size()), 6u);
}

TEST(ChannelMask, FieldIsLittleEndianAtItsOffset) {
    // One byte in front puts the field off its natural alignment, where a cast would trip UBSan.
    std::vector<unsigned char> buffer(kRf64HeaderBytes + 2, 0xEE);
    unsigned char* header = buffer.data() + 1;
    // Little-endian 0x2D63F is 3F D6 02 00, checked byte by byte below.
    WriteChannelMask(header, 0x2D63F);
    EXPECT_EQ(header[76], 0x3F);
    EXPECT_EQ(header[77], 0xD6);
    EXPECT_EQ(header[78], 0x02);
    EXPECT_EQ(header[79], 0x00);
    EXPECT_EQ(header[75], 0xEE);
    EXPECT_EQ(header[80], 0xEE);
    EXPECT_EQ(ReadChannelMask(header), 0x2D63Fu);

    // A mask with its top bit set must come back whole as 0x80000003.
    const Header h = Rf64Header(2, 0x80000003);
    EXPECT_EQ(ReadChannelMask(h.data()), 0x80000003u);
}

TEST(SpeakerCount, CountsSetBits) {
    const struct {
        uint32_t mask;
        unsigned count;
    } cases[] = {{0, 0}, {0x3, 2}, {0x60F, 6}, {0x63F, 8}, {kAtmosChannelMask, 12}, {0x80000000, 1}, {0xFFFFFFFF, 32}};
    // The count is the set bits: 0x60F has bits 0 to 3, 9 and 10, giving 6; 0x63F adds bits 4 and
    // 5, giving 8.
    for (const auto& c : cases)
        EXPECT_EQ(SpeakerCount(c.mask), c.count) << std::hex << c.mask;
}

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
    // In these cases the Atmos kinds get `kAtmosChannelMask` with a 12-channel header and nothing
    // otherwise, even when the input mask would fit. The other kinds get their input mask when its
    // set bits match `headerChannels`, and nothing for a cut layout or a zero mask.
    for (const auto& c : cases)
        EXPECT_EQ(ChannelMaskToWrite(c.kind, c.inputMask, c.headerChannels), c.expected) << c.name;
}

} // namespace
