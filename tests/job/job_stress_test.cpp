// Closing and Abort at each stage of a job, and bursts of OK, through the real page. The scripted launcher waits for a
// file the test creates, so a job can be held at the stage a case needs.
#include "job/job_fixture.h"

#include <optional>

namespace {

enum class Stage { BeforeLauncher, LauncherSilent, MidProgress, OutputEnded, ResultBox, Verifying, AfterEnd };
enum class Act { CloseYes, CloseNo, Abort };

const wchar_t kQuestion[] = L"Ombrivox"; // the caption of the close question
const wchar_t kSuccessBox[] = L"Success！";
const wchar_t kCloseQuestion[] = L"A decode is still running. Stop it and close Ombrivox?";

struct Case {
    const char* name;
    Stage stage;
    Act act;
    std::vector<std::wstring> captions; // every box the user sees, in order
    bool closes;                        // the window goes
    bool report;                        // the job was complete: its header is patched and its report written
    bool figures;                       // its measuring ran to the end: figures in the report and the status bar
};

// A stereo 32-bit RF64 file of silence as the launcher's writer lays it out, with no speakers named in its header yet.
std::string SilentRf64(uint32_t dataBytes) {
    std::string file(104, '\0');
    const auto put = [&](size_t at, uint64_t value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            file[at + i] = static_cast<char>(value >> (8 * i));
    };
    file.replace(0, 4, "RF64");
    put(4, 0xFFFFFFFF, 4);
    file.replace(8, 8, "WAVEds64");
    put(16, 28, 4);
    put(20, 96 + uint64_t{dataBytes}, 8);
    put(28, dataBytes, 8);
    put(36, dataBytes / 8, 8);
    file.replace(48, 4, "fmt ");
    put(52, 40, 4);
    put(56, 0xFFFE, 2);
    put(58, 2, 2);
    put(60, 48000, 4);
    put(64, 48000 * 8, 4);
    put(68, 8, 2);
    put(70, 32, 2);
    put(72, 22, 2);
    put(74, 32, 2);
    // The PCM sub-format.
    file.replace(80, 16, std::string("\x01\0\0\0\0\0\x10\0\x80\0\0\xAA\0\x38\x9B\x71", 16));
    file.replace(96, 4, "data");
    put(100, 0xFFFFFFFF, 4);
    file.resize(file.size() + dataBytes, '\0');
    return file;
}

// Runs `act` once, as a user's click that comes between two steps of the worker: just before the page handles
// `message` from the worker (the worker waiting for it), or just after, with the worker let go on.
class AroundPageHandling {
public:
    AroundPageHandling(UINT workerMessage, bool beforePage, std::function<void()> action)
        : message(workerMessage), before(beforePage), act(std::move(action)) {
        current = this;
        hook = SetWindowsHookExW(before ? WH_CALLWNDPROC : WH_CALLWNDPROCRET, Hook, nullptr, GetCurrentThreadId());
    }
    ~AroundPageHandling() {
        UnhookWindowsHookEx(hook);
        current = nullptr;
    }
    AroundPageHandling(const AroundPageHandling&) = delete;
    AroundPageHandling& operator=(const AroundPageHandling&) = delete;

private:
    static LRESULT CALLBACK Hook(int code, WPARAM wParam, LPARAM lParam) {
        AroundPageHandling* self = current;
        const UINT handled = self && self->before ? reinterpret_cast<const CWPSTRUCT*>(lParam)->message
                                                  : reinterpret_cast<const CWPRETSTRUCT*>(lParam)->message;
        if (self && code == HC_ACTION && handled == self->message && self->act) {
            const std::function<void()> action = std::move(self->act);
            self->act = nullptr;
            if (!self->before)
                ReplyMessage(0);
            action();
        }
        return CallNextHookEx(self ? self->hook : nullptr, code, wParam, lParam);
    }

    static inline thread_local AroundPageHandling* current = nullptr;
    HHOOK hook = nullptr;
    UINT message;
    bool before;
    std::function<void()> act;
};

class JobStress : public DecodeJobTest {
protected:
    void SetUp() override {
        DecodeJobTest::SetUp();
        InstallScriptedLauncher();
        release = folder + L"\\release";
        quit = false;
    }

    // As the program's loop would, but WM_QUIT is noted: it is how a close that went through shows.
    void Pump() {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) {
                quit = true;
                continue;
            }
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }

    // Waits for the worker (or `milliseconds`), handling what it sends meanwhile.
    void PumpFor(DWORD milliseconds) {
        const ULONGLONG until = GetTickCount64() + milliseconds;
        while (GetTickCount64() < until) {
            HANDLE thread = Page().Thread();
            if (Page().Running())
                MsgWaitForMultipleObjects(1, &thread, FALSE, 10, QS_ALLINPUT);
            else
                Sleep(10);
            Pump();
        }
    }

    void ReleaseLauncher() {
        CloseHandle(CreateFileW(release.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    }

    void ClickOk() {
        SendMessageW(Page().hwnd, WM_COMMAND, MAKEWPARAM(IDC_OK, BN_CLICKED), reinterpret_cast<LPARAM>(Item(IDC_OK)));
    }

    // `posted`: from under a modal box, where only what is posted reaches the window.
    void Do(Act act, bool posted) {
        if (act == Act::Abort) {
            const WPARAM command = MAKEWPARAM(IDC_ABORT, BN_CLICKED);
            if (posted)
                PostMessageW(Page().hwnd, WM_COMMAND, command, reinterpret_cast<LPARAM>(Item(IDC_ABORT)));
            else
                Click(IDC_ABORT);
            return;
        }
        if (posted) {
            PostMessageW(main, WM_SYSCOMMAND, SC_CLOSE, 0);
            return;
        }
        SendMessageW(main, WM_SYSCOMMAND, SC_CLOSE, 0);
    }

    std::wstring release;
    bool quit = false;
};

TEST_F(JobStress, CloseAndAbortAtEveryStageOfAJob) {
    const Case cases[] = {
        {"close, yes, before the launcher starts",
         Stage::BeforeLauncher,
         Act::CloseYes,
         {kQuestion},
         true,
         false,
         false},
        {"close, no, before the launcher starts",
         Stage::BeforeLauncher,
         Act::CloseNo,
         {kQuestion, kSuccessBox},
         false,
         true,
         true},
        {"abort before the launcher starts", Stage::BeforeLauncher, Act::Abort, {}, false, false, false},
        {"close, yes, launcher started, no output",
         Stage::LauncherSilent,
         Act::CloseYes,
         {kQuestion},
         true,
         false,
         false},
        {"close, no, launcher started, no output",
         Stage::LauncherSilent,
         Act::CloseNo,
         {kQuestion, kSuccessBox},
         false,
         true,
         true},
        {"abort, launcher started, no output", Stage::LauncherSilent, Act::Abort, {}, false, false, false},
        {"close, yes, mid-progress", Stage::MidProgress, Act::CloseYes, {kQuestion}, true, false, false},
        {"close, no, mid-progress", Stage::MidProgress, Act::CloseNo, {kQuestion, kSuccessBox}, false, true, true},
        {"abort mid-progress", Stage::MidProgress, Act::Abort, {}, false, false, false},
        // The launcher has completed, its result not yet shown: a stop that comes now is too late to undo the
        // decode, so the job stays complete; only its measuring is cut short. Closing shows no result.
        {"close, yes, output ended", Stage::OutputEnded, Act::CloseYes, {kQuestion}, true, true, false},
        {"close, no, output ended", Stage::OutputEnded, Act::CloseNo, {kQuestion, kSuccessBox}, false, true, true},
        {"abort, output ended", Stage::OutputEnded, Act::Abort, {kSuccessBox}, false, true, false},
        // The decode is over: a close under the result box needs no question and goes through once the box is gone.
        {"close, yes, under the result box", Stage::ResultBox, Act::CloseYes, {kSuccessBox}, true, true, false},
        {"close, no, under the result box", Stage::ResultBox, Act::CloseNo, {kSuccessBox}, true, true, false},
        {"abort under the result box", Stage::ResultBox, Act::Abort, {kSuccessBox}, false, true, false},
        {"close, yes, while measuring", Stage::Verifying, Act::CloseYes, {kSuccessBox}, true, true, false},
        {"close, no, while measuring", Stage::Verifying, Act::CloseNo, {kSuccessBox}, true, true, false},
        {"abort while measuring", Stage::Verifying, Act::Abort, {kSuccessBox}, false, true, false},
        {"close, yes, after the end", Stage::AfterEnd, Act::CloseYes, {kSuccessBox}, true, true, true},
        {"close, no, after the end", Stage::AfterEnd, Act::CloseNo, {kSuccessBox}, true, true, true},
        {"abort after the end", Stage::AfterEnd, Act::Abort, {kSuccessBox}, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        const bool held = c.stage == Stage::BeforeLauncher || c.stage == Stage::LauncherSilent;
        std::wstring script = c.stage == Stage::MidProgress ? Write(kProgress) : L"";
        if (held || c.stage == Stage::MidProgress)
            script += L"wait:" + release + L" ";
        script += Write(kSuccess);
        SetEnvironmentVariableW(L"OMBRIVOX_FAKE_LAUNCHER", script.c_str());
        Drop(Tone(L"tone-2.0.eac3"));
        SetOutput(Output(L"movie.wavs"));
        // The launcher here writes nothing: an RF64 file left from "earlier" is what the completion step patches and
        // the worker measures; big enough, it keeps the worker measuring past the user's answer to the question.
        SetChecked(IDC_RF64, true);
        const std::wstring rf64 = Output(L"movie.rf64.wav");
        const bool measuredLong = c.stage == Stage::Verifying || c.stage == Stage::OutputEnded;
        const std::string written = SilentRf64(measuredLong ? 128u << 20 : 48000 * 8);
        ASSERT_TRUE(WriteAll(rf64, written));

        bool acted = false;
        MessageBoxCapture boxes(c.act == Act::CloseNo ? IDNO : IDYES, [&](HWND box) {
            if (c.stage != Stage::ResultBox || acted || WindowText(box) != kSuccessBox)
                return;
            Do(c.act, true);
            acted = true;
        });
        const auto ready = [&] {
            switch (c.stage) {
            case Stage::BeforeLauncher:
                return true;
            case Stage::LauncherSilent:
                return !ProcessesNamed(L"gst-launch-1.0.exe").empty();
            case Stage::MidProgress:
                return Rows(Page().progressList)[0].progress == 25;
            case Stage::OutputEnded:
            case Stage::ResultBox:
            case Stage::Verifying:
                return false;
            case Stage::AfterEnd:
                return !boxes.boxes().empty() && !Page().Running();
            }
            return false;
        };

        // The launcher has ended and the worker waits for its result to be taken; the result was shown and the
        // worker goes on to measuring.
        std::optional<AroundPageHandling> between;
        if (c.stage == Stage::OutputEnded || c.stage == Stage::Verifying) {
            between.emplace(WM_JOB_FINISHED, c.stage == Stage::OutputEnded, [&] {
                acted = true;
                Do(c.act, false);
            });
        }
        ClickOk();
        ASSERT_TRUE(Page().Running());
        const ULONGLONG deadline = GetTickCount64() + 30000;
        while ((!acted || Page().Running()) && GetTickCount64() < deadline) {
            if (!acted && ready()) {
                acted = true;
                Do(c.act, false);
                if (c.act == Act::CloseNo)
                    ReleaseLauncher();
            }
            PumpFor(10);
        }
        ASSERT_TRUE(acted) << "the job went past the stage before the test could act";
        ASSERT_FALSE(Page().Running()) << "the job did not end";
        // Nothing may come late: no box, no figures of a job the user stopped.
        PumpFor(800);

        std::vector<std::wstring> captions;
        for (const auto& box : boxes.boxes()) {
            captions.push_back(box.caption);
            if (box.caption == kQuestion) {
                EXPECT_EQ(box.text, kCloseQuestion);
            }
        }
        EXPECT_EQ(captions, c.captions);
        EXPECT_EQ(quit, c.closes);
        EXPECT_TRUE(NoLauncherLeftWithin(3000)) << "a launcher was left running";
        // A stopped job's status may say its files are incomplete, never how they measured.
        EXPECT_EQ(StatusText(main, 1).find(L"channels:") != std::wstring::npos, c.figures)
            << ToUtf8(StatusText(main, 1));
        EXPECT_EQ(Exists(Output(L"movie.report.json")), c.report);
        if (c.report) {
            const std::string report = ReadAll(Output(L"movie.report.json"));
            EXPECT_EQ(report.find("\"measured\": " + std::string(c.figures ? "true" : "false")) != std::string::npos,
                      true)
                << report;
        }
        for (const auto& row : Rows(Page().progressList))
            EXPECT_EQ(row.progress, 0);
        // A job stopped before its launcher completed leaves the file as the launcher left it; a complete one names
        // the speakers of its file, in the four bytes that hold them and nowhere else.
        std::string patched = ReadAll(rf64);
        ASSERT_EQ(patched.size(), written.size());
        if (!c.report) {
            EXPECT_TRUE(patched == written) << "the completion step changed the file of a stopped job";
        } else {
            EXPECT_EQ(MaskAt76(rf64), 0x3u);
            patched.replace(76, 4, written, 76, 4);
            EXPECT_TRUE(patched == written) << "the completion step changed more than the mask";
        }
        if (!c.closes) {
            for (int id : {IDC_OUTPUT_PATH, IDC_OK, IDC_OUTPUT_BROWSE, IDC_ABORT})
                EXPECT_TRUE(Enabled(id)) << id;
        }
    }
}

TEST_F(JobStress, BurstsOfOkRunOneLauncherAtATime) {
    SetEnvironmentVariableW(L"OMBRIVOX_FAKE_LAUNCHER", (Write(kProgress) + L"sleep:400 " + Write(kSuccess)).c_str());
    Drop(Tone(L"tone-2.0.eac3"));
    SetOutput(Output(L"movie.wavs"));
    MessageBoxCapture boxes;
    size_t mostAtOnce = 0;
    const auto burst = [&] {
        for (int i = 0; i < 50; ++i)
            PostMessageW(Page().hwnd, WM_COMMAND, MAKEWPARAM(IDC_OK, BN_CLICKED),
                         reinterpret_cast<LPARAM>(Item(IDC_OK)));
        const ULONGLONG deadline = GetTickCount64() + 60000;
        MSG queued;
        while ((Page().Running() || PeekMessageW(&queued, nullptr, 0, 0, PM_NOREMOVE)) && GetTickCount64() < deadline) {
            mostAtOnce = std::max(mostAtOnce, ProcessesNamed(L"gst-launch-1.0.exe").size());
            PumpFor(10);
        }
        ASSERT_FALSE(Page().Running());
    };

    // During a decode OK is disabled: clicks that still arrive, as posted ones do, are refused.
    ClickOk();
    ASSERT_TRUE(Page().Running());
    burst();
    EXPECT_EQ(boxes.boxes().size(), 1u);
    // After a job: the first click starts one, the rest come while it decodes.
    burst();
    ASSERT_EQ(boxes.boxes().size(), 2u);
    for (const auto& box : boxes.boxes())
        EXPECT_EQ(box.caption, kSuccessBox);
    EXPECT_EQ(mostAtOnce, 1u);
    EXPECT_FALSE(quit);
    EXPECT_TRUE(Enabled(IDC_OK));
    EXPECT_TRUE(NoLauncherLeftWithin(3000));
    for (const auto& row : Rows(Page().progressList))
        EXPECT_EQ(row.progress, 0);
}

} // namespace
