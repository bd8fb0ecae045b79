/*
 * Tests ReadWavHeader on whole WAV headers made by the support helpers, and on every shorter
 * prefix of each one. Read copies exactly the given number of bytes to the heap and parses them
 * into a WavHeader. Each case is then checked field by field: the RF64 flag, the ds64 chunk, the
 * format chunk, where the data chunk starts and what DataBytes reports. Cut short, the same bytes
 * must answer NeedMore. A second test reads the launcher's RF64 header on its own, and a third
 * checks that foreign or malformed files answer NotWav.
 */
#include "wav/wav_header.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/wav_bytes.h"

namespace {

// A heap copy of exactly `size` bytes, so a read past them trips AddressSanitizer.
WavHeaderRead Read(const std::string& bytes, size_t size, WavHeader& header) {
    const std::vector<unsigned char> copy(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(size));
    return ReadWavHeader(copy.data(), copy.size(), header);
}

TEST(WavHeader, ReadsEveryChunkUpToTheSamples) {
    // The payload is 8 + 4 + 3 = 15 bytes, an odd size, so the reader has to keep RIFF's word
    // alignment to find the data chunk after it.
    const std::string list = Chunk("LIST", "INFOISFT" + Le(3, 4) + "Lav");
    // Three 8-byte fields. The middle one, 5000000000, is above 4294967295, the largest 32-bit
    // chunk size, and the RF64 case expects DataBytes to return it.
    const std::string ds64 = Chunk("ds64", Le(0, 8) + Le(5000000000, 8) + Le(0, 8));
    // Expected values per case, in order: RF64 or not, the ds64 chunk, the format chunk's place
    // and size, its tag, channels, bits per sample, block align, whether it is extensible, its
    // valid bits, the subformat tag and the data size.
    const struct {
        const char* name;
        std::string header;
        bool rf64;
        std::optional<WavChunk> ds64;
        // `at` is the offset of a chunk's payload, past its 8-byte id and size. In a plain file
        // the format payload starts at 12 + 8 = 20. Behind a 24-byte ds64 it starts at 20 + 24 + 8
        // = 52.
        WavChunk format;
        unsigned tag, channels, bits, block;
        bool extensible;
        unsigned valid;
        // Read from the extensible GUID: 1 and 3 in the cases that name them. It is empty when
        // four bytes inside the GUID, past its leading tag, are overwritten with "GUID".
        std::optional<uint32_t> subFormatTag;
        // Empty for the 0xFFFFFFFF placeholder size. An RF64 file takes its size from ds64 in its
        // place.
        std::optional<uint64_t> dataBytes;
    } cases[] = {
        {"PCM behind the format, a chunk of odd size before the samples",
         Riff(Chunk("fmt ", Format(1, 1, 16, 2)) + list + Chunk("data", "", 480)),
         false,
         {},
         {20, 16},
         1,
         1,
         16,
         2,
         false,
         0,
         {},
         480},
        {"a placeholder size",
         Riff(Chunk("fmt ", Format(1, 2, 24, 6)) + Chunk("data", "", 0xFFFFFFFF)),
         false,
         {},
         {20, 16},
         1,
         2,
         24,
         6,
         false,
         0,
         {},
         {}},
        {"RF64 takes the size from ds64, past 4 GB",
         Riff(ds64 + Chunk("fmt ", Extensible(6, 32, 24)) + Chunk("data", "", 0xFFFFFFFF), "RF64"),
         true,
         WavChunk{20, 24},
         {52, 40},
         0xFFFE,
         6,
         32,
         24,
         true,
         24,
         1,
         5000000000},
        {"a RIFF file keeps its own size beside a ds64",
         Riff(ds64 + Chunk("fmt ", Extensible(2, 16, 16, 3)) + Chunk("data", "", 64)),
         false,
         WavChunk{20, 24},
         {52, 40},
         0xFFFE,
         2,
         16,
         4,
         true,
         16,
         3,
         64},
        {"a foreign subformat GUID",
         Riff(Chunk("fmt ", Extensible(2, 16, 16).replace(28, 4, "GUID")) + Chunk("data", "", 8)),
         false,
         {},
         {20, 40},
         0xFFFE,
         2,
         16,
         4,
         true,
         16,
         {},
         8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WavHeader header;
        ASSERT_EQ(Read(c.header, c.header.size(), header), WavHeaderRead::Read);
        EXPECT_EQ(header.rf64, c.rf64);
        ASSERT_EQ(header.ds64.has_value(), c.ds64.has_value());
        if (c.ds64) {
            EXPECT_EQ(header.ds64->at, c.ds64->at);
            EXPECT_EQ(header.ds64->bytes, c.ds64->bytes);
        }
        ASSERT_TRUE(header.format);
        const WavFormat& format = *header.format;
        EXPECT_EQ(format.chunk.at, c.format.at);
        EXPECT_EQ(format.chunk.bytes, c.format.bytes);
        EXPECT_EQ(format.tag, c.tag);
        EXPECT_EQ(format.channels, c.channels);
        EXPECT_EQ(format.sampleRate, 48000u);
        EXPECT_EQ(format.bitsPerSample, c.bits);
        EXPECT_EQ(format.blockAlign, c.block);
        EXPECT_EQ(format.extensible, c.extensible);
        EXPECT_EQ(format.validBits, c.valid);
        EXPECT_EQ(format.subFormatTag, c.subFormatTag);
        ASSERT_TRUE(header.data);
        // Each header ends with a data chunk whose payload is empty, so the data payload offset
        // equals the header's whole length.
        EXPECT_EQ(header.data->at, c.header.size());
        EXPECT_EQ(header.DataBytes(), c.dataBytes);
        // Every shorter start of the file asks for more, as a header being written does, and is read within itself.
        for (size_t size = 0; size < c.header.size(); ++size)
            ASSERT_EQ(Read(c.header, size, header), WavHeaderRead::NeedMore) << size;
    }
}

// The header for 12 channels with mask 0x2D63F. Its ds64 payload is 28 bytes, so the format
// payload lands at 20 + 28 + 8 = 56.
TEST(WavHeader, TheLaunchersRf64HeaderAloneGivesItsFormatAndMask) {
    const Rf64Header launcher = LauncherRf64Header(12, 0x2D63F);
    const std::string bytes(launcher.begin(), launcher.end());
    WavHeader header;
    ASSERT_EQ(Read(bytes, bytes.size(), header), WavHeaderRead::NeedMore) << "the samples begin past the header";
    EXPECT_TRUE(header.rf64);
    ASSERT_TRUE(header.ds64);
    EXPECT_EQ(header.ds64->at, 20u);
    EXPECT_EQ(header.ds64->bytes, 28u);
    // The ds64 data size in this header is zero, so the size has to come from elsewhere.
    EXPECT_EQ(header.ds64DataBytes, 0u);
    ASSERT_TRUE(header.format);
    EXPECT_EQ(header.format->chunk.at, 56u);
    EXPECT_EQ(header.format->tag, 0xFFFEu);
    EXPECT_EQ(header.format->channels, 12u);
    ASSERT_TRUE(header.format->extensible);
    EXPECT_EQ(header.format->channelMask, 0x2D63Fu);
    EXPECT_EQ(header.format->subFormatTag, std::nullopt) << "its GUID lies past the bytes given";
    EXPECT_FALSE(header.data);
}

// Each case breaks one rule: a little-endian RIFF or RF64 form, the WAVE form type, a ds64 before
// the chunks of an RF64 file, a ds64 long enough for its 8-byte sizes, and a complete format chunk
// before the data chunk.
TEST(WavHeader, RefusesWhatIsNoWavFile) {
    const struct {
        const char* name;
        std::string header;
    } cases[] = {
        {"big-endian form", Riff(Chunk("fmt ", Format(1, 1, 16, 2)) + Chunk("data", "", 4), "RIFX")},
        {"not a WAVE file", std::string("RIFF") + Le(4, 4) + "AVI " + Chunk("fmt ", Format(1, 1, 16, 2))},
        {"RF64 without ds64", Riff(Chunk("fmt ", Format(1, 1, 16, 2)) + std::string(24, '\0'), "RF64")},
        {"RF64 with a ds64 too short for its sizes",
         Riff(Chunk("ds64", std::string(16, '\0')) + Chunk("data", "", 4), "RF64")},
        {"samples before their format", Riff(Chunk("data", "", 4) + Chunk("fmt ", Format(1, 1, 16, 2)))},
        {"a format chunk too short for one", Riff(Chunk("fmt ", Le(1, 2) + Le(1, 2)) + Chunk("data", "", 4))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WavHeader header;
        EXPECT_EQ(Read(c.header, c.header.size(), header), WavHeaderRead::NotWav);
    }
}

} // namespace
