#pragma once

// The dialogue level (dialnorm) of AC-3 and E-AC-3 streams, read from the bit stream information of every syncframe
// of the packets the demuxer hands over.
#include <cstddef>
#include <cstdint>
#include <optional>

#include "verify/figures.h"

// What one syncframe's header says about its dialogue level.
struct SyncFrameInfo {
    std::size_t bytes = 0; // the whole frame, as its header gives it
    unsigned bsid = 0;     // 0 to 8: AC-3 (6 is the alternate syntax); 11 to 16: E-AC-3
    unsigned acmod = 0;
    // AC-3, or E-AC-3's independent substream 0 (strmtyp 0 or 2): the programme whose level is reported; dependent
    // substreams and further independent programmes are not.
    bool programme = false;
    int dialnormDb = -31; // -31 to -1
    // Dual mono (acmod 0) only: the second channel's own level, read but never tallied. The two channels are separate
    // programmes (two languages, say), each normalised on its own; one tally of both would report a change over time
    // where there is none, so the first channel's level stands for the stream.
    std::optional<int> secondDialnormDb;
};

// A/52's CRC of `size` bytes (x^16 + x^15 + x^2 + 1, most significant bit first, from 0). A whole frame's
// crc1 and crc2 make it zero over everything after the sync word.
uint16_t A52Crc(const unsigned char* data, std::size_t size);

// The syncframe at the start of `data`: nothing when no sync word starts it, its header is out of range (AC-3 bsid
// above 8, E-AC-3 bsid outside 11 to 16, a reserved rate, size or stream type), it runs past `size`, or its CRC fails.
std::optional<SyncFrameInfo> ReadSyncFrame(const unsigned char* data, std::size_t size);

// The dialogue level over a whole stream, fed packet by packet; for AC-3 and E-AC-3 streams only.
class DialnormTally {
public:
    // Reads the packet's syncframes one after the other, each as long as its header says, and tallies the programme's
    // frames. A frame whose CRC fails is skipped; where no whole frame starts, the rest of the packet is. Returns how
    // many bytes were walked as frames: the packet's size when every frame in it was whole.
    std::size_t AddPacket(const unsigned char* data, std::size_t size);

    // Nothing until a programme frame gave a value.
    const std::optional<DialnormFigures>& Figures() const { return figures; }

private:
    std::optional<DialnormFigures> figures;
};
