#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

extern "C" {
#include <libavcodec/codec_id.h>
}

// A WAV or RF64 file read back with FFmpeg, samples scaled to [-1, 1).
struct Pcm {
    AVCodecID codec = AV_CODEC_ID_NONE;
    int sampleRate = 0;
    uint64_t mask = 0;
    std::vector<std::vector<double>> channels;
    std::vector<int> speakers; // AVChannel of each channel, as the decoder laid them out
};

Pcm ReadPcm(const std::wstring& path);

// Every sample of a file's first stream as FFmpeg decodes it, full scale 1.0, with each channel's AVChannel in
// `speakers`; `options` go to the decoder ("drc_scale", "0").
Pcm DecodePcm(const std::wstring& path, const std::vector<std::pair<const char*, const char*>>& options = {});

// The tone fixtures' frequency (in Hz) that dominates a channel, 0 for silence, -1 when it is too short to tell.
int DominantTone(const std::vector<double>& samples, int sampleRate);

// The whole file's bytes; empty when it cannot be read.
std::string ReadAll(const std::wstring& path);
