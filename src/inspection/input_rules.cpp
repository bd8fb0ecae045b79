/*
 * Turns FFmpeg's text for the first audio stream into a decision. ClassifyInput picks a kind and a
 * layout family from the codec name, OfferLayouts finds how much of that family's table to offer,
 * and DecideInput joins the two, turning either failure into a rejection text. TimingOf separately
 * works out the input's length, bounding a bare TrueHD stream's from its size.
 */
#include "inspection/input_rules.h"

#include <algorithm>

#include "media/container.h"

const wchar_t* const kUnsupportedLayoutText = L"Channel layout is not currently supported!";
const wchar_t* const kTrueHdAtmosCoreText = L"TrueHD + Dolby Atmos + Core is not supported!";
const wchar_t* const kTrueHdCoreText = L"TrueHD + Core is not supported!";
const wchar_t* const kUnsupportedFormatText = L"Unsupported file format at the moment!";

namespace {

// The atmos table's "7.1.4".
constexpr std::size_t kDefaultAtmosEntry = 7;

// FFmpeg's codec and profile names are ASCII; anything else must match exactly.
bool EqualsIgnoringCase(const std::wstring& text, const wchar_t* expected) {
    auto fold = [](wchar_t c) { return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c - L'A' + L'a') : c; };
    std::size_t i = 0;
    for (; i < text.size(); ++i) {
        // An expected string shorter than the text fails inside the loop; afterwards it must also
        // end exactly where the text does, so "eac3" and "eac3 atmos" never match each other.
        if (expected[i] == L'\0' || fold(text[i]) != fold(expected[i]))
            return false;
    }
    return expected[i] == L'\0';
}

bool EqualsAny(const std::wstring& text, std::initializer_list<const wchar_t*> candidates) {
    return std::any_of(candidates.begin(), candidates.end(),
                       [&](const wchar_t* candidate) { return EqualsIgnoringCase(text, candidate); });
}

bool IsSupportedInputLayout(const std::wstring& layoutText) {
    return std::any_of(supportedInputLayouts.begin(), supportedInputLayouts.end(),
                       [&](const wchar_t* supported) { return layoutText == supported; });
}

Classification Rejected(const wchar_t* text) {
    Classification result;
    result.rejection = text;
    return result;
}

Classification Accepted(LayoutFamily family, int channels, InputKind kind) {
    Classification result;
    result.family = family;
    result.channels = channels;
    result.kind = kind;
    return result;
}

} // namespace

Classification ClassifyInput(const std::wstring& codecText, const std::wstring& layoutText, int channels) {
    // Atmos inputs skip the layout check and are offered the whole atmos table.
    if (EqualsAny(codecText, {L"eac3 Dolby Digital Plus + Dolby Atmos", L"eac3 atmos"}))
        return Accepted(LayoutFamily::Atmos, kAllLayouts, InputKind::Eac3Atmos);
    if (EqualsAny(codecText, {L"truehd Dolby TrueHD + Dolby Atmos", L"truehd atmos"}))
        return Accepted(LayoutFamily::Atmos, kAllLayouts, InputKind::TrueHdAtmos);
    if (EqualsAny(codecText, {L"truehd"})) {
        if (!IsSupportedInputLayout(layoutText))
            return Rejected(kUnsupportedLayoutText);
        return Accepted(LayoutFamily::TrueHd, channels, InputKind::TrueHd);
    }
    // "ac3" and "eac3" share the Ac3 family and kind.
    if (EqualsAny(codecText, {L"ac3", L"eac3"})) {
        if (!IsSupportedInputLayout(layoutText))
            return Rejected(kUnsupportedLayoutText);
        return Accepted(LayoutFamily::Ac3, channels, InputKind::Ac3);
    }
    // The core variants get rejection texts of their own instead of the generic one.
    if (EqualsAny(codecText, {L"truehd atmos core"}))
        return Rejected(kTrueHdAtmosCoreText);
    if (EqualsAny(codecText, {L"truehd core"}))
        return Rejected(kTrueHdCoreText);
    return Rejected(kUnsupportedFormatText);
}

std::optional<LayoutOffer> OfferLayouts(const LayoutTable& table, int channels) {
    if (channels == kAllLayouts) {
        // The whole-table offer needs the default entry to exist: a table of 7 or fewer entries
        // offers nothing, while one of 12 gives count 12 with entry 7 selected.
        if (table.size() <= kDefaultAtmosEntry)
            return std::nullopt;
        return LayoutOffer{table.size(), kDefaultAtmosEntry};
    }
    for (std::size_t i = 0; i < table.size(); ++i) {
        // The first entry with exactly that many channel names wins, and count i + 1 cuts the list
        // there: a 6-channel input that meets it at index 3 is offered entries 0 to 3, with 3
        // selected.
        if (table[i].names.size() == static_cast<std::size_t>(channels))
            return LayoutOffer{i + 1, i};
    }
    return std::nullopt;
}

std::string LayoutItemText(const LayoutEntry& entry) {
    std::string text = entry.label + " - ";
    for (std::size_t i = 0; i < entry.names.size(); ++i) {
        if (i > 0)
            text += ", ";
        text += entry.names[i];
    }
    return text;
}

const LayoutTable& LayoutTableSet::Of(LayoutFamily family) const {
    switch (family) {
    case LayoutFamily::Ac3:
        return ac3;
    case LayoutFamily::TrueHd:
        return truehd;
    case LayoutFamily::Atmos:
        break;
    }
    // Atmos, and any value outside the enumeration, returns the atmos table.
    return atmos;
}

InputDecision DecideInput(const std::wstring& codecText, const std::wstring& layoutText, int channels,
                          const LayoutTableSet& tables) {
    InputDecision decision;
    const Classification found = ClassifyInput(codecText, layoutText, channels);
    if (!found.accepted()) {
        decision.rejection = found.rejection;
        return decision;
    }
    const std::optional<LayoutOffer> offer = OfferLayouts(tables.Of(found.family), found.channels);
    if (!offer) {
        // The family had no entry with a matching channel count; the kind, family and offer stay
        // at their defaults.
        decision.rejection = kUnsupportedLayoutText;
        return decision;
    }
    decision.kind = found.kind;
    decision.family = found.family;
    decision.channels = found.channels;
    decision.offer = *offer;
    return decision;
}

InputTiming TimingOf(InputKind kind, std::string_view demuxer, const DemuxedLength& length, int sampleRate) {
    const bool truehd = kind == InputKind::TrueHd || kind == InputKind::TrueHdAtmos;
    // Only a positive duration from timestamps counts as timed; one worked out from the bit rate
    // is not taken as a TrueHD stream's length.
    const bool timed = length.seconds > 0 && !length.fromBitRate;
    // Non-TrueHD kinds, containers, timed streams and unknown file sizes keep the demuxer's
    // seconds, with non-positive values turned into 0, and are never a bound.
    if (!truehd || IsContainerFormat(demuxer) || timed || length.fileBytes == 0)
        return {length.seconds > 0 ? length.seconds : 0, sampleRate, false};
    // The declared rate is capped at TrueHD's highest. With no declared rate, 18,000,000 bytes
    // give 144,000,000 bits over 18,000,000 per second, a bound of 8 seconds.
    const int64_t rate = length.bitRate > 0 ? std::min(length.bitRate, kTrueHdMaxBitRate) : kTrueHdMaxBitRate;
    return {static_cast<double>(length.fileBytes) * 8 / static_cast<double>(rate), sampleRate, true};
}
