/*
 * Tests the input class, which opens a media file and catalogues its audio streams. It covers what
 * input reports for each fixture's first stream and how the layout rules classify that stream. It
 * also checks that failures are reported as text without message boxes, without holding the file
 * and without growing the heap. Further tests cover the stream limit and Unicode and overlong
 * paths. Decide rebuilds the page's choice from a stream_info by handing its codec text, layout
 * text and channel count to DecideInput over the three catalogues. FixtureCase, FailureCase and
 * PathCase drive parameterised suites, and PrintTo names each case in output.
 */
#include "media/input.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include <windows.h>

#include "inspection/input_rules.h"
#include "media/media_test_support.h"
#include "support/message_box_capture.h"

namespace {

// Converts each wide character to char by value, so only ASCII survives intact. It is used for
// case names and failure messages only.
std::string Narrow(const std::wstring& text) {
    return std::string(text.begin(), text.end());
}

// What the page decides from the first stream, in labels.
struct Decision {
    // Empty when accepted. In that case the other fields are filled from the accepted decision.
    std::wstring rejection;
    InputKind kind = InputKind::Ac3;
    std::vector<std::string> offered;
    std::string selected;
};

Decision Decide(const stream_info& info) {
    // The catalogues are loaded once per process as function statics and reused by every Decide
    // call.
    static const LayoutTable atmos = LoadLayoutTable(atmosLayoutsJson);
    static const LayoutTable ac3 = LoadLayoutTable(ac3LayoutsJson);
    static const LayoutTable truehd = LoadLayoutTable(truehdLayoutsJson);
    const LayoutTableSet tables{atmos, ac3, truehd};
    Decision decision;
    const InputDecision decided = DecideInput(info.codec_text, info.layout_text, info.channels, tables);
    // A rejection returns at once, leaving kind, offered and selected at their defaults.
    if (!decided.accepted()) {
        decision.rejection = decided.rejection;
        return decision;
    }
    const LayoutTable& table = tables.Of(decided.family);
    decision.kind = decided.kind;
    // The offer is the first offer.count labels of the family's table, and selected indexes that
    // same table. Example: TrueHD 5.1 offers {"2.0","5.1"} and selects "5.1".
    for (std::size_t i = 0; i < decided.offer.count; ++i)
        decision.offered.push_back(table[i].label);
    decision.selected = table[decided.offer.selected].label;
    return decision;
}

// One fixture file with its expected stream description and decision. A rejected case needs only
// the fields up to rejection; the rest keep their defaults.
struct FixtureCase {
    const wchar_t* file;
    const wchar_t* codec;
    const wchar_t* layout;
    int channels;
    const wchar_t* channelsText;
    std::uint64_t mask;
    const wchar_t* rejection = nullptr; // null when accepted
    InputKind kind = InputKind::Ac3;
    std::vector<std::string> offered = {};
    std::string selected = {};
};

// Lets gtest print a case as its file name instead of raw bytes.
void PrintTo(const FixtureCase& c, std::ostream* os) {
    *os << Narrow(c.file);
}

// The Atmos labels in catalogue order, offered in full to both Atmos kinds.
const std::vector<std::string> kAtmosAll = {"2.0",   "3.1",   "5.1", "5.1.2", "5.1.4", "7.1",  "7.1.2",
                                            "7.1.4", "7.1.6", "9.1", "9.1.2", "9.1.4", "9.1.6"};
// AC-3 and E-AC-3 5.1 streams are offered every AC-3 layout up to 5.1.
const std::vector<std::string> kAc3Upto51 = {"2.0", "2.1", "3.0", "3.1", "4.0", "4.1", "5.0", "5.1"};
constexpr std::uint64_t k51Side = 0x60F; // FL FR FC LFE SL SR
const wchar_t* const kLayoutRejected = L"Channel layout is not currently supported!";
const wchar_t* const kFormatRejected = L"Unsupported file format at the moment!";

// The codec is a parameter, so the same expectations serve AC-3 and E-AC-3 fixtures.
FixtureCase Ac3_51(const wchar_t* file, const wchar_t* codec) {
    return {file, codec, L"5.1(side)", 6, L"6", k51Side, nullptr, InputKind::Ac3, kAc3Upto51, "5.1"};
}
FixtureCase Ac3Stereo(const wchar_t* file, const wchar_t* codec) {
    return {file, codec, L"stereo", 2, L"2", 0x3, nullptr, InputKind::Ac3, {"2.0"}, "2.0"};
}
FixtureCase Ac3Mono(const wchar_t* file) {
    // Mono is rejected for its layout, not its format.
    return {file, L"ac3", L"mono", 1, L"1", 0x4, kLayoutRejected};
}
FixtureCase TrueHd51(const wchar_t* file) {
    return {file, L"truehd", L"5.1(side)", 6, L"6", k51Side, nullptr, InputKind::TrueHd, {"2.0", "5.1"}, "5.1"};
}
FixtureCase TrueHdStereo(const wchar_t* file) {
    return {file, L"truehd", L"stereo", 2, L"2", 0x3, nullptr, InputKind::TrueHd, {"2.0"}, "2.0"};
}
// The core decodes as 5.1(side) with 6 channels, yet the Atmos codec text leads to the whole Atmos
// list, with 7.1.4 selected.
FixtureCase Eac3Atmos(const wchar_t* file) {
    return {file,         L"eac3 Dolby Digital Plus + Dolby Atmos",
            L"5.1(side)", 6,
            L"6",         k51Side,
            nullptr,      InputKind::Eac3Atmos,
            kAtmosAll,    "7.1.4"};
}
// MLP is rejected as a format even though stereo would otherwise be accepted.
FixtureCase Mlp(const wchar_t* file) {
    return {file, L"mlp", L"stereo", 2, L"2", 0x3, kFormatRejected};
}

class Fixture : public testing::TestWithParam<FixtureCase> {};

TEST_P(Fixture, FirstStreamIsDescribedAndClassified) {
    const FixtureCase& c = GetParam();
    // Any box shown while this object lives is captured, so the check below proves that a
    // successful open shows none.
    MessageBoxCapture boxes;
    input in;
    ASSERT_TRUE(in.open(FixturePath(c.file)));
    EXPECT_TRUE(boxes.boxes().empty());
    // Each fixture has exactly one audio stream in the catalogue, including the file whose video
    // stream comes first.
    ASSERT_EQ(in.stream_count(), 1);
    const interface_input* stream = in.stream(0);
    ASSERT_NE(stream, nullptr);
    EXPECT_NE(stream->decoder_context(), nullptr);
    EXPECT_NE(stream->decoder(), nullptr);
    EXPECT_NE(stream->format_context(), nullptr);

    const stream_info& info = *stream->info();
    EXPECT_EQ(info.codec_text, c.codec);
    EXPECT_EQ(info.layout_text, c.layout);
    EXPECT_EQ(info.channels, c.channels);
    EXPECT_EQ(info.channels_text, c.channelsText);
    EXPECT_EQ(info.channel_mask(), c.mask);
    // Position counts within the audio catalogue, so the video-then-ac3 fixture still reports 0.
    EXPECT_EQ(info.position, 0);

    Decision decision = Decide(info);
    if (c.rejection) {
        EXPECT_EQ(decision.rejection, c.rejection);
        return;
    }
    // This is an ASSERT, so the offer is compared only for decisions that were really accepted.
    ASSERT_EQ(decision.rejection, L"");
    EXPECT_EQ(decision.kind, c.kind);
    EXPECT_EQ(decision.offered, c.offered);
    EXPECT_EQ(decision.selected, c.selected);
}

INSTANTIATE_TEST_SUITE_P(
    Files, Fixture,
    testing::Values(Ac3_51(L"ac3-5.1side.ac3", L"ac3"), Ac3_51(L"ac3-5.1side.mka", L"ac3"),
                    Ac3_51(L"ac3-5.1side.mp4", L"ac3"), Ac3_51(L"ac3-5.1side.ts", L"ac3"),
                    Ac3Stereo(L"ac3-stereo.ac3", L"ac3"), Ac3Stereo(L"ac3-stereo.mka", L"ac3"),
                    Ac3Stereo(L"ac3-stereo.mp4", L"ac3"), Ac3Stereo(L"ac3-stereo.ts", L"ac3"), Ac3Mono(L"ac3-mono.ac3"),
                    Ac3Mono(L"ac3-mono.mka"), Ac3Mono(L"ac3-mono.mp4"), Ac3Mono(L"ac3-mono.ts"),
                    Ac3Stereo(L"eac3-stereo.eac3", L"eac3"), Ac3Stereo(L"eac3-stereo.mka", L"eac3"),
                    Ac3Stereo(L"eac3-stereo.mp4", L"eac3"), Ac3Stereo(L"eac3-stereo.ts", L"eac3"),
                    Ac3_51(L"eac3-5.1side.eac3", L"eac3"), Ac3_51(L"eac3-5.1side.mka", L"eac3"),
                    Ac3_51(L"eac3-5.1side.mp4", L"eac3"), Ac3_51(L"eac3-5.1side.ts", L"eac3"),
                    Eac3Atmos(L"eac3-atmos.eac3"), Eac3Atmos(L"eac3-atmos.mka"), TrueHd51(L"truehd-5.1side.thd"),
                    TrueHd51(L"truehd-5.1side.mka"), TrueHd51(L"truehd-5.1side.mp4"), TrueHd51(L"truehd-5.1side.m2ts"),
                    TrueHdStereo(L"truehd-stereo.thd"), TrueHdStereo(L"truehd-stereo.mka"),
                    FixtureCase{L"truehd-atmos.thd", L"truehd Dolby TrueHD + Dolby Atmos", L"5.1(side)", 6, L"6",
                                k51Side, nullptr, InputKind::TrueHdAtmos, kAtmosAll, "7.1.4"},
                    Mlp(L"mlp-stereo.mlp"), Mlp(L"mlp-stereo.mka"),
                    FixtureCase{L"flac-stereo.flac", L"flac", L"stereo", 2, L"2", 0x3, kFormatRejected},
                    FixtureCase{L"pcm-5.1.wav", L"pcm_s16le", L"5.1", 6, L"6", 0x3F, kFormatRejected},
                    // The video stream comes first in the file; the catalogue holds audio only.
                    Ac3Stereo(L"video-then-ac3.mkv", L"ac3")));

// A file that must fail to open, the message input gives for it, and the last FFmpeg error line
// expected.
struct FailureCase {
    const wchar_t* file;
    const wchar_t* message;
    const char* logLine; // null: FFmpeg is not reached
};

void PrintTo(const FailureCase& c, std::ostream* os) {
    *os << Narrow(c.file);
}

// A file FFmpeg still holds cannot be renamed under Windows sharing rules.
bool CanRename(const std::wstring& path) {
    // Renames the file away and back. A failure at either step returns false. Moving it back keeps
    // the fixture in place for later cases.
    const std::wstring moved = path + L".moved";
    if (!MoveFileW(path.c_str(), moved.c_str()))
        return false;
    return MoveFileW(moved.c_str(), path.c_str()) != 0;
}

class Failure : public testing::TestWithParam<FailureCase> {};

// The media layer says why and leaves the telling to its caller: the page's box is tested with the page.
TEST_P(Failure, SaysWhyLogsAndLeavesNothingOpen) {
    const FailureCase& c = GetParam();
    const std::wstring path = FixturePath(c.file);
    MessageBoxCapture boxes;
    // Captures FFmpeg's error lines for the whole test, including those logged while input is
    // destroyed.
    FFmpegErrorLog log;
    {
        // Input is destroyed at the end of this block, before the box and log checks that follow.
        input in;
        EXPECT_FALSE(in.open(path));
        EXPECT_EQ(in.stream_count(), 0);
        // A failed open leaves no stream to return, so index 0 gives null.
        EXPECT_EQ(in.stream(0), nullptr);
        EXPECT_EQ(in.error().text, c.message);
        // The beep goes before the box only where FFmpeg is not reached.
        EXPECT_EQ(in.error().beep, c.logLine == nullptr);
        if (c.logLine) {
            // Where FFmpeg opened the file, input must release it as soon as open fails, not only
            // on destruction.
            EXPECT_TRUE(CanRename(path)) << "the input still holds the file";
        }
    }
    EXPECT_TRUE(boxes.boxes().empty()) << "no box from below the page";
    if (c.logLine) {
        // Compares only the last line. An empty log reads as an empty string so that the mismatch
        // prints.
        EXPECT_EQ(log.lines().empty() ? "" : log.lines().back(), c.logLine);
    } else {
        // A file that never reached FFmpeg must leave its log empty.
        EXPECT_TRUE(log.lines().empty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, Failure,
    testing::Values(
        FailureCase{L"no-such-file.ac3", L"Cannot open input file!", nullptr},
        FailureCase{L"text.bin", L"Cannot open input file!", "Cannot open input file\n"},
        // Both get a demuxer from their extension but no stream FFmpeg could find parameters for.
        FailureCase{L"empty.ac3", L"Cannot find stream information!", "Cannot find stream information\n"},
        FailureCase{L"text.ac3", L"Cannot find stream information!", "Cannot find stream information\n"},
        FailureCase{L"truncated.ac3", L"Cannot find stream information!", "Cannot find stream information\n"},
        FailureCase{L"video-only.mkv", L"Cannot find any audio stream!", "Cannot find any audio stream\n"},
        FailureCase{L"undecodable.wav", L"Failed to find decoder for stream!", "Failed to find decoder for stream\n"},
        // The AC-3 stream's decoder is already open when the second stream fails.
        FailureCase{L"ac3-then-undecodable.mka", L"Failed to find decoder for stream!",
                    "Failed to find decoder for stream\n"}));

// FixturePath(L"") is the fixtures folder itself, which must fail like a missing file.
TEST(Input, AFolderIsNoInputFile) {
    input in;
    EXPECT_FALSE(in.open(FixturePath(L"")));
    EXPECT_EQ(in.error().text, L"Cannot open input file!");
}

TEST(Input, ASuccessfulOpenForgetsTheLastFailure) {
    input in;
    EXPECT_FALSE(in.open(FixturePath(L"no-such-file.ac3")));
    ASSERT_TRUE(in.open(FixturePath(L"ac3-stereo.mka")));
    // A success clears the error text left by the earlier failure.
    EXPECT_EQ(in.error().text, L"");
}

TEST(Input, HoldsTheFileOnlyWhileOpen) {
    // Proves the rename probe of the failure cases: it fails while the demuxer has the file.
    const std::wstring path = FixturePath(L"ac3-stereo.mka");
    input in;
    ASSERT_TRUE(in.open(path));
    EXPECT_FALSE(CanRename(path));
    in.close();
    // A second close on an already closed input is expected to change nothing.
    in.close();
    EXPECT_TRUE(CanRename(path));
}

TEST(Input, RepeatedFailuresDoNotGrowTheHeap) {
    // A leaked demuxer or decoder context costs tens of kilobytes per round; the bound allows for caches.
    const wchar_t* const files[] = {L"text.bin",       L"empty.ac3",       L"truncated.ac3",
                                    L"video-only.mkv", L"undecodable.wav", L"ac3-then-undecodable.mka"};
    MessageBoxCapture boxes;
    FFmpegErrorLog log;
    // One round opens every failing file once. Clearing the captured boxes keeps them from
    // counting as heap growth.
    auto round = [&] {
        for (const wchar_t* file : files) {
            input in;
            EXPECT_FALSE(in.open(FixturePath(file)));
        }
        boxes.clear();
    };
    // Two warm-up rounds let one-time allocations settle before any measuring.
    round();
    round();
    // A leak grows the heap in every stretch of rounds; a cache filled once, by FFmpeg or Wine on another thread,
    // grows it in one of them only.
    const auto growthOverFiveRounds = [&] {
        const std::size_t before = HeapBytesInUse();
        for (int i = 0; i < 5; ++i)
            round();
        const std::size_t after = HeapBytesInUse();
        // A heap that shrank counts as zero growth; unsigned subtraction would otherwise wrap
        // around.
        return after > before ? after - before : 0;
    };
    const std::size_t first = growthOverFiveRounds();
    const std::size_t second = growthOverFiveRounds();
    // The smaller of the two stretches is the one without a one-time cache. A leak of 20 KB per
    // round adds about 100 KB to each stretch, well over 16 KiB.
    EXPECT_LT(std::min(first, second), 16u * 1024) << "grew by " << first << " and " << second << " bytes";
}

TEST(Input, CataloguesAtMostThirtyTwoAudioStreams) {
    MessageBoxCapture boxes;
    input in;
    ASSERT_TRUE(in.open(FixturePath(L"many-audio-streams.mka")));
    // The file holds more audio streams than the limit, and the catalogue stops at kMaxStreams.
    ASSERT_EQ(in.stream_count(), input::kMaxStreams);
    for (int i = 0; i < input::kMaxStreams; ++i) {
        ASSERT_NE(in.stream(i), nullptr);
        EXPECT_EQ(in.stream(i)->info()->position, i);
        EXPECT_EQ(in.stream(i)->info()->codec_text, L"ac3");
        EXPECT_NE(in.stream(i)->decoder_context(), nullptr);
    }
    // The first index past the limit gives null.
    EXPECT_EQ(in.stream(input::kMaxStreams), nullptr);
    EXPECT_TRUE(boxes.boxes().empty());
}

// Creates and removes a copy of a fixture at a path of our choosing; \\?\ lets both go past MAX_PATH.
class FixtureCopy {
public:
    // Builds the folder chain under the fixtures directory one component at a time, and records
    // each directory for removal.
    FixtureCopy(const std::wstring& folder, const std::wstring& name) {
        std::wstring dir = FixturePath(L"");
        // Drops the trailing backslash that FixturePath(L"") ends with, since each component below
        // adds its own.
        dir.pop_back();
        // Example: "paths\\🎬" creates fixtures\paths and then fixtures\paths\🎬.
        for (std::size_t start = 0; start < folder.size();) {
            std::size_t end = folder.find(L'\\', start);
            if (end == std::wstring::npos)
                end = folder.size();
            dir += L"\\" + folder.substr(start, end - start);
            CreateDirectoryW((L"\\\\?\\" + dir).c_str(), nullptr);
            created.push_back(dir);
            start = end + 1;
        }
        path = dir + L"\\" + name;
        // The copy is always the AC-3 5.1(side) fixture. FALSE lets it overwrite a file already at
        // the target.
        copied = CopyFileW((L"\\\\?\\" + FixturePath(L"ac3-5.1side.ac3")).c_str(), (L"\\\\?\\" + path).c_str(), FALSE);
    }
    // Deletes the file, then the directories from deepest to shallowest, because RemoveDirectoryW
    // removes only empty ones.
    ~FixtureCopy() {
        DeleteFileW((L"\\\\?\\" + path).c_str());
        for (auto it = created.rbegin(); it != created.rend(); ++it)
            RemoveDirectoryW((L"\\\\?\\" + *it).c_str());
    }

    std::wstring path;
    bool copied = false;

private:
    std::vector<std::wstring> created;
};

struct PathCase {
    const char* name;
    std::wstring folder;
    const wchar_t* file;
};

void PrintTo(const PathCase& c, std::ostream* os) {
    *os << c.name;
}

class UnicodePath : public testing::TestWithParam<PathCase> {};

TEST_P(UnicodePath, Opens) {
    FixtureCopy copy(GetParam().folder, GetParam().file);
    ASSERT_TRUE(copy.copied);
    // Confirms that the long case really produces a path beyond MAX_PATH, so it tests what it
    // claims to.
    if (GetParam().folder.size() > MAX_PATH) {
        ASSERT_GT(copy.path.size(), static_cast<std::size_t>(MAX_PATH));
    }
    MessageBoxCapture boxes;
    input in;
    // On failure, prints the text of the first captured box to show why the open failed.
    ASSERT_TRUE(in.open(copy.path)) << (boxes.boxes().empty() ? "" : Narrow(boxes.boxes()[0].text));
    EXPECT_EQ(in.stream(0)->info()->codec_text, L"ac3");
    EXPECT_EQ(in.stream(0)->info()->layout_text, L"5.1(side)");
}

// The long case joins three 100-character folders, well past MAX_PATH. gtest names allow only
// letters, digits and underscores, so cases are named from PathCase::name rather than from the
// path.
INSTANTIATE_TEST_SUITE_P(Paths, UnicodePath,
                         testing::Values(PathCase{"chinese", L"paths\\中文目录", L"电影 音轨.ac3"},
                                         PathCase{"emoji", L"paths\\🎬", L"film 🍿.ac3"},
                                         PathCase{"longer_than_max_path",
                                                  L"paths\\" + std::wstring(100, L'a') + L"\\" +
                                                      std::wstring(100, L'b') + L"\\" + std::wstring(100, L'c'),
                                                  L"long.ac3"}),
                         [](const testing::TestParamInfo<PathCase>& param) { return std::string(param.param.name); });

} // namespace
