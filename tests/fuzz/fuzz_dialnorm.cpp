// A packet to the dialogue level's syncframe reader and tally.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "verify/dialnorm.h"

namespace {

bool InRange(int db) {
    return db >= -31 && db <= -1;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    // A copy of exactly the given length, so any read past it is caught.
    std::vector<unsigned char> packet(data + 1, data + size);
    // With the first byte odd the last two bytes become the CRC, so changed headers get past the check and are read.
    if (data[0] % 2 == 1 && packet.size() >= 4) {
        const uint16_t crc = A52Crc(packet.data() + 2, packet.size() - 4);
        packet[packet.size() - 2] = static_cast<unsigned char>(crc >> 8);
        packet[packet.size() - 1] = static_cast<unsigned char>(crc);
    }

    DialnormTally tally;
    if (tally.AddPacket(packet.data(), packet.size()) > packet.size())
        std::abort();
    if (const auto& figures = tally.Figures()) {
        if (!InRange(figures->lowest) || !InRange(figures->highest) || figures->first < figures->lowest ||
            figures->first > figures->highest)
            std::abort();
    }

    const auto frame = ReadSyncFrame(packet.data(), packet.size());
    if (!frame)
        return 0;
    if (frame->bytes > packet.size() || !InRange(frame->dialnormDb))
        std::abort();
    if (frame->secondDialnormDb.has_value() != (frame->acmod == 0) ||
        (frame->secondDialnormDb && !InRange(*frame->secondDialnormDb)))
        std::abort();
    // A frame read alone is walked whole, and tallied when it is the programme's.
    DialnormTally alone;
    if (alone.AddPacket(packet.data(), frame->bytes) != frame->bytes)
        std::abort();
    if (alone.Figures().has_value() != frame->programme ||
        (frame->programme && alone.Figures()->first != frame->dialnormDb))
        std::abort();
    return 0;
}
