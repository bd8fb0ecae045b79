#pragma once

// WAV and RF64 headers made byte by byte, for the tests of the readers that take them apart.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "wav/rf64_header.h"

inline std::string Le(uint64_t value, int bytes) {
    std::string text;
    for (int i = 0; i < bytes; ++i)
        text += static_cast<char>(value >> (8 * i));
    return text;
}

inline std::string Chunk(const std::string& tag, const std::string& body, uint32_t size) {
    return tag + Le(size, 4) + body + (body.size() % 2 ? std::string(1, '\0') : "");
}
inline std::string Chunk(const std::string& tag, const std::string& body) {
    return Chunk(tag, body, static_cast<uint32_t>(body.size()));
}

inline std::string Format(unsigned tag, unsigned channels, unsigned bits, unsigned block) {
    return Le(tag, 2) + Le(channels, 2) + Le(48000, 4) + Le(48000 * block, 4) + Le(block, 2) + Le(bits, 2);
}

// WAVE_FORMAT_EXTENSIBLE with `valid` bits, a channel mask and a subformat GUID starting with `subtype`.
inline std::string Extensible(unsigned channels, unsigned bits, unsigned valid, unsigned subtype = 1,
                              uint32_t mask = 0x60F) {
    return Format(0xFFFE, channels, bits, channels * bits / 8) + Le(22, 2) + Le(valid, 2) + Le(mask, 4) +
           Le(subtype, 4) + std::string("\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 12);
}

inline std::string Riff(const std::string& chunks, const char* tag = "RIFF") {
    return tag + Le(0xFFFFFFFF, 4) + "WAVE" + chunks;
}

using Rf64Header = std::array<unsigned char, kRf64HeaderBytes>;

inline void PutTag(Rf64Header& h, size_t at, const char* tag) {
    std::memcpy(h.data() + at, tag, 4);
}

inline void PutLe(Rf64Header& h, size_t at, uint32_t value, size_t bytes) {
    for (size_t i = 0; i < bytes; ++i)
        h[at + i] = static_cast<unsigned char>(value >> (8 * i));
}

// The launcher's RF64 header for `channels` speakers with `mask`, cut where the completion step stops reading; the
// ds64 sizes and fmt rates are plausible filler.
inline Rf64Header LauncherRf64Header(unsigned channels, uint32_t mask) {
    Rf64Header h{};
    PutTag(h, 0, "RF64");
    PutLe(h, 4, 0xFFFFFFFF, 4);
    PutTag(h, 8, "WAVE");
    PutTag(h, 12, "ds64");
    PutLe(h, 16, 28, 4);
    PutLe(h, 20, 0x12345678, 4);
    PutTag(h, 48, "fmt ");
    PutLe(h, 52, 40, 4);
    PutLe(h, 56, 0xFFFE, 2);
    PutLe(h, 58, channels, 2);
    PutLe(h, 60, 48000, 4);
    PutLe(h, 64, 48000 * 3 * channels, 4);
    PutLe(h, 68, 3 * channels, 2);
    PutLe(h, 70, 24, 2);
    PutLe(h, 72, 22, 2);
    PutLe(h, 74, 24, 2);
    PutLe(h, 76, mask, 4);
    return h;
}
