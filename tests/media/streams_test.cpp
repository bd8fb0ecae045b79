/*
 * Checks that streams::open turns one hand-built audio stream's codec parameters into the layout
 * text, channel mask, channel count, codec name and position its info() reports, and that
 * release_decoder keeps those texts. Each test allocates a format context, adds one stream, fills
 * its codecpar directly, opens it and then reads info() and the accessors.
 */
#include "media/streams.h"

#include <gtest/gtest.h>

#include "support/message_box_capture.h"

namespace {

// One case: a channel count given with no channel order, and the layout text and mask info() must
// report for it. For example, 6 channels give "5.1" and 0x3F, the six lowest bits set. 9 channels
// give no named layout, so the text falls back to "9 channels" and the mask is 0.
struct CountCase {
    int channels;
    const wchar_t* layout;
    std::uint64_t mask;
};

class BareChannelCount : public testing::TestWithParam<CountCase> {};

// A demuxer that knows only the channel count leaves the layout unordered; the catalogue names FFmpeg's default.
TEST_P(BareChannelCount, GetsTheDefaultLayout) {
    FormatContextPtr format(avformat_alloc_context());
    ASSERT_NE(format, nullptr);
    AVStream* stream = avformat_new_stream(format.get(), nullptr);
    ASSERT_NE(stream, nullptr);
    stream->codecpar->codec_type = AVMEDIA_TYPE_AUDIO;
    stream->codecpar->codec_id = AV_CODEC_ID_PCM_S16LE;
    stream->codecpar->format = AV_SAMPLE_FMT_S16;
    stream->codecpar->sample_rate = 48000;
    stream->codecpar->ch_layout.order = AV_CHANNEL_ORDER_UNSPEC;
    stream->codecpar->ch_layout.nb_channels = GetParam().channels;

    // Captures any message box open would show; a bare channel count is expected to open without
    // one.
    MessageBoxCapture boxes;
    streams s;
    // The third argument comes back as info()->position, checked below as 3.
    ASSERT_TRUE(s.open(stream, format.get(), 3));
    EXPECT_TRUE(boxes.boxes().empty());
    EXPECT_EQ(s.info()->layout_text, GetParam().layout);
    EXPECT_EQ(s.info()->channel_mask(), GetParam().mask);
    EXPECT_EQ(s.info()->channels, GetParam().channels);
    EXPECT_EQ(s.info()->codec_text, L"pcm_s16le");
    EXPECT_EQ(s.info()->position, 3);
    EXPECT_EQ(s.format_context(), format.get());
}

INSTANTIATE_TEST_SUITE_P(Counts, BareChannelCount,
                         testing::Values(CountCase{6, L"5.1", 0x3F}, CountCase{4, L"4.0", 0x107},
                                         CountCase{2, L"stereo", 0x3}, CountCase{9, L"9 channels", 0}));

TEST(Streams, ReleaseDecoderLeavesTheTexts) {
    FormatContextPtr format(avformat_alloc_context());
    AVStream* stream = avformat_new_stream(format.get(), nullptr);
    stream->codecpar->codec_type = AVMEDIA_TYPE_AUDIO;
    stream->codecpar->codec_id = AV_CODEC_ID_PCM_S16LE;
    stream->codecpar->sample_rate = 48000;
    av_channel_layout_default(&stream->codecpar->ch_layout, 2);
    streams s;
    ASSERT_TRUE(s.open(stream, format.get(), 0));
    // The decoder context is dropped; the info texts filled at open must outlive it.
    s.release_decoder();
    EXPECT_EQ(s.decoder_context(), nullptr);
    // A second call, with no decoder left, must still leave the layout text readable.
    s.release_decoder();
    EXPECT_EQ(s.info()->layout_text, L"stereo");
}

} // namespace
