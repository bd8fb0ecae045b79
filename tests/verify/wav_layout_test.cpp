/*
 * These tests cover ReadWavLayout, which reads a RIFF or RF64 header prefix for the channel count,
 * sample size, block alignment and rate, and for where the samples start and how many bytes they
 * take. A prefix that stops short gives NeedMore, and a format other than integer PCM of 16 bits
 * or more gives NotIntegerPcm. WavLayout::DataEnd then limits the sample range to the file's
 * actual size.
 */
#include "verify/wav_layout.h"

#include <gtest/gtest.h>

#include <string>

#include "support/wav_bytes.h"

namespace {

// Views the string's bytes as the unsigned buffer that ReadWavLayout takes.
WavLayoutRead Read(const std::string& bytes, WavLayout& layout) {
    return ReadWavLayout(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), layout);
}

TEST(WavLayout, ReadsTheFormatAndWhereTheSamplesLieAsFfmpegDoes) {
    // The payload is 8 + 4 + 3 = 15 bytes, an odd size, so the reader must step over a pad byte to
    // find the next chunk.
    const std::string list = Chunk("LIST", "INFOISFT" + Le(3, 4) + "Lav");
    // The three 8-byte fields of ds64; the second, 123456, is the data size the RF64 case expects.
    const std::string ds64 = Chunk("ds64", Le(0, 8) + Le(123456, 8) + Le(0, 8));
    const struct {
        const char* name;
        std::string header;
        unsigned channels, bytes, block;
        // Empty where the data chunk's own size field, 0xFFFFFFFF or 0, gives no length.
        std::optional<uint64_t> dataBytes;
    } cases[] = {
        {"16-bit mono behind a chunk of odd size",
         Riff(Chunk("fmt ", Format(1, 1, 16, 2)) + list + Chunk("data", "", 480)), 1, 2, 2, 480},
        {"placeholder size", Riff(Chunk("fmt ", Format(1, 1, 24, 3)) + Chunk("data", "", 0xFFFFFFFF)), 1, 3, 3, {}},
        {"zero size", Riff(Chunk("fmt ", Format(1, 1, 32, 4)) + Chunk("data", "", 0)), 1, 4, 4, {}},
        {"RF64 takes the size from ds64",
         Riff(ds64 + Chunk("fmt ", Extensible(6, 32, 32)) + Chunk("data", "", 0xFFFFFFFF), "RF64"), 6, 4, 24, 123456},
        {"extensible's valid bits choose the sample size",
         Riff(Chunk("fmt ", Extensible(2, 32, 24)) + Chunk("data", "", 8)), 2, 3, 8, 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WavLayout layout;
        ASSERT_EQ(Read(c.header, layout), WavLayoutRead::Read);
        EXPECT_EQ(layout.channels, c.channels);
        EXPECT_EQ(layout.bytesPerSample, c.bytes);
        EXPECT_EQ(layout.blockAlign, c.block);
        EXPECT_EQ(layout.sampleRate, 48000u);
        // Each header ends at its data chunk's header, so the samples start exactly where the
        // string ends.
        EXPECT_EQ(layout.dataOffset, c.header.size());
        EXPECT_EQ(layout.dataBytes, c.dataBytes);
        // Every shorter start of the file asks for more, as a header being written does.
        for (size_t size = 0; size < c.header.size(); ++size)
            ASSERT_EQ(ReadWavLayout(reinterpret_cast<const unsigned char*>(c.header.data()), size, layout),
                      WavLayoutRead::NeedMore)
                << size;
    }
}

TEST(WavLayout, RefusesWhatIsNoIntegerPcm) {
    const struct {
        const char* name;
        std::string header;
    } cases[] = {
        {"float", Riff(Chunk("fmt ", Format(3, 1, 32, 4)) + Chunk("data", "", 4))},
        {"8 bits", Riff(Chunk("fmt ", Format(1, 1, 8, 1)) + Chunk("data", "", 4))},
        {"extensible float", Riff(Chunk("fmt ", Extensible(2, 32, 32, 3)) + Chunk("data", "", 8))},
        {"no channels", Riff(Chunk("fmt ", Format(1, 0, 16, 2)) + Chunk("data", "", 4))},
        {"data before its format", Riff(Chunk("data", "", 4) + Chunk("fmt ", Format(1, 1, 16, 2)))},
        {"not a WAVE file", std::string("RIFF") + Le(4, 4) + "AVI " + Chunk("fmt ", Format(1, 1, 16, 2))},
        {"RF64 without ds64", Riff(Chunk("fmt ", Format(1, 1, 16, 2)) + std::string(24, '\0'), "RF64")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WavLayout layout;
        // Both unsupported formats and broken chunk structure give the same refusal.
        EXPECT_EQ(Read(c.header, layout), WavLayoutRead::NotIntegerPcm);
    }
}

TEST(WavLayout, SamplesEndWhereTheHeaderSaysWithinTheFile) {
    WavLayout layout;
    layout.dataOffset = 44;
    // Without a data size, the samples end where the file does.
    EXPECT_EQ(layout.DataEnd(1000), 1000u) << "a placeholder size runs to the file's end";
    layout.dataBytes = 100;
    // 44 + 100 gives 144.
    EXPECT_EQ(layout.DataEnd(1000), 144u) << "chunks behind the samples are not samples";
    EXPECT_EQ(layout.DataEnd(100), 100u) << "a file shorter than its header says";
    // The end never falls before dataOffset, so a file of 20 bytes gives an empty range at 44.
    EXPECT_EQ(layout.DataEnd(20), 44u) << "no samples at all";
    // The offset plus this size would overflow 64 bits; the result is still the file's size.
    layout.dataBytes = UINT64_MAX;
    EXPECT_EQ(layout.DataEnd(1000), 1000u);
}

} // namespace
