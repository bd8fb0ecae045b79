// Container inputs through the real window: their audio is extracted for the launcher, which refuses container
// bytes as the parsers it stands for do, and the extracted file is gone at the end of every job.
#include "job/job_fixture.h"

namespace {

// Records what the page writes into the status bar's middle part, as it writes it: the extraction's percentages
// come and go within one job, too fast to be polled.
class StatusPartRecorder {
public:
    // Installs a WH_CALLWNDPROC hook for the calling thread only, so it sees each message sent to
    // that thread's windows before the window procedure handles it; the static Hook reaches this
    // recorder through active, so a second recorder made on the same thread takes its place.
    explicit StatusPartRecorder(HWND watched, std::function<void(const std::wstring&)> onText = nullptr)
        : bar(watched), react(std::move(onText)) {
        active = this;
        hook = SetWindowsHookExW(WH_CALLWNDPROC, Hook, nullptr, GetCurrentThreadId());
    }
    // Unhooks first, then clears active, so no later hook call can reach a recorder that is gone.
    ~StatusPartRecorder() {
        UnhookWindowsHookEx(hook);
        active = nullptr;
    }
    // Copying is refused: a copy would unhook the same handle a second time and is not the
    // recorder active points at.
    StatusPartRecorder(const StatusPartRecorder&) = delete;
    StatusPartRecorder& operator=(const StatusPartRecorder&) = delete;

    // Every text written to part 1, in order, including the empty strings that clear it.
    const std::vector<std::wstring>& Texts() const { return texts; }

    // The percentages of "Extracting the audio stream: N %" texts, in order.
    std::vector<int> Percentages() const {
        std::vector<int> values;
        const std::wstring prefix = L"Extracting the audio stream: ";
        for (const auto& text : texts)
            if (text.rfind(prefix, 0) == 0 && text.size() > prefix.size() + 2 &&
                text.compare(text.size() - 2, 2, L" %") == 0)
                values.push_back(std::stoi(text.substr(prefix.size())));
        return values;
    }

private:
    // Keeps SB_SETTEXTW sent to the watched bar for part 1 only: the low byte of wParam's low word
    // is the part, the byte above it the drawing type. The text is copied at once, since lParam
    // points at the sender's buffer. Every message is passed on through CallNextHookEx.
    static LRESULT CALLBACK Hook(int code, WPARAM wParam, LPARAM lParam) {
        const auto* sent = reinterpret_cast<const CWPSTRUCT*>(lParam);
        if (code == HC_ACTION && active && sent->hwnd == active->bar && sent->message == SB_SETTEXTW &&
            LOBYTE(LOWORD(sent->wParam)) == 1) {
            active->texts.emplace_back(reinterpret_cast<const wchar_t*>(sent->lParam));
            // The callback runs inside the page's send, before the bar handles the text, so
            // whatever it does happens while the page still waits for that send to return.
            if (active->react)
                active->react(active->texts.back());
        }
        return CallNextHookEx(nullptr, code, wParam, lParam);
    }

    // Per thread, because a WH_CALLWNDPROC hook installed this way runs on the thread it watches.
    static inline thread_local StatusPartRecorder* active = nullptr;
    HWND bar;
    std::function<void(const std::wstring&)> react;
    HHOOK hook = nullptr;
    std::vector<std::wstring> texts;
};

// The samples of every WAV file a job wrote, by name.
std::vector<std::pair<std::wstring, std::string>> WavData(const std::wstring& folder) {
    // Keeps only names ending in a lowercase '.wav', so the reports are left out, and each file's
    // bytes from DataOffset on, so two runs compare by what follows their headers.
    std::vector<std::pair<std::wstring, std::string>> data;
    for (const auto& name : FileNames(folder)) {
        if (name.size() < 4 || name.compare(name.size() - 4, 4, L".wav") != 0)
            continue;
        const std::string wav = ReadAll(folder + L"\\" + name);
        data.emplace_back(name, wav.substr(DataOffset(wav)));
    }
    return data;
}

class ContainerJobTest : public DecodeJobTest {
protected:
    // Deletes each file FileNames lists, so the next run is compared against an empty folder.
    void EmptyFolder() {
        for (const auto& name : FileNames(folder))
            DeleteFileW(Output(name.c_str()).c_str());
    }
    HWND Bar() { return GetDlgItem(main, IDC_STATUS_BAR); }
};

TEST_F(ContainerJobTest, ContainersWriteWhatTheirElementaryStreamsWrite) {
    const struct {
        const wchar_t* elementary;
        std::vector<const wchar_t*> containers;
    } cases[] = {
        {L"tone-5.1.ac3", {L"tone-5.1-ac3.mka", L"tone-5.1-ac3.mp4", L"tone-5.1-ac3.m2ts"}},
        {L"tone-2.0.eac3", {L"tone-2.0-eac3.mka", L"tone-2.0-eac3.mp4", L"tone-2.0-eac3.m2ts"}},
        {L"tone-2.0.thd", {L"tone-2.0-thd.mka", L"tone-2.0-thd.mp4", L"tone-2.0-thd.m2ts"}},
    };
    // Per codec, the elementary stream runs first and sets the reference: its file names and its
    // samples.
    for (const auto& c : cases) {
        SCOPED_TRACE(ToUtf8(c.elementary));
        Drop(Tone(c.elementary));
        SetOutput(Output(L"movie.wavs"));
        std::vector<std::wstring> elementaryStatus;
        {
            // Scoped so this recorder unhooks before the container runs make theirs; two live
            // recorders on one thread would fight over active.
            StatusPartRecorder status(Bar());
            const JobRun run = RunJob();
            ASSERT_EQ(run.boxes.size(), 1u);
            ASSERT_EQ(run.boxes[0].caption, L"Success！") << ToUtf8(run.boxes[0].text);
            elementaryStatus = status.Texts();
        }
        for (const auto& text : elementaryStatus)
            EXPECT_EQ(text.find(L"Extracting"), std::wstring::npos) << "an elementary input is not extracted";
        const std::vector<std::wstring> names = FileNames(folder);
        const auto expected = WavData(folder);
        // Two or more WAV files, so an empty result cannot match an empty one.
        ASSERT_GE(expected.size(), 2u);
        EmptyFolder();

        for (const wchar_t* container : c.containers) {
            SCOPED_TRACE(ToUtf8(container));
            Drop(Tone(container));
            SetOutput(Output(L"movie.wavs"));
            StatusPartRecorder status(Bar());
            const JobRun run = RunJob();
            ASSERT_EQ(run.boxes.size(), 1u);
            EXPECT_EQ(run.boxes[0].caption, L"Success！") << ToUtf8(run.boxes[0].text);
            // Same names as the elementary run: an extracted file left beside the outputs would
            // add one.
            EXPECT_EQ(FileNames(folder), names) << "the outputs and the report, and no extracted file";
            EXPECT_TRUE(WavData(folder) == expected) << "the samples differ from the elementary stream's";
            const std::vector<int> percentages = status.Percentages();
            ASSERT_FALSE(percentages.empty()) << "no extraction progress in the status bar";
            EXPECT_TRUE(std::is_sorted(percentages.begin(), percentages.end()));
            EXPECT_EQ(percentages.back(), 100);
            const auto& texts = status.Texts();
            // The last text that starts with 'Extracting'; with reverse iterators the text written
            // right after it is at std::prev(last).
            const auto last = std::find_if(texts.rbegin(), texts.rend(),
                                           [](const std::wstring& text) { return text.find(L"Extracting") == 0; });
            // If that text was the very last one written, nothing cleared the part after the
            // extraction.
            ASSERT_TRUE(last != texts.rbegin()) << "the extraction's text stayed";
            EXPECT_EQ(*std::prev(last), L"") << "the extraction's text stayed";
            const std::wstring& line = Page().Job()->Command().commandLine;
            EXPECT_EQ(line.find(EscapePipelinePath(Tone(container))), std::wstring::npos)
                << "the launcher was handed the container";
            // wcsrchr finds the last dot, so 'tone-5.1.ac3' gives 'movie.extracted-1.ac3', which
            // the command line must name in its location property.
            const std::wstring extracted = L"movie.extracted-1" + std::wstring(std::wcsrchr(c.elementary, L'.'));
            EXPECT_NE(line.find(L"location=\"" + EscapePipelinePath(Output(extracted.c_str())) + L"\""),
                      std::wstring::npos)
                << ToUtf8(line);
            EmptyFolder();
        }
    }
}

TEST_F(ContainerJobTest, ExtractedFileIsGoneAfterALauncherFailure) {
    // A folder where the first output file should go: the launcher cannot open it for writing.
    ASSERT_TRUE(CreateDirectoryW(Output(L"movie.01_L.wav").c_str(), nullptr));
    Drop(Tone(L"tone-2.0-thd.mka"));
    SetOutput(Output(L"movie.wavs"));
    const JobRun run = RunJob();
    ASSERT_EQ(run.boxes.size(), 1u);
    EXPECT_EQ(run.boxes[0].caption, L"Error！");
    EXPECT_EQ(run.boxes[0].text.find(L"Could not open file"), 0u) << ToUtf8(run.boxes[0].text);
    // The launcher started, so the extracted file existed; it must still be gone at the end.
    EXPECT_TRUE(Page().Job()->LauncherStarted());
    // The streamed front() is evaluated only when the expectation fails, that is when the list is
    // not empty.
    EXPECT_TRUE(FileNames(folder).empty()) << ToUtf8(FileNames(folder).front());
    EXPECT_TRUE(Enabled(IDC_OK));
    RemoveDirectoryW(Output(L"movie.01_L.wav").c_str());
}

TEST_F(ContainerJobTest, AbortWhileTheLauncherRunsRemovesTheExtractedFile) {
    SetEnvironmentVariableW(L"OMBRIVOX_STAND_IN_SPEED", L"0.25");
    Drop(Tone(L"tone-5.1-ac3.m2ts"));
    SetOutput(Output(L"movie.wavs"));
    bool aborted = false;
    std::vector<std::wstring> filesWhileRunning;
    // Runs while RunJob waits; once row 0 shows progress the launcher is running, so the folder is
    // listed and Abort pressed, once only.
    const JobRun run = RunJob([&] {
        if (aborted || Rows(Page().progressList)[0].progress == 0)
            return;
        filesWhileRunning = FileNames(folder);
        Click(IDC_ABORT);
        aborted = true;
    });
    ASSERT_TRUE(aborted) << "the job ended before it showed progress"
                         << (run.boxes.empty() ? "" : ": " + ToUtf8(run.boxes[0].text));
    EXPECT_TRUE(std::any_of(filesWhileRunning.begin(), filesWhileRunning.end(), [](const std::wstring& name) {
        return name.rfind(L"movie.extracted-", 0) == 0;
    })) << "the launcher ran without the extracted file beside the outputs";
    EXPECT_TRUE(run.boxes.empty());
    EXPECT_TRUE(ProcessesNamed(L"gst-launch-1.0.exe").empty());
    for (const auto& name : FileNames(folder))
        EXPECT_EQ(name.find(L"extracted"), std::wstring::npos) << ToUtf8(name);
}

TEST_F(ContainerJobTest, AbortDuringTheExtractionStartsNoLauncher) {
    Drop(Tone(L"tone-2.0-thd.m2ts"));
    SetOutput(Output(L"movie.wavs"));
    bool aborted = false;
    // Pressed while the worker waits for the page to show a percentage: the extraction is certainly half way.
    StatusPartRecorder status(Bar(), [&](const std::wstring& text) {
        // The 0 % text is let through so Abort comes after the extraction has moved on; aborted
        // keeps the page's later texts, which still pass the hook, from clicking again.
        if (aborted || text.find(L"Extracting") != 0 || text == L"Extracting the audio stream: 0 %")
            return;
        Click(IDC_ABORT);
        aborted = true;
    });
    const JobRun run = RunJob();
    ASSERT_TRUE(aborted);
    const std::vector<int> percentages = status.Percentages();
    ASSERT_FALSE(percentages.empty());
    // Below 100: the extraction stopped at Abort rather than running to its end.
    EXPECT_LT(percentages.back(), 100) << "the extraction went on after Abort";
    EXPECT_TRUE(run.boxes.empty()) << ToUtf8(run.boxes.empty() ? L"" : run.boxes[0].text);
    EXPECT_FALSE(Page().Job()->LauncherStarted());
    EXPECT_TRUE(FileNames(folder).empty());
    EXPECT_EQ(StatusText(main, 1), L"");
    for (int id : {IDC_OUTPUT_PATH, IDC_OK, IDC_OUTPUT_BROWSE})
        EXPECT_TRUE(Enabled(id)) << id;
}

TEST_F(ContainerJobTest, OutputFolderThatCannotTakeTheExtractedFileIsRefusedClearly) {
    Drop(Tone(L"tone-2.0-eac3.mp4"));
    // Never created, so the extracted file has nowhere to go.
    const std::wstring missing = folder + L"\\not made";
    SetOutput(missing + L"\\movie.wavs");
    const JobRun run = RunJob();
    // Refused before anything is taken out of the container.
    EXPECT_FALSE(run.started);
    ASSERT_EQ(run.boxes.size(), 1u);
    EXPECT_EQ(run.boxes[0].caption, L"ERROR!");
    // The refusal names the output pattern and its folder, then the system's reason after the
    // colon.
    const std::wstring expected = L"Cannot write the output files \"movie.*\" in \"" + missing + L"\": ";
    EXPECT_EQ(run.boxes[0].text.find(expected), 0u) << ToUtf8(run.boxes[0].text);
    EXPECT_GT(run.boxes[0].text.size(), expected.size()) << "the system's reason follows";
    EXPECT_FALSE(Exists(missing));
    for (int id : {IDC_OUTPUT_PATH, IDC_OK, IDC_OUTPUT_BROWSE})
        EXPECT_TRUE(Enabled(id)) << id;
}

} // namespace
