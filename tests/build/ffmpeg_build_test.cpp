// What the program and the stand-in launcher need from our FFmpeg build, checked against the DLLs themselves.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswresample/swresample.h>
}

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

// AV_VERSION_INT packs major, minor and micro into one integer, so a plain numeric comparison
// orders versions, e.g. 61.19.0 is (61 << 16) | (19 << 8).
TEST(FFmpegBuild, IsSevenOneOrNewer) {
    // 7.1 ships libavcodec 61.19, the first whose decoders name the Atmos profiles.
    EXPECT_GE(avcodec_version(), AV_VERSION_INT(61, 19, 0));
    EXPECT_GE(avformat_version(), AV_VERSION_INT(61, 7, 0));
}

TEST(FFmpegBuild, HasTheDecodersWeRecogniseFilesWith) {
    // Each name is checked on its own and streamed into the failure, so one run reports every
    // missing decoder by name.
    for (const char* name : {"ac3", "eac3", "truehd", "mlp", "flac", "alac", "mp3float", "aac", "opus", "vorbis", "dca",
                             "pcm_s16le", "pcm_s24be", "pcm_f32le"})
        EXPECT_NE(avcodec_find_decoder_by_name(name), nullptr) << name;
}

TEST(FFmpegBuild, NamesTheAtmosProfiles) {
    // av_get_profile_name yields null for a profile the decoder doesn't know, which EXPECT_STREQ
    // reports as a mismatch.
    EXPECT_STREQ(av_get_profile_name(avcodec_find_decoder(AV_CODEC_ID_TRUEHD), AV_PROFILE_TRUEHD_ATMOS),
                 "Dolby TrueHD + Dolby Atmos");
    EXPECT_STREQ(av_get_profile_name(avcodec_find_decoder(AV_CODEC_ID_EAC3), AV_PROFILE_EAC3_DDP_ATMOS),
                 "Dolby Digital Plus + Dolby Atmos");
}

TEST(FFmpegBuild, DemuxesContainersAndElementaryStreams) {
    for (const char* name : {"matroska", "mov", "mpegts", "ac3", "eac3", "truehd", "mlp", "wav", "flac", "w64"})
        EXPECT_NE(av_find_input_format(name), nullptr) << name;
}

TEST(FFmpegBuild, WritesWavWithPcmEncodersOnly) {
    EXPECT_NE(av_guess_format("wav", nullptr, nullptr), nullptr);
    std::set<std::string> encoders;
    void* state = nullptr;
    // The opaque state starts null; iteration ends when a null codec comes back.
    while (const AVCodec* codec = av_codec_iterate(&state)) {
        if (av_codec_is_encoder(codec))
            encoders.insert(codec->name);
    }
    // Set equality fails on any extra encoder in the build, not only on a missing one.
    EXPECT_EQ(encoders, (std::set<std::string>{"pcm_s16le", "pcm_s24le", "pcm_s32le"}));
    EXPECT_GT(swresample_version(), 0u);
}

TEST(FFmpegBuild, ReadsLocalFilesOnly) {
    std::set<std::string> protocols;
    void* state = nullptr;
    // A second argument of 0 enumerates input protocols only.
    while (const char* name = avio_enum_protocols(&state, 0))
        protocols.insert(name);
    EXPECT_EQ(protocols, std::set<std::string>{"file"});
}

} // namespace
