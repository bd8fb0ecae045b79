#include "verify/dialnorm.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace {

constexpr unsigned char kSync0 = 0x0B;
constexpr unsigned char kSync1 = 0x77;
// Up to bsid, which lies at the same place in both syntaxes: it tells them apart.
constexpr std::size_t kHeadBytes = 6;
constexpr unsigned kLastAc3Bsid = 8;
constexpr unsigned kFirstEac3Bsid = 11;
constexpr unsigned kLastEac3Bsid = 16;
constexpr unsigned kReserved = 3; // of fscod and strmtyp alike

// Most significant bit first, as A/52 lays out every field; reading past the end gives zeros and marks the overrun.
class BitReader {
public:
    BitReader(const unsigned char* bytes, std::size_t size) : data(bytes), bits(size * 8) {}

    unsigned Read(unsigned count) {
        unsigned value = 0;
        for (unsigned i = 0; i < count; ++i, ++position) {
            if (position >= bits) {
                overrun = true;
                return 0;
            }
            value = value << 1 | ((data[position / 8] >> (7 - position % 8)) & 1u);
        }
        return value;
    }

    bool Flag() { return Read(1) != 0; }
    void Skip(unsigned count) { Read(count); }
    bool Overrun() const { return overrun; }

private:
    const unsigned char* data;
    std::size_t bits;
    std::size_t position = 0;
    bool overrun = false;
};

constexpr std::array<uint16_t, 256> MakeCrcTable() {
    std::array<uint16_t, 256> table{};
    for (unsigned i = 0; i < 256; ++i) {
        unsigned crc = i << 8;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x8000u) ? (crc << 1) ^ 0x8005u : crc << 1;
        table[i] = static_cast<uint16_t>(crc);
    }
    return table;
}
constexpr std::array<uint16_t, 256> kCrcTable = MakeCrcTable();

unsigned BsidOf(const unsigned char* data) {
    return data[5] >> 3;
}

bool IsAc3(unsigned bsid) {
    return bsid <= kLastAc3Bsid;
}

bool IsEac3(unsigned bsid) {
    return bsid >= kFirstEac3Bsid && bsid <= kLastEac3Bsid;
}

// A/52's frame size table in 16-bit words: per kbit/s of the nominal rate 2 at 48 kHz and 3 at 32 kHz; at 44.1 kHz
// 320/147 rounded down, one more in the odd codes, which pad.
std::optional<std::size_t> Ac3FrameBytes(unsigned fscod, unsigned frmsizecod) {
    constexpr unsigned kKbps[] = {32,  40,  48,  56,  64,  80,  96,  112, 128, 160,
                                  192, 224, 256, 320, 384, 448, 512, 576, 640};
    if (fscod == kReserved || frmsizecod / 2 >= std::size(kKbps))
        return std::nullopt;
    const unsigned kbps = kKbps[frmsizecod / 2];
    const unsigned words = fscod == 0 ? kbps * 2 : fscod == 2 ? kbps * 3 : kbps * 320 / 147 + (frmsizecod & 1);
    return std::size_t{words} * 2;
}

// The frame's length from its header alone: nothing when no sync word starts `data` or the header is out of range.
std::optional<std::size_t> FrameBytes(const unsigned char* data, std::size_t size) {
    if (size < kHeadBytes || data[0] != kSync0 || data[1] != kSync1)
        return std::nullopt;
    const unsigned bsid = BsidOf(data);
    if (IsAc3(bsid))
        return Ac3FrameBytes(data[4] >> 6, data[4] & 0x3Fu);
    // After fscod 3 comes fscod2, where 3 is reserved too.
    if (!IsEac3(bsid) || data[2] >> 6 == kReserved || (data[4] >> 4 & 0x0Fu) == 0x0Fu)
        return std::nullopt;
    const unsigned frmsiz = (data[2] & 0x07u) << 8 | data[3];
    return (std::size_t{frmsiz} + 1) * 2;
}

int DialnormDb(unsigned code) {
    // Code 0 is reserved, and decoders take it as -31 dB.
    return code == 0 ? -31 : -static_cast<int>(code);
}

void ReadAc3Bsi(BitReader& bits, SyncFrameInfo& frame) {
    bits.Skip(16 + 16 + 2 + 6); // syncword, crc1, fscod, frmsizecod
    frame.bsid = bits.Read(5);
    bits.Skip(3); // bsmod
    frame.acmod = bits.Read(3);
    if ((frame.acmod & 1) && frame.acmod != 1)
        bits.Skip(2); // cmixlev: three front channels
    if (frame.acmod & 4)
        bits.Skip(2); // surmixlev: a surround channel
    if (frame.acmod == 2)
        bits.Skip(2); // dsurmod
    bits.Skip(1);     // lfeon
    frame.dialnormDb = DialnormDb(bits.Read(5));
    frame.programme = true;
    if (frame.acmod != 0)
        return;
    if (bits.Flag())
        bits.Skip(8); // compr
    if (bits.Flag())
        bits.Skip(8); // langcod
    if (bits.Flag())
        bits.Skip(5 + 2); // mixlevel, roomtyp
    frame.secondDialnormDb = DialnormDb(bits.Read(5));
}

void ReadEac3Bsi(BitReader& bits, SyncFrameInfo& frame) {
    bits.Skip(16); // syncword
    const unsigned strmtyp = bits.Read(2);
    const unsigned substreamid = bits.Read(3);
    bits.Skip(11);    // frmsiz
    bits.Skip(2 + 2); // fscod, then fscod2 or numblkscod
    frame.acmod = bits.Read(3);
    bits.Skip(1); // lfeon
    frame.bsid = bits.Read(5);
    frame.dialnormDb = DialnormDb(bits.Read(5));
    // strmtyp 0 and 2 are independent (2 converted from AC-3), 1 dependent.
    frame.programme = strmtyp != 1 && substreamid == 0;
    if (bits.Flag())
        bits.Skip(8); // compr
    if (frame.acmod == 0)
        frame.secondDialnormDb = DialnormDb(bits.Read(5));
}

} // namespace

uint16_t A52Crc(const unsigned char* data, std::size_t size) {
    unsigned crc = 0;
    for (std::size_t i = 0; i < size; ++i)
        crc = (crc << 8 ^ kCrcTable[(crc >> 8 ^ data[i]) & 0xFFu]) & 0xFFFFu;
    return static_cast<uint16_t>(crc);
}

namespace {

// The header of a frame of `bytes` bytes, unchecked against its CRC.
std::optional<SyncFrameInfo> ReadHeader(const unsigned char* data, std::size_t bytes) {
    SyncFrameInfo frame;
    frame.bytes = bytes;
    BitReader bits(data, bytes);
    if (IsAc3(BsidOf(data)))
        ReadAc3Bsi(bits, frame);
    else
        ReadEac3Bsi(bits, frame);
    if (bits.Overrun())
        return std::nullopt;
    return frame;
}

bool Whole(const unsigned char* data, std::size_t bytes) {
    return A52Crc(data + 2, bytes - 2) == 0;
}

} // namespace

std::optional<SyncFrameInfo> ReadSyncFrame(const unsigned char* data, std::size_t size) {
    const auto bytes = FrameBytes(data, size);
    if (!bytes || *bytes > size || !Whole(data, *bytes))
        return std::nullopt;
    return ReadHeader(data, *bytes);
}

std::size_t DialnormTally::AddPacket(const unsigned char* data, std::size_t size) {
    std::size_t at = 0;
    while (at < size) {
        const auto bytes = FrameBytes(data + at, size - at);
        if (!bytes || *bytes > size - at)
            break;
        const auto frame = ReadHeader(data + at, *bytes);
        const int db = frame ? frame->dialnormDb : 0;
        // Only a level the figures do not hold yet must come from a whole frame: a damaged one that reads a level
        // already seen changes nothing, so the CRC runs on the first frame and on changes alone.
        const bool moves = !figures || db < figures->lowest || db > figures->highest;
        if (frame && frame->programme && (!moves || Whole(data + at, *bytes))) {
            if (!figures)
                figures = DialnormFigures{db, db, db};
            figures->lowest = std::min(figures->lowest, db);
            figures->highest = std::max(figures->highest, db);
        }
        at += *bytes;
    }
    return at;
}
