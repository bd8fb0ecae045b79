/*
 * These tests cover helpers for the fixed RF64 header layout built by LauncherRf64Header.
 * Rf64HeaderChannels checks the tags and sizes at fixed offsets and returns the channel count, or
 * nothing for a short or altered header. WriteChannelMask and ReadChannelMask store the speaker
 * mask little-endian at byte 76, and SpeakerCount counts the mask's set bits.
 */
#include "wav/rf64_header.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <vector>

#include "support/wav_bytes.h"

namespace {

TEST(Rf64HeaderChannels, AcceptsOnlyTheLauncherLayout) {
    const struct {
        const char* name;
        std::function<void(Rf64Header&)> change;
        // The channel count expected, or empty where the header must be refused.
        std::optional<unsigned> expected;
    } cases[] = {
        {"as written", [](Rf64Header&) {}, 12},
        {"RIFF accepted", [](Rf64Header& h) { PutTag(h, 0, "RIFF"); }, 12},
        {"wrong magic", [](Rf64Header& h) { PutTag(h, 0, "RIFX"); }, std::nullopt},
        {"not WAVE", [](Rf64Header& h) { PutTag(h, 8, "AVI "); }, std::nullopt},
        {"no ds64", [](Rf64Header& h) { PutTag(h, 12, "JUNK"); }, std::nullopt},
        {"ds64 size 0", [](Rf64Header& h) { PutLe(h, 16, 0, 4); }, std::nullopt},
        {"ds64 size big-endian", [](Rf64Header& h) { PutLe(h, 16, 0x1C000000, 4); }, std::nullopt},
        {"no fmt", [](Rf64Header& h) { PutTag(h, 48, "data"); }, std::nullopt},
        {"fmt size 16", [](Rf64Header& h) { PutLe(h, 52, 16, 4); }, std::nullopt},
        {"fmt size 39", [](Rf64Header& h) { PutLe(h, 52, 39, 4); }, std::nullopt},
        {"fmt size 60", [](Rf64Header& h) { PutLe(h, 52, 60, 4); }, 12},
        {"fmt tag 1 = PCM", [](Rf64Header& h) { PutLe(h, 56, 1, 2); }, std::nullopt},
        {"fmt tag byte-swapped", [](Rf64Header& h) { PutLe(h, 56, 0xFEFF, 2); }, std::nullopt},
        {"no channels", [](Rf64Header& h) { PutLe(h, 58, 0, 2); }, std::nullopt},
        {"both channel bytes count", [](Rf64Header& h) { PutLe(h, 58, 0x0102, 2); }, 0x0102},
    };
    for (const auto& c : cases) {
        // Each case changes a fresh header of 12 channels with mask 0x2D63F, which has 12 bits
        // set.
        Rf64Header h = LauncherRf64Header(12, 0x2D63F);
        c.change(h);
        // A heap copy of exactly the header's size, so a read past it trips AddressSanitizer.
        const std::vector<unsigned char> bytes(h.begin(), h.end());
        EXPECT_EQ(Rf64HeaderChannels(bytes.data(), bytes.size()), c.expected) << c.name;
    }
}

TEST(Rf64HeaderChannels, ShortOrMissingHeaderHasNone) {
    const Rf64Header h = LauncherRf64Header(6, 0x60F);
    // One byte short is refused, as are a zero length and a null pointer.
    const std::vector<unsigned char> shortCopy(h.begin(), h.end() - 1);
    EXPECT_EQ(Rf64HeaderChannels(shortCopy.data(), shortCopy.size()), std::nullopt);
    EXPECT_EQ(Rf64HeaderChannels(h.data(), 0), std::nullopt);
    EXPECT_EQ(Rf64HeaderChannels(nullptr, 0), std::nullopt);
    // A longer read, as the completion step makes it, is fine.
    std::vector<unsigned char> longer(h.begin(), h.end());
    // Bytes after the header are ignored, whatever they hold.
    longer.resize(4096, 0xAA);
    EXPECT_EQ(Rf64HeaderChannels(longer.data(), longer.size()), 6u);
}

TEST(ChannelMask, FieldIsLittleEndianAtItsOffset) {
    // One byte in front puts the field off its natural alignment, where a cast would trip UBSan.
    std::vector<unsigned char> buffer(kRf64HeaderBytes + 2, 0xEE);
    unsigned char* header = buffer.data() + 1;
    // 0x2D63F is stored as 3F D6 02 00 at bytes 76 to 79, while bytes 75 and 80 keep 0xEE, so
    // exactly four bytes are written.
    WriteChannelMask(header, 0x2D63F);
    EXPECT_EQ(header[76], 0x3F);
    EXPECT_EQ(header[77], 0xD6);
    EXPECT_EQ(header[78], 0x02);
    EXPECT_EQ(header[79], 0x00);
    EXPECT_EQ(header[75], 0xEE);
    EXPECT_EQ(header[80], 0xEE);
    EXPECT_EQ(ReadChannelMask(header), 0x2D63Fu);

    const Rf64Header h = LauncherRf64Header(2, 0x80000003);
    // A mask with its top bit set reads back unchanged as an unsigned value.
    EXPECT_EQ(ReadChannelMask(h.data()), 0x80000003u);
}

TEST(SpeakerCount, CountsSetBits) {
    const struct {
        uint32_t mask;
        unsigned count;
    } cases[] = {{0, 0}, {0x3, 2}, {0x60F, 6}, {0x63F, 8}, {0x2D63F, 12}, {0x80000000, 1}, {0xFFFFFFFF, 32}};
    for (const auto& c : cases)
        EXPECT_EQ(SpeakerCount(c.mask), c.count) << std::hex << c.mask;
}

} // namespace
