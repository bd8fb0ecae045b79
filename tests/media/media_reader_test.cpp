#include "media/media_reader.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "media/ffmpeg_libraries.h"
#include "media/media_test_support.h"

namespace {

// A demuxer's view of a file with these streams: 'v' video, 'a' audio with channels, 'z' audio FFmpeg found no
// channels for.
FormatContextPtr FormatWith(const std::string& streams) {
    FormatContextPtr format(avformat_alloc_context());
    for (const char kind : streams) {
        AVStream* stream = avformat_new_stream(format.get(), nullptr);
        stream->codecpar->codec_type = kind == 'v' ? AVMEDIA_TYPE_VIDEO : AVMEDIA_TYPE_AUDIO;
        if (kind == 'a')
            av_channel_layout_default(&stream->codecpar->ch_layout, 2);
    }
    return format;
}

// Inspection, extraction and measuring all take their stream from this one rule.
TEST(FirstAudioStream, IsTheFirstAudioStreamWithChannelsAmongTheFirst33) {
    ASSERT_TRUE(LoadFFmpegLibraries());
    const struct {
        std::string streams;
        int first;
    } cases[] = {
        {"a", 0},
        {"va", 1},
        {"zva", 2},
        {"vvv", -1},
        {"", -1},
        {std::string(32, 'v') + "a", 32},
        {std::string(33, 'v') + "a", -1},
    };
    for (const auto& c : cases) {
        const FormatContextPtr format = FormatWith(c.streams);
        EXPECT_EQ(FirstAudioStream(*format), c.first) << c.streams;
    }
}

TEST(MediaReader, AStopEndsTheOpeningOfAFile) {
    ASSERT_TRUE(LoadFFmpegLibraries());
    std::atomic<bool> stop{false};
    MediaReader open(&stop);
    EXPECT_GE(open.Open(FixturePath(L"ac3-5.1side.ts")), 0);
    EXPECT_EQ(FirstAudioStream(*open.Format()), 0);
    stop = true;
    MediaReader stopped(&stop);
    EXPECT_EQ(stopped.Open(FixturePath(L"ac3-5.1side.ts")), AVERROR_EXIT);
    EXPECT_TRUE(stopped.Stopped());
    EXPECT_EQ(stopped.Format(), nullptr);
}

} // namespace
