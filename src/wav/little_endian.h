#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// Byte by byte: a header buffer carries no alignment promise, and the host's byte order is not the file's.
inline uint16_t ReadLe16(const unsigned char* at) {
    return static_cast<uint16_t>(at[0] | at[1] << 8);
}

inline uint32_t ReadLe32(const unsigned char* at) {
    return static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 | static_cast<uint32_t>(at[2]) << 16 |
           static_cast<uint32_t>(at[3]) << 24;
}

inline uint64_t ReadLe64(const unsigned char* at) {
    return static_cast<uint64_t>(ReadLe32(at)) | static_cast<uint64_t>(ReadLe32(at + 4)) << 32;
}

inline void WriteLe32(unsigned char* at, uint32_t value) {
    for (std::size_t i = 0; i < 4; ++i)
        at[i] = static_cast<unsigned char>(value >> (8 * i));
}

// A chunk's or a form's four-character tag.
inline bool HasTag(const unsigned char* at, const char* tag) {
    return std::memcmp(at, tag, 4) == 0;
}

// A signed little-endian sample of 2, 3 or 4 bytes.
inline int32_t ReadLeSigned(const unsigned char* at, unsigned bytes) {
    switch (bytes) {
    case 2:
        return static_cast<int16_t>(ReadLe16(at));
    case 3:
        // Sign-extends the 24-bit value through the top byte.
        return static_cast<int32_t>(static_cast<uint32_t>(at[0]) << 8 | static_cast<uint32_t>(at[1]) << 16 |
                                    static_cast<uint32_t>(at[2]) << 24) /
               256;
    default:
        return static_cast<int32_t>(ReadLe32(at));
    }
}
