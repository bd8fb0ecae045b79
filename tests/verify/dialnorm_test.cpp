#include "verify/dialnorm.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

Bytes Fixture(const std::string& name) {
    std::ifstream file(std::string(OMBRIVOX_DIALNORM_FIXTURES) + "/" + name, std::ios::binary);
    EXPECT_TRUE(file) << name << " is missing: tests/fixtures/make-dialnorm-fixtures makes it";
    return Bytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

std::optional<std::tuple<int, int, int>> Tally(const std::optional<DialnormFigures>& figures) {
    if (!figures)
        return std::nullopt;
    return std::make_tuple(figures->first, figures->lowest, figures->highest);
}

std::optional<std::tuple<int, int, int>> Levels(int first, int lowest, int highest) {
    return std::make_tuple(first, lowest, highest);
}

// The frames of an elementary stream, each cut out as its header says; stops where none is read.
std::vector<Bytes> Frames(const Bytes& stream) {
    std::vector<Bytes> frames;
    for (std::size_t at = 0; at < stream.size();) {
        const auto frame = ReadSyncFrame(stream.data() + at, stream.size() - at);
        if (!frame)
            break;
        frames.emplace_back(stream.begin() + at, stream.begin() + at + frame->bytes);
        at += frame->bytes;
    }
    return frames;
}

Bytes Joined(const std::vector<Bytes>& frames) {
    Bytes packet;
    for (const auto& frame : frames)
        packet.insert(packet.end(), frame.begin(), frame.end());
    return packet;
}

// Writes `count` bits of `value` at bit `at`, most significant first.
void SetBits(Bytes& frame, std::size_t at, unsigned count, unsigned value) {
    for (unsigned i = 0; i < count; ++i, ++at) {
        const auto mask = static_cast<unsigned char>(0x80u >> (at % 8));
        if (value >> (count - 1 - i) & 1u)
            frame[at / 8] |= mask;
        else
            frame[at / 8] &= static_cast<unsigned char>(~mask);
    }
}

// Rewrites the last 16 bits, as crc2, so that a frame changed by hand is whole again.
Bytes Sealed(Bytes frame) {
    const uint16_t crc = A52Crc(frame.data() + 2, frame.size() - 4);
    frame[frame.size() - 2] = static_cast<unsigned char>(crc >> 8);
    frame[frame.size() - 1] = static_cast<unsigned char>(crc);
    return frame;
}

// E-AC-3 fields at their fixed places.
constexpr std::size_t kStrmtypAt = 16;
constexpr std::size_t kSubstreamidAt = 18;
constexpr std::size_t kBsidAt = 40;
constexpr std::size_t kEac3DialnormAt = 45;

std::size_t Tallied(DialnormTally& tally, const Bytes& packet) {
    return tally.AddPacket(packet.data(), packet.size());
}

TEST(Dialnorm, EncodedStreamsGiveTheirLevelInEveryFrame) {
    // In AC-3 acmod decides which mix levels come before dialnorm, moving it by 0, 2 or 4 bits; in E-AC-3 none do.
    const struct {
        const char* file;
        unsigned bsid;
        unsigned acmod;
        int db;
    } streams[] = {
        {"ac3-mono-27.ac3", 8, 1, -27},
        {"ac3-stereo-44k-27.ac3", 8, 2, -27},
        {"ac3-2.1-1.ac3", 8, 2, -1},
        {"ac3-3.0-32k-27.ac3", 8, 3, -27},
        {"ac3-3.0back-27.ac3", 8, 4, -27},
        {"ac3-4.0-27.ac3", 8, 5, -27},
        {"ac3-quad-27.ac3", 8, 6, -27},
        {"ac3-5.1-27.ac3", 8, 7, -27},
        {"ac3-5.1-alternate-31.ac3", 6, 7, -31},
        {"eac3-mono-20.eac3", 16, 1, -20},
        {"eac3-stereo-32k-20.eac3", 16, 2, -20},
        {"eac3-4.0-44k-9.eac3", 16, 5, -9},
        {"eac3-5.1-20.eac3", 16, 7, -20},
    };
    for (const auto& stream : streams) {
        SCOPED_TRACE(stream.file);
        const Bytes bytes = Fixture(stream.file);
        const auto frames = Frames(bytes);
        EXPECT_GE(frames.size(), 3u);
        EXPECT_EQ(Joined(frames).size(), bytes.size()) << "every frame is read, each as long as its header says";
        for (const auto& frame : frames) {
            const auto info = ReadSyncFrame(frame.data(), frame.size());
            ASSERT_TRUE(info);
            EXPECT_EQ(info->bsid, stream.bsid);
            EXPECT_EQ(info->acmod, stream.acmod);
            EXPECT_TRUE(info->programme);
            EXPECT_EQ(info->dialnormDb, stream.db);
            EXPECT_FALSE(info->secondDialnormDb);
        }
        // The whole stream in one packet, as a container may pack several frames.
        DialnormTally tally;
        EXPECT_EQ(Tallied(tally, bytes), bytes.size());
        EXPECT_EQ(Tally(tally.Figures()), Levels(stream.db, stream.db, stream.db));
        EXPECT_FALSE(tally.Figures()->Changes());
    }
}

TEST(Dialnorm, ChangingStreamsGiveFirstLowestAndHighest) {
    const struct {
        const char* file;
        int first;
        int lowest;
        int highest;
    } streams[] = {
        {"ac3-stereo-changes.ac3", -27, -31, -24},
        {"eac3-5.1-changes.eac3", -20, -24, -20},
    };
    for (const auto& stream : streams) {
        SCOPED_TRACE(stream.file);
        const Bytes bytes = Fixture(stream.file);
        DialnormTally framePerPacket;
        for (const auto& frame : Frames(bytes))
            EXPECT_EQ(Tallied(framePerPacket, frame), frame.size());
        EXPECT_EQ(Tally(framePerPacket.Figures()), Levels(stream.first, stream.lowest, stream.highest));
        EXPECT_TRUE(framePerPacket.Figures()->Changes());
        DialnormTally onePacket;
        Tallied(onePacket, bytes);
        EXPECT_EQ(Tally(onePacket.Figures()), Tally(framePerPacket.Figures()));
    }
}

// An E-AC-3 packet holds the independent frame first, then its dependent substreams' frames; another programme's
// frames may follow too. Only independent substream 0 is the programme.
TEST(Dialnorm, OnlyTheProgrammesFramesCount) {
    const Bytes independent = Frames(Fixture("eac3-stereo-32k-20.eac3")).at(0);
    const struct {
        unsigned strmtyp;
        unsigned substreamid;
        bool programme;
    } kinds[] = {
        {1, 0, false},                // dependent
        {1, 3, false}, {0, 1, false}, // a second programme
        {2, 1, false}, {2, 0, true},  // converted from AC-3, still the programme
    };
    for (const auto& kind : kinds) {
        SCOPED_TRACE(testing::Message() << "strmtyp " << kind.strmtyp << ", substreamid " << kind.substreamid);
        Bytes other = independent;
        SetBits(other, kStrmtypAt, 2, kind.strmtyp);
        SetBits(other, kSubstreamidAt, 3, kind.substreamid);
        SetBits(other, kEac3DialnormAt, 5, 9);
        other = Sealed(other);
        const auto info = ReadSyncFrame(other.data(), other.size());
        ASSERT_TRUE(info) << "the changed frame is whole";
        EXPECT_EQ(info->dialnormDb, -9);
        EXPECT_EQ(info->programme, kind.programme);

        DialnormTally tally;
        const Bytes packet = Joined({independent, other});
        EXPECT_EQ(Tallied(tally, packet), packet.size());
        EXPECT_EQ(Tally(tally.Figures()), kind.programme ? Levels(-20, -20, -9) : Levels(-20, -20, -20));
        DialnormTally alone;
        Tallied(alone, other);
        EXPECT_EQ(Tally(alone.Figures()), kind.programme ? Levels(-9, -9, -9) : std::nullopt);
    }
    // An AC-3 frame with an E-AC-3 dependent behind it, as extra channels ride on an AC-3 core.
    Bytes dependent = independent;
    SetBits(dependent, kStrmtypAt, 2, 1);
    const Bytes packet = Joined({Frames(Fixture("ac3-5.1-27.ac3")).at(0), Sealed(dependent)});
    DialnormTally tally;
    EXPECT_EQ(Tallied(tally, packet), packet.size());
    EXPECT_EQ(Tally(tally.Figures()), Levels(-27, -27, -27));
}

// Writes fields one after another into a zeroed frame.
class FrameWriter {
public:
    explicit FrameWriter(std::size_t bytes) : frame(bytes) {}
    FrameWriter& Put(unsigned count, unsigned value) {
        SetBits(frame, at, count, value);
        at += count;
        return *this;
    }
    Bytes Done() const { return Sealed(frame); }

private:
    Bytes frame;
    std::size_t at = 0;
};

// No encoder at hand writes dual mono (acmod 0), so its frames are written field by field: a header of the smallest
// frame size followed by zeros. The second level comes after the optional fields the first channel may carry.
TEST(Dialnorm, DualMonoGivesBothLevelsAndTalliesTheFirstChannel) {
    const struct {
        bool compr;
        bool langcod;
        bool audprodi;
        unsigned dialnorm;
        unsigned dialnorm2;
        int db;
        int db2;
    } cases[] = {
        {false, false, false, 20, 5, -20, -5}, {true, false, false, 20, 5, -20, -5},
        {false, true, false, 20, 5, -20, -5},  {false, false, true, 20, 5, -20, -5},
        {true, true, true, 31, 1, -31, -1},    {true, true, true, 0, 0, -31, -31}, // 0 stands for -31 dB
        {false, false, false, 1, 31, -1, -31},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "compr " << c.compr << ", langcod " << c.langcod << ", audprodi "
                                        << c.audprodi << ", dialnorm " << c.dialnorm << ", " << c.dialnorm2);
        // fscod 0 and frmsizecod 0: 128 bytes; bsid 8, bsmod 0, acmod 0, no LFE.
        FrameWriter ac3(128);
        ac3.Put(16, 0x0B77).Put(16, 0).Put(2, 0).Put(6, 0).Put(5, 8).Put(3, 0).Put(3, 0).Put(1, 0);
        ac3.Put(5, c.dialnorm).Put(1, c.compr);
        if (c.compr)
            ac3.Put(8, 0xFF);
        ac3.Put(1, c.langcod);
        if (c.langcod)
            ac3.Put(8, 0xFF);
        ac3.Put(1, c.audprodi);
        if (c.audprodi)
            ac3.Put(5, 0x1F).Put(2, 3);
        ac3.Put(5, c.dialnorm2).Put(1, 1).Put(8, 0xFF);
        // E-AC-3 has only the compression gain between the two: strmtyp 0, substreamid 0, 64 words, fscod 0,
        // numblkscod 3, acmod 0, no LFE, bsid 16.
        FrameWriter eac3(128);
        eac3.Put(16, 0x0B77).Put(2, 0).Put(3, 0).Put(11, 63).Put(2, 0).Put(2, 3).Put(3, 0).Put(1, 0).Put(5, 16);
        eac3.Put(5, c.dialnorm).Put(1, c.compr);
        if (c.compr)
            eac3.Put(8, 0xFF);
        eac3.Put(5, c.dialnorm2).Put(1, 1).Put(8, 0xFF);

        for (const Bytes& frame : {ac3.Done(), eac3.Done()}) {
            const auto info = ReadSyncFrame(frame.data(), frame.size());
            ASSERT_TRUE(info);
            EXPECT_EQ(info->acmod, 0u);
            EXPECT_EQ(info->dialnormDb, c.db);
            EXPECT_EQ(info->secondDialnormDb, c.db2);
            DialnormTally tally;
            Tallied(tally, frame);
            EXPECT_EQ(Tally(tally.Figures()), Levels(c.db, c.db, c.db));
        }
    }
}

// Header fields set by hand, the frame sealed again: what is refused is refused for the value, not for the CRC.
TEST(Dialnorm, ReservedValuesAndOtherBitStreamIdsAreRefused) {
    const struct {
        const char* what;
        const char* file;
        std::size_t at;
        unsigned count;
        unsigned value;
        bool read;
    } cases[] = {
        {"AC-3 bsid 0", "ac3-mono-27.ac3", kBsidAt, 5, 0, true},
        {"AC-3 bsid 6", "ac3-mono-27.ac3", kBsidAt, 5, 6, true},
        {"bsid 9", "ac3-mono-27.ac3", kBsidAt, 5, 9, false},
        {"bsid 10", "ac3-mono-27.ac3", kBsidAt, 5, 10, false},
        {"AC-3 fscod 3", "ac3-mono-27.ac3", 32, 2, 3, false},
        {"frmsizecod 38", "ac3-mono-27.ac3", 34, 6, 38, false},
        {"E-AC-3 bsid 11", "eac3-mono-20.eac3", kBsidAt, 5, 11, true},
        {"bsid 17", "eac3-mono-20.eac3", kBsidAt, 5, 17, false},
        {"bsid 31", "eac3-mono-20.eac3", kBsidAt, 5, 31, false},
        {"strmtyp 3", "eac3-mono-20.eac3", kStrmtypAt, 2, 3, false},
        {"frmsiz 0: a frame of 2 bytes, too short for its header", "eac3-mono-20.eac3", 21, 11, 0, false},
        {"fscod 3, fscod2 0", "eac3-mono-20.eac3", 32, 4, 0xC, true},
        {"fscod 3, fscod2 3", "eac3-mono-20.eac3", 32, 4, 0xF, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes frame = Frames(Fixture(c.file)).at(0);
        SetBits(frame, c.at, c.count, c.value);
        frame = Sealed(frame);
        EXPECT_EQ(ReadSyncFrame(frame.data(), frame.size()).has_value(), c.read);
        DialnormTally tally;
        Tallied(tally, frame);
        EXPECT_EQ(tally.Figures().has_value(), c.read);
    }
}

// Each case is an exact-size copy, so AddressSanitizer stops any read past its end.
TEST(Dialnorm, CutAndDamagedFramesGiveNothing) {
    for (const char* file : {"ac3-mono-27.ac3", "eac3-mono-20.eac3"}) {
        SCOPED_TRACE(file);
        const Bytes frame = Frames(Fixture(file)).at(0);
        for (std::size_t size = 0; size < frame.size(); ++size) {
            const Bytes cut(frame.begin(), frame.begin() + size);
            DialnormTally tally;
            EXPECT_EQ(Tallied(tally, cut), 0u) << size;
            EXPECT_FALSE(tally.Figures()) << size;
            EXPECT_FALSE(ReadSyncFrame(cut.data(), cut.size())) << size;
        }
        for (std::size_t bit = 0; bit < frame.size() * 8; ++bit) {
            Bytes damaged = frame;
            damaged[bit / 8] ^= static_cast<unsigned char>(0x80u >> (bit % 8));
            DialnormTally tally;
            Tallied(tally, damaged);
            ASSERT_FALSE(tally.Figures()) << "bit " << bit;
        }
    }
    // A damaged frame whose size is intact is stepped over; the next frame in the packet still counts.
    const auto frames = Frames(Fixture("ac3-stereo-changes.ac3"));
    ASSERT_EQ(frames.size(), 12u);
    Bytes damaged = frames[4]; // -31 dB
    damaged[damaged.size() / 2] ^= 0x10;
    const Bytes packet = Joined({frames[3], damaged, frames[8]});
    DialnormTally tally;
    EXPECT_EQ(Tallied(tally, packet), packet.size());
    EXPECT_EQ(Tally(tally.Figures()), Levels(-27, -27, -24));
    // A frame cut short at the packet's end ends the packet there.
    const Bytes cutAtEnd(packet.begin(), packet.end() - 1);
    DialnormTally cutTally;
    EXPECT_EQ(Tallied(cutTally, cutAtEnd), frames[3].size() + damaged.size());
    EXPECT_EQ(Tally(cutTally.Figures()), Levels(-27, -27, -27));
}

TEST(Dialnorm, OtherBytesGiveNothing) {
    Bytes noise(65536);
    uint32_t state = 2463534242u;
    for (auto& byte : noise) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        byte = static_cast<unsigned char>(state);
    }
    Bytes syncs;
    for (int i = 0; i < 4096; ++i)
        syncs.insert(syncs.end(), {0x0B, 0x77});
    Bytes syncThenNoise = {0x0B, 0x77};
    syncThenNoise.insert(syncThenNoise.end(), noise.begin(), noise.begin() + 4096);
    const std::string text = "This is not a syncframe.";
    const struct {
        const char* name;
        Bytes packet;
    } cases[] = {
        {"empty", {}},
        {"zeros", Bytes(4096)},
        {"text", Bytes(text.begin(), text.end())},
        {"noise", noise},
        {"sync words only", syncs},
        {"a sync word, then noise", syncThenNoise},
        {"TrueHD", Fixture("truehd-stereo.thd")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DialnormTally tally;
        Tallied(tally, c.packet);
        EXPECT_FALSE(tally.Figures());
    }
}

} // namespace
