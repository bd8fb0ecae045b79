// The extraction step on its own: the elementary file it writes, its name, its progress, and that nothing is left
// behind on any path.
#include "job/job_fixture.h"

#include <atomic>

#include "media/extraction.h"

namespace {

// Gives each test its own temporary folder, named after the test, so the empty-folder checks never
// see files from another test.
class StreamExtraction : public testing::Test {
protected:
    void SetUp() override {
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        const auto* info = testing::UnitTest::GetInstance()->current_test_info();
        // If the test name cannot be converted, value_or falls back to the folder prefix with no
        // suffix.
        folder = std::wstring(temp) + L"ombrivox-extract-" + WideFromBytes(CP_UTF8, info->name()).value_or(L"");
        // Clears anything a previous run left behind before the folder is recreated, so each test
        // starts empty.
        RemoveTree(folder);
        CreateDirectoryW(folder.c_str(), nullptr);
    }
    void TearDown() override { RemoveTree(folder); }

    // The stem that extraction extends with "-N" and the codec's extension, for example
    // movie.extracted-1.ac3.
    std::wstring NameStart() const { return folder + L"\\movie.extracted"; }

    std::wstring folder;
};

TEST_F(StreamExtraction, CopiesTheFirstAudioStreamAsItWasBeforeItWasMuxed) {
    const struct {
        const wchar_t* container;
        const wchar_t* elementary;
        const wchar_t* extension;
    } cases[] = {
        {L"tone-5.1-ac3.mka", L"tone-5.1.ac3", L".ac3"},    {L"tone-5.1-ac3.mp4", L"tone-5.1.ac3", L".ac3"},
        {L"tone-5.1-ac3.m2ts", L"tone-5.1.ac3", L".ac3"},   {L"tone-2.0-eac3.mka", L"tone-2.0.eac3", L".eac3"},
        {L"tone-2.0-eac3.mp4", L"tone-2.0.eac3", L".eac3"}, {L"tone-2.0-eac3.m2ts", L"tone-2.0.eac3", L".eac3"},
        {L"tone-2.0-thd.mka", L"tone-2.0.thd", L".thd"},    {L"tone-2.0-thd.mp4", L"tone-2.0.thd", L".thd"},
        {L"tone-2.0-thd.m2ts", L"tone-2.0.thd", L".thd"},
    };
    // Each case pairs a muxed fixture with the bare elementary file its first audio stream must
    // equal byte for byte.
    for (const auto& c : cases) {
        SCOPED_TRACE(ToUtf8(c.container));
        const std::atomic<bool> stop{false};
        std::vector<int> progress;
        std::wstring written;
        {
            // The Extraction lives only inside this block. The check after the block shows that
            // destroying it deletes the file it wrote.
            const Extraction extraction = ExtractFirstAudioStream(Tone(c.container), NameStart(), stop,
                                                                  [&](int percent) { progress.push_back(percent); });
            ASSERT_EQ(extraction.outcome, ExtractionOutcome::Extracted);
            written = extraction.file.Path();
            // In the empty folder, the first free number is 1.
            EXPECT_EQ(written, NameStart() + L"-1" + c.extension);
            const std::string bytes = ReadAll(written);
            EXPECT_FALSE(bytes.empty());
            EXPECT_TRUE(bytes == ReadAll(Tone(c.elementary))) << "the stream's bytes changed on the way";
        }
        EXPECT_FALSE(Exists(written)) << "the file outlived its owner";
        ASSERT_FALSE(progress.empty());
        // Sorted with no adjacent repeats means progress strictly rises. It must also pass through
        // a value strictly between 0 and 100, and end at exactly 100.
        EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
        EXPECT_TRUE(std::adjacent_find(progress.begin(), progress.end()) == progress.end()) << "a value twice";
        EXPECT_TRUE(std::any_of(progress.begin(), progress.end(), [](int p) { return p > 0 && p < 100; }));
        EXPECT_EQ(progress.back(), 100);
    }
}

TEST_F(StreamExtraction, TakesTheNextFreeNameAndLeavesTheTakenOneAlone) {
    const std::wstring taken = NameStart() + L"-1.ac3";
    // CREATE_NEW fails if the name already exists, so the ASSERT proves the folder started without
    // it. The nine bytes written then show it was left untouched.
    HANDLE file = CreateFileW(taken.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    WriteFile(file, "someone's", 9, &written, nullptr);
    CloseHandle(file);
    const std::atomic<bool> stop{false};
    {
        const Extraction extraction = ExtractFirstAudioStream(Tone(L"tone-5.1-ac3.mka"), NameStart(), stop, {});
        ASSERT_EQ(extraction.outcome, ExtractionOutcome::Extracted);
        // With -1 taken, extraction moves on to -2 instead of overwriting.
        EXPECT_EQ(extraction.file.Path(), NameStart() + L"-2.ac3");
    }
    EXPECT_EQ(ReadAll(taken), "someone's");
    // After the block, only the pre-existing file remains, because the -2 file went away with its
    // owner.
    EXPECT_EQ(FileNames(folder), std::vector<std::wstring>{L"movie.extracted-1.ac3"});
}

TEST_F(StreamExtraction, StopsAndFailuresLeaveNoFile) {
    const struct {
        const char* name;
        std::wstring input;
        std::wstring nameStart;
        bool stopFirst;
        bool stopHalfWay;
        ExtractionOutcome outcome;
        // Zero means the case does not check the system error.
        DWORD systemError;
    } cases[] = {
        {"stopped before it began", Tone(L"tone-2.0-thd.m2ts"), NameStart(), true, false, ExtractionOutcome::Stopped,
         0},
        {"stopped half way", Tone(L"tone-2.0-thd.m2ts"), NameStart(), false, true, ExtractionOutcome::Stopped, 0},
        {"output folder missing", Tone(L"tone-2.0-thd.mka"), folder + L"\\gone\\movie.extracted", false, false,
         ExtractionOutcome::CannotCreate, ERROR_PATH_NOT_FOUND},
        {"video only", Media(L"video-only.mkv"), NameStart(), false, false, ExtractionOutcome::NoAudioStream, 0},
        {"no parser for FLAC", Media(L"flac-stereo.flac"), NameStart(), false, false,
         ExtractionOutcome::NotAParsedCodec, 0},
        {"not media at all", Media(L"text.bin"), NameStart(), false, false, ExtractionOutcome::CannotOpen, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // For stopFirst, the flag is already set before the call begins.
        std::atomic<bool> stop{c.stopFirst};
        bool stoppedAt = false;
        const Extraction extraction = ExtractFirstAudioStream(c.input, c.nameStart, stop, [&](int percent) {
            // Raises the stop flag on the first report above 0, and only once. stoppedAt records
            // that the callback actually ran mid-extraction.
            if (c.stopHalfWay && percent > 0 && !stoppedAt) {
                stop = true;
                stoppedAt = true;
            }
        });
        EXPECT_EQ(extraction.outcome, c.outcome);
        // Extraction::file tests false when no file is owned, whatever the outcome.
        EXPECT_FALSE(extraction.file);
        if (c.systemError) {
            EXPECT_EQ(extraction.systemError, c.systemError);
        }
        // Confirms the half-way case really stopped part way through, and that no other case
        // tripped the callback branch.
        EXPECT_EQ(stoppedAt, c.stopHalfWay);
        // No partial or final file may remain on any of these paths.
        EXPECT_TRUE(FileNames(folder).empty());
    }
}

} // namespace
