/*
 * Tests the rules that decide whether an inspected stream is accepted and how its layouts are
 * offered. ClassifyInput turns codec text, layout name and channel count into a kind, a layout
 * family and a channel argument, or into a rejection text. LoadLayoutTable and OfferLayouts turn a
 * layout document and a channel count into how many leading entries to offer and which one to
 * select. LayoutItemText formats one entry, and TimingOf turns demuxed length figures into a
 * duration that is either exact or only an upper bound. Every rule is checked on plain values,
 * without a window.
 */
#include "inspection/input_rules.h"

#include <gtest/gtest.h>

#include <cwchar>
#include <optional>
#include <string>
#include <vector>

namespace {

// One ClassifyInput row; rejection is the expected box text, and the three defaulted fields are
// compared only when it is null.
struct ClassifyCase {
    const wchar_t* codec;
    const wchar_t* layout;
    int channels;
    const wchar_t* rejection; // null when accepted
    LayoutFamily family = LayoutFamily::Atmos;
    int channelsArgument = 0;
    InputKind kind = InputKind::Ac3;
};

// gtest prints a failing parameter with this; the wide texts are narrowed one character at a time.
void PrintTo(const ClassifyCase& c, std::ostream* os) {
    *os << std::string(c.codec, c.codec + std::wcslen(c.codec)) << " / "
        << std::string(c.layout, c.layout + std::wcslen(c.layout)) << " / " << c.channels;
}

class Classify : public testing::TestWithParam<ClassifyCase> {};

TEST_P(Classify, DecidesKindOrRejects) {
    const ClassifyCase& c = GetParam();
    Classification result = ClassifyInput(c.codec, c.layout, c.channels);
    if (c.rejection) {
        EXPECT_FALSE(result.accepted());
        EXPECT_EQ(result.rejection, c.rejection);
        return;
    }
    // On an unexpected rejection, the failure message shows the rejection text.
    ASSERT_TRUE(result.accepted()) << std::string(result.rejection.begin(), result.rejection.end());
    EXPECT_EQ(result.family, c.family);
    EXPECT_EQ(result.channels, c.channelsArgument);
    EXPECT_EQ(result.kind, c.kind);
}

constexpr auto kAtmos = LayoutFamily::Atmos;
constexpr auto kAc3 = LayoutFamily::Ac3;
constexpr auto kTrueHd = LayoutFamily::TrueHd;
const wchar_t* const kLayout = L"Channel layout is not currently supported!";
const wchar_t* const kFormat = L"Unsupported file format at the moment!";

// Atmos rows expect the channel argument -1 whatever the layout; channel-based rows expect the
// count passed in, for example 14 for "9.1.4". "ac3 " with a trailing space is an unknown format
// while "Ac3" passes, and "Stereo", "5.1(side) " and the unlisted "5.1" are layout rejections.
INSTANTIATE_TEST_SUITE_P(
    Rows, Classify,
    testing::Values(
        // Atmos kinds ignore the layout and the channel count.
        ClassifyCase{L"eac3 Dolby Digital Plus + Dolby Atmos", L"5.1(side)", 6, nullptr, kAtmos, -1,
                     InputKind::Eac3Atmos},
        ClassifyCase{L"EAC3 ATMOS", L"mono", 1, nullptr, kAtmos, -1, InputKind::Eac3Atmos},
        ClassifyCase{L"truehd Dolby TrueHD + Dolby Atmos", L"7.1", 8, nullptr, kAtmos, -1, InputKind::TrueHdAtmos},
        ClassifyCase{L"TrueHD Atmos", L"", 0, nullptr, kAtmos, -1, InputKind::TrueHdAtmos},
        // Channel-based kinds: codec case is free, the layout must be listed exactly.
        ClassifyCase{L"truehd", L"7.1", 8, nullptr, kTrueHd, 8, InputKind::TrueHd},
        ClassifyCase{L"TRUEHD", L"5.1(side)", 6, nullptr, kTrueHd, 6, InputKind::TrueHd},
        ClassifyCase{L"ac3", L"5.1(side)", 6, nullptr, kAc3, 6, InputKind::Ac3},
        ClassifyCase{L"eac3", L"stereo", 2, nullptr, kAc3, 2, InputKind::Ac3},
        ClassifyCase{L"Ac3", L"9.1.4", 14, nullptr, kAc3, 14, InputKind::Ac3},
        ClassifyCase{L"ac3", L"mono", 1, kLayout}, ClassifyCase{L"ac3", L"5.1", 6, kLayout},
        ClassifyCase{L"eac3", L"Stereo", 2, kLayout}, ClassifyCase{L"truehd", L"5.1(side) ", 6, kLayout},
        ClassifyCase{L"truehd", L"", 0, kLayout},
        // Rejected codecs, including near misses of the accepted texts.
        ClassifyCase{L"truehd atmos core", L"7.1", 8, L"TrueHD + Dolby Atmos + Core is not supported!"},
        ClassifyCase{L"TRUEHD CORE", L"7.1", 8, L"TrueHD + Core is not supported!"},
        ClassifyCase{L"mlp", L"stereo", 2, kFormat}, ClassifyCase{L"flac", L"stereo", 2, kFormat},
        ClassifyCase{L"ac3 ", L"stereo", 2, kFormat}, ClassifyCase{L"truehd Dolby TrueHD", L"7.1", 8, kFormat},
        ClassifyCase{L"eac3 Dolby Digital Plus + Dolby Atmos!", L"7.1", 8, kFormat},
        ClassifyCase{L"", L"stereo", 2, kFormat}));

// One OfferLayouts case: the document, the channel count to offer for, the labels of the offered
// leading entries, and the label expected to be selected.
struct OfferCase {
    const char* name;
    const char* document;
    int channels;
    std::vector<std::string> offered; // labels; empty when the input must be rejected
    std::string selected;
};

void PrintTo(const OfferCase& c, std::ostream* os) {
    *os << c.name;
}

class Offer : public testing::TestWithParam<OfferCase> {};

TEST_P(Offer, OffersUpToTheFirstMatchingEntry) {
    const OfferCase& c = GetParam();
    LayoutTable table = LoadLayoutTable(c.document);
    std::optional<LayoutOffer> offer = OfferLayouts(table, c.channels);
    if (c.offered.empty()) {
        EXPECT_FALSE(offer.has_value());
        return;
    }
    ASSERT_TRUE(offer.has_value());
    // Count and selection are checked against their bounds before table is indexed with them.
    ASSERT_LE(offer->count, table.size());
    ASSERT_LT(offer->selected, offer->count);
    std::vector<std::string> labels;
    // The offer is the first count entries of the table, so its labels are read back by index.
    for (std::size_t i = 0; i < offer->count; ++i)
        labels.push_back(table[i].label);
    EXPECT_EQ(labels, c.offered);
    EXPECT_EQ(table[offer->selected].label, c.selected);
}

const std::vector<std::string> kAllAtmos = {"2.0",   "3.1",   "5.1", "5.1.2", "5.1.4", "7.1",  "7.1.2",
                                            "7.1.4", "7.1.6", "9.1", "9.1.2", "9.1.4", "9.1.6"};
const std::vector<std::string> kAc3Upto51 = {"2.0", "2.1", "3.0", "3.1", "4.0", "4.1", "5.0", "5.1"};

// For six AC-3 channels, the first six-channel entry is "5.1" at index 7, so "6.0" after it is
// neither offered nor selected. For eight channels the last entry, "7.1", is selected and all
// twelve are offered. Passing -1 with the Atmos table offers all thirteen entries and selects
// "7.1.4".
INSTANTIATE_TEST_SUITE_P(
    Tables, Offer,
    testing::Values(OfferCase{"atmos_all", atmosLayoutsJson, -1, kAllAtmos, "7.1.4"},
                    OfferCase{"ac3_six_channels_pick_5_1_not_6_0", ac3LayoutsJson, 6, kAc3Upto51, "5.1"},
                    OfferCase{"ac3_stereo", ac3LayoutsJson, 2, {"2.0"}, "2.0"},
                    OfferCase{"ac3_three_pick_2_1", ac3LayoutsJson, 3, {"2.0", "2.1"}, "2.1"},
                    OfferCase{"ac3_four_pick_3_1", ac3LayoutsJson, 4, {"2.0", "2.1", "3.0", "3.1"}, "3.1"},
                    OfferCase{
                        "ac3_five_pick_4_1", ac3LayoutsJson, 5, {"2.0", "2.1", "3.0", "3.1", "4.0", "4.1"}, "4.1"},
                    OfferCase{"ac3_eight_whole_table",
                              ac3LayoutsJson,
                              8,
                              {"2.0", "2.1", "3.0", "3.1", "4.0", "4.1", "5.0", "5.1", "6.0", "6.1", "7.0", "7.1"},
                              "7.1"},
                    OfferCase{"truehd_eight", truehdLayoutsJson, 8, {"2.0", "5.1", "7.1"}, "7.1"},
                    OfferCase{"truehd_six", truehdLayoutsJson, 6, {"2.0", "5.1"}, "5.1"},
                    // Counts that no entry has: the input is rejected rather than offered a list without selection.
                    OfferCase{"truehd_three_rejected", truehdLayoutsJson, 3, {}, ""},
                    OfferCase{"ac3_ten_rejected", ac3LayoutsJson, 10, {}, ""},
                    OfferCase{"ac3_mono_rejected", ac3LayoutsJson, 1, {}, ""},
                    OfferCase{"ac3_zero_rejected", ac3LayoutsJson, 0, {}, ""}));

TEST(Offer, AllLayoutsNeedsTheDefaultEntry) {
    // Asking the TrueHD table for kAllLayouts gives no offer at all.
    EXPECT_FALSE(OfferLayouts(LoadLayoutTable(truehdLayoutsJson), kAllLayouts).has_value());
}

TEST(LayoutItemText, JoinsLabelAndNames) {
    LayoutTable ac3 = LoadLayoutTable(ac3LayoutsJson);
    EXPECT_EQ(LayoutItemText(ac3[7]), "5.1 - L, R, C, LFE, Ls, Rs");
    EXPECT_EQ(LayoutItemText(ac3[0]), "2.0 - L, R");
    // An entry without names still gets the separator, so only "x - " is left.
    EXPECT_EQ(LayoutItemText(LayoutEntry{"x", 0, {}}), "x - ");
}

TEST(TimingOf, BoundsABareTrueHdStreamByItsSizeOverItsHighestRate) {
    const uint64_t nineMegabytes = 9000000;
    // A bare TrueHD stream (demuxer "truehd") only gets an upper bound. 9,000,000 bytes are
    // 72,000,000 bits, and at 18,000,000 bit/s, the highest rate these cases imply, that is the
    // 4.0 s bound. A declared 9,600,000 bit/s gives the tighter 7.5 s, while a declared 36,000,000
    // bit/s is above that rate and leaves the bound at 4.0 s.
    const struct {
        const char* name;
        InputKind kind;
        const char* demuxer;
        DemuxedLength length;
        double seconds;
        bool bound;
    } cases[] = {
        {"bare TrueHD, no rate declared", InputKind::TrueHd, "truehd", {0, false, 0, nineMegabytes}, 4.0, true},
        {"bare TrueHD Atmos", InputKind::TrueHdAtmos, "truehd", {0, false, 0, nineMegabytes}, 4.0, true},
        // A declared peak below the format's highest rate gives a tighter bound; one above it is not believed.
        {"declared peak", InputKind::TrueHd, "truehd", {7.5, true, 9600000, nineMegabytes}, 7.5, true},
        {"declared above the maximum", InputKind::TrueHd, "truehd", {2.0, true, 36000000, nineMegabytes}, 4.0, true},
        {"in a container: exact", InputKind::TrueHd, "matroska,webm", {6.0, false, 0, nineMegabytes}, 6.0, false},
        {"in a container without a duration",
         InputKind::TrueHd,
         "matroska,webm",
         {0, false, 0, nineMegabytes},
         0.0,
         false},
        {"AC-3 from its rate: exact", InputKind::Ac3, "ac3", {2.0, true, 192000, 48000}, 2.0, false},
        {"E-AC-3 Atmos without a duration", InputKind::Eac3Atmos, "eac3", {0, false, 0, nineMegabytes}, 0.0, false},
        {"a size nobody could read", InputKind::TrueHd, "truehd", {0, false, 0, 0}, 0.0, false},
    };
    // A duration from a container or from an AC-3 rate is exact: 48,000 bytes at 192,000 bit/s are
    // 2.0 s. A missing duration or a zero size gives 0, with no bound.
    for (const auto& c : cases) {
        const InputTiming timing = TimingOf(c.kind, c.demuxer, c.length, 48000);
        EXPECT_DOUBLE_EQ(timing.durationSeconds, c.seconds) << c.name;
        EXPECT_EQ(timing.durationIsBound, c.bound) << c.name;
        EXPECT_EQ(timing.sampleRate, 48000) << c.name;
        // KnownLength is 0 whenever the duration is only a bound, so only exact durations count as
        // known; the sample rate passes through unchanged.
        EXPECT_DOUBLE_EQ(timing.KnownLength(), c.bound ? 0.0 : c.seconds) << c.name;
    }
}

} // namespace
