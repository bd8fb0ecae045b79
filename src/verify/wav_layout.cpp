/*
 * Turns a WAV or RF64 header into the sample layout used for checking, and accepts only integer
 * PCM of 16, 24 or 32 bits, given plainly or inside an extensible header. ReadWavLayout clears the
 * layout, runs ReadWavHeader, then fills the format fields before the data offset and size.
 * DataEnd then limits that claimed data end to the real file.
 */
#include "verify/wav_layout.h"

#include <algorithm>

#include "wav/wav_header.h"

namespace {

// FFmpeg's reading of a format: an extensible header's valid bits, when given, choose the sample size.
bool TakeIntegerPcm(const WavFormat& format, WavLayout& layout) {
    unsigned tag = format.tag;
    unsigned bits = format.bitsPerSample;
    if (tag == kWaveFormatExtensible) {
        // The sub-format is used only when the extension is at least 22 bytes and its GUID belongs
        // to the KSDATAFORMAT_SUBTYPE family; otherwise the file is refused.
        if (!format.extensible || format.extensionBytes < 22 || !format.subFormatTag)
            return false;
        if (format.validBits)
            bits = format.validBits;
        tag = *format.subFormatTag;
    }
    if (tag != kWaveFormatPcm || (bits != 16 && bits != 24 && bits != 32))
        return false;
    layout.channels = format.channels;
    layout.sampleRate = format.sampleRate;
    layout.blockAlign = format.blockAlign;
    layout.bytesPerSample = bits / 8;
    return layout.channels > 0 && layout.sampleRate > 0;
}

} // namespace

uint64_t WavLayout::DataEnd(uint64_t fileSize) const {
    // A missing size, or one that would overflow, runs to the file's end. Example: offset 44, 1000
    // data bytes and a 500-byte file give min(1044, 500) = 500, and the result is never below
    // dataOffset.
    const uint64_t claimed = dataBytes && *dataBytes <= UINT64_MAX - dataOffset ? dataOffset + *dataBytes : UINT64_MAX;
    return std::max(dataOffset, std::min(claimed, fileSize));
}

WavLayoutRead ReadWavLayout(const unsigned char* bytes, std::size_t size, WavLayout& layout) {
    layout = {};
    WavHeader header;
    switch (ReadWavHeader(bytes, size, header)) {
    case WavHeaderRead::NeedMore:
        return WavLayoutRead::NeedMore;
    case WavHeaderRead::NotWav:
        return WavLayoutRead::NotIntegerPcm;
    case WavHeaderRead::Read:
        break;
    }
    // Read comes back only once a data chunk follows a "fmt " chunk, so format is always set here.
    if (!TakeIntegerPcm(*header.format, layout))
        return WavLayoutRead::NotIntegerPcm;
    layout.dataOffset = header.data->at;
    layout.dataBytes = header.DataBytes();
    return WavLayoutRead::Read;
}
