#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "inspection/input_kind.h"
#include "layouts/layout_catalogue.h"

// Which of the page's three layout tables an input is offered.
enum class LayoutFamily { Atmos, Ac3, TrueHd };

// `channels` argument of OfferLayouts that offers the whole table with the default Atmos entry preselected.
constexpr int kAllLayouts = -1;

extern const wchar_t* const kUnsupportedLayoutText;
extern const wchar_t* const kTrueHdAtmosCoreText;
extern const wchar_t* const kTrueHdCoreText;
extern const wchar_t* const kUnsupportedFormatText;

// Either a rejection (non-empty `rejection`) or the table, the channel count to match in it, and the input kind.
struct Classification {
    std::wstring rejection;
    LayoutFamily family = LayoutFamily::Atmos;
    int channels = kAllLayouts;
    InputKind kind = InputKind::Ac3;

    bool accepted() const { return rejection.empty(); }
};

// Decides the input kind from the first audio stream: codec text ignoring case, layout text exactly.
Classification ClassifyInput(const std::wstring& codecText, const std::wstring& layoutText, int channels);

// The combo box offers entries [0, count) of the table with `selected` preselected.
struct LayoutOffer {
    std::size_t count = 0;
    std::size_t selected = 0;
};

// Channel-based inputs are offered the table up to the first entry with exactly `channels` channels; no such entry
// means the input cannot be decoded (the page rejects it with kUnsupportedLayoutText).
std::optional<LayoutOffer> OfferLayouts(const LayoutTable& table, int channels);

// The three tables an input can be offered, as whoever holds them keeps them.
struct LayoutTableSet {
    const LayoutTable& atmos;
    const LayoutTable& ac3;
    const LayoutTable& truehd;

    const LayoutTable& Of(LayoutFamily family) const;
};

// What inspection decides from the first audio stream: a rejection text, or the kind, the table and the offer in it.
struct InputDecision {
    std::wstring rejection;
    InputKind kind = InputKind::Ac3;
    LayoutFamily family = LayoutFamily::Atmos;
    int channels = kAllLayouts;
    LayoutOffer offer;

    bool accepted() const { return rejection.empty(); }
};

// ClassifyInput, then OfferLayouts in the table of its family; a channel count no entry has is rejected as an
// unsupported layout, since no offered layout could hold it.
InputDecision DecideInput(const std::wstring& codecText, const std::wstring& layoutText, int channels,
                          const LayoutTableSet& tables);

// The combo box text of an entry, e.g. "5.1 - L, R, C, LFE, Ls, Rs".
std::string LayoutItemText(const LayoutEntry& entry);

// TrueHD's highest data rate: no stream carries more, so a bare stream's size bounds its length from below.
constexpr int64_t kTrueHdMaxBitRate = 18000000;

// What the demuxer read of the input's length.
struct DemuxedLength {
    double seconds = 0;       // 0 when the demuxer has none
    bool fromBitRate = false; // worked out from the file's size and the stream's declared rate, not from timestamps
    int64_t bitRate = 0;      // the rate the stream declares (a TrueHD stream's peak); 0 when it declares none
    uint64_t fileBytes = 0;
};

// The input's timing: the demuxer's duration, except for a bare TrueHD stream, whose demuxer knows no timestamps and
// whose rate varies: its duration is the bound of its size over its declared peak, or over TrueHD's highest rate.
InputTiming TimingOf(InputKind kind, std::string_view demuxer, const DemuxedLength& length, int sampleRate);
