// The edges between one job and the next, through the real window: what the page does while the last job is
// measured, refused, stopped or closed.
#include "job/job_fixture.h"

#include <atomic>
#include <stdexcept>

#include "job/decode_job.h"

namespace {

// Adds control of DecodeJob's phases through its static hook, which runs on the worker thread.
class JobLifecycleTest : public DecodeJobTest {
protected:
    void TearDown() override {
        // The hook is static and its lambdas capture this test, so it is cleared before the base
        // teardown; otherwise a later test's jobs would call into a destroyed fixture.
        DecodeJob::phaseHookForTests = nullptr;
        DecodeJobTest::TearDown();
    }

    // The next job's measuring lasts until the job is stopped, as that of a two-hour Atmos file would.
    void HoldMeasuringUntilStopped() {
        // held counts entries into Measuring and is atomic because the worker writes it while the
        // test thread reads it.
        held = 0;
        DecodeJob::phaseHookForTests = [this](JobPhase phase, const DecodeJob& job) {
            // Only the first Measuring is held; later ones, such as a second job's, pass at once
            // because held is already 1.
            if (phase != JobPhase::Measuring || held++ > 0)
                return;
            // The 30 s bound makes a stop that never arrives show up as a slow failure instead of
            // a hang.
            const ULONGLONG until = GetTickCount64() + 30000;
            while (!job.StopRequested() && GetTickCount64() < until)
                Sleep(5);
        };
    }

    void ClickOk() {
        SendMessageW(Page().hwnd, WM_COMMAND, MAKEWPARAM(IDC_OK, BN_CLICKED), reinterpret_cast<LPARAM>(Item(IDC_OK)));
    }

    // Handles what the worker sends until `done` holds or 30 s have passed.
    bool PumpUntil(const std::function<bool()>& done) {
        // The same 30 s bound keeps a condition that never becomes true from hanging the test.
        const ULONGLONG until = GetTickCount64() + 30000;
        while (!done()) {
            if (GetTickCount64() >= until)
                return false;
            // The thread handle is read afresh on each pass, since a new job can replace the
            // worker.
            HANDLE thread = Page().Thread();
            // The wait wakes when the worker ends, when any message arrives, or after 10 ms, and
            // then handles what the worker sent.
            MsgWaitForMultipleObjects(1, &thread, FALSE, 10, QS_ALLINPUT);
            PumpMessages();
        }
        return true;
    }

    // Starts a job on a 5.1 file whose measuring is held, and waits until it measures.
    void StartAJobThatMeasures(MessageBoxCapture& boxes) {
        HoldMeasuringUntilStopped();
        Drop(Tone(L"tone-5.1.ac3"));
        SetOutput(Output(L"first.wavs"));
        ClickOk();
        // held above 0 means the worker has entered Measuring and is now held there.
        ASSERT_TRUE(PumpUntil([&] { return held > 0; }));
        PumpMessages();
        EXPECT_EQ(Page().State(), PageState::Finishing);
        // Exactly one box has appeared by the time measuring runs.
        ASSERT_EQ(boxes.boxes().size(), 1u);
        EXPECT_EQ(StatusText(main, 1), L"Measuring the files: 0 %");
    }

    std::atomic<int> held{0};
};

// Each refusal made while the last job is held in measuring must show one box, leave OK enabled
// and keep that job in Finishing. restore undoes each arrangement, so only one cause of refusal is
// present at a time.
TEST_F(JobLifecycleTest, ARefusedOkWhileTheLastJobIsMeasuredLeavesOkAsItWas) {
    MessageBoxCapture boxes;
    StartAJobThatMeasures(boxes);
    // Each refusal that follows the wait for the last job: no launcher, a stale selection, a device name.
    const struct {
        const char* name;
        std::function<void()> arrange;
        std::function<void()> restore;
    } refusals[] = {
        {"no launcher", [&] { HideDefaultLauncher(); },
         [&] { MoveFileW(kHiddenLauncher.c_str(), kDefaultLauncher.c_str()); }},
        {"no layout selected", [&] { SendMessageW(Item(IDC_CHANNELS), CB_SETCURSEL, static_cast<WPARAM>(-1), 0); },
         [&] { SelectLayout(L"5.1"); }},
        {"a device name", [&] { SetOutput(Output(L"CON.wavs")); }, [&] { SetOutput(Output(L"first.wavs")); }},
    };
    for (const auto& refusal : refusals) {
        SCOPED_TRACE(refusal.name);
        const size_t before = boxes.boxes().size();
        refusal.arrange();
        ClickOk();
        EXPECT_EQ(boxes.boxes().size(), before + 1) << "the refusal's box";
        EXPECT_TRUE(Enabled(IDC_OK)) << "OK came back disabled after a refusal";
        EXPECT_EQ(Page().State(), PageState::Finishing) << "a refused OK stopped the last job";
        refusal.restore();
    }
    // Abort sets the stop request, which lets the held measuring return.
    Click(IDC_ABORT);
    ASSERT_TRUE(PumpUntil([&] { return !Page().Running(); }));
    EXPECT_TRUE(Enabled(IDC_OK));
}

// After the missing-launcher refusal, putting the launcher back is enough: the next OK finds it
// without a restart.
TEST_F(JobLifecycleTest, ALauncherInstalledAfterTheNoLauncherBoxIsUsed) {
    Drop(Tone(L"tone-2.0.eac3"));
    SetOutput(Output(L"movie.wavs"));
    HideDefaultLauncher();
    {
        MessageBoxCapture boxes;
        ClickOk();
        ASSERT_EQ(boxes.boxes().size(), 1u);
        EXPECT_EQ(boxes.boxes()[0].caption, L"ERROR");
    }
    ASSERT_TRUE(MoveFileW(kHiddenLauncher.c_str(), kDefaultLauncher.c_str()));
    const JobRun run = RunJob();
    ASSERT_EQ(run.boxes.size(), 1u);
    EXPECT_EQ(run.boxes[0].caption, L"Success！") << ToUtf8(run.boxes[0].text);
    EXPECT_TRUE(Exists(Output(L"movie.01_L.wav")));
}

TEST_F(JobLifecycleTest, ANewOkDuringMeasuringStopsItAndStartsAtOnce) {
    MessageBoxCapture boxes;
    StartAJobThatMeasures(boxes);
    SetOutput(Output(L"second.wavs"));
    // OK with a new output while the first job is held in measuring.
    ClickOk();
    // The last job is stopped, not waited for: the page goes on, and the new job starts once it has ended.
    EXPECT_NE(Page().State(), PageState::Finishing);
    // The second box belongs to the new job, since the first appeared before measuring.
    ASSERT_TRUE(PumpUntil([&] { return boxes.boxes().size() == 2 && !Page().Running(); }));
    EXPECT_EQ(boxes.boxes()[1].caption, L"Success！");
    EXPECT_TRUE(Exists(Output(L"second.01_L.wav")));
    EXPECT_NE(ReadAll(Output(L"first.report.json")).find("\"measured\": false"), std::string::npos)
        << "the stopped measuring left a report that claims figures";
    EXPECT_NE(ReadAll(Output(L"second.report.json")).find("\"measured\": true"), std::string::npos);
    // The status shows the second job's figures, not the stopped job's.
    EXPECT_EQ(StatusText(main, 1), L"6 channels: all present, 0 clipped");
}

// Both cases end the first job with a stop or a finish while a two-channel input replaces it, and
// the new rows must stay without figures.
TEST_F(JobLifecycleTest, FiguresNeverReachRowsOfAnotherInput) {
    // During measuring another input stops it; during the decode the job goes on and measures, but its figures stay
    // off the new input's rows.
    for (const bool duringMeasuring : {true, false}) {
        SCOPED_TRACE(duringMeasuring ? "another input while measuring" : "another input while decoding");
        // A new window each pass, so the other case's rows and hook leave nothing behind.
        TearDown();
        SetUp();
        MessageBoxCapture boxes;
        if (duringMeasuring) {
            StartAJobThatMeasures(boxes);
            Drop(Tone(L"tone-2.0.eac3"));
        } else {
            SetEnvironmentVariableW(L"OMBRIVOX_STAND_IN_SPEED", L"1");
            Drop(Tone(L"levels-5.1.ac3"));
            SetOutput(Output(L"first.wavs"));
            ClickOk();
            Drop(Tone(L"tone-2.0.eac3"));
        }
        // The first job must have ended and the page be Idle before the rows are judged.
        ASSERT_TRUE(PumpUntil([&] { return !Page().Running() && Page().State() == PageState::Idle; }));
        EXPECT_EQ(RowNames(Page().progressList), (std::vector<std::wstring>{L"L", L"R"}));
        EXPECT_EQ(StatusText(main, 1), L"");
        // Each row's info tip is requested as the list view would request it, into a buffer that
        // starts empty; an empty answer means no figures reached that row.
        for (int row = 0; row < 2; ++row) {
            wchar_t text[256] = L"";
            NMLVGETINFOTIPW tip{};
            tip.hdr.hwndFrom = Page().progressList;
            tip.hdr.idFrom = IDC_PROGRESS_LIST;
            tip.hdr.code = LVN_GETINFOTIPW;
            tip.iItem = row;
            tip.pszText = text;
            tip.cchTextMax = 256;
            SendMessageW(Page().hwnd, WM_NOTIFY, IDC_PROGRESS_LIST, reinterpret_cast<LPARAM>(&tip));
            EXPECT_STREQ(text, L"") << "row " << row << " got the last job's figures";
        }
        // The first job still writes its report: "measured" false when stopped in measuring, true
        // when it went on and measured.
        const std::string report = ReadAll(Output(L"first.report.json"));
        EXPECT_NE(report.find(duringMeasuring ? "\"measured\": false" : "\"measured\": true"), std::string::npos)
            << report;
    }
}

// An exception thrown by the hook on the worker must end the job with one box carrying its text,
// return the page to Idle and give the controls back.
TEST_F(JobLifecycleTest, AnExceptionOnTheWorkerEndsTheJobWithABoxAndTheControlsBack) {
    DecodeJob::phaseHookForTests = [](JobPhase phase, const DecodeJob&) {
        if (phase == JobPhase::Decoding)
            throw std::runtime_error("out of handles");
    };
    Drop(Tone(L"tone-2.0.eac3"));
    SetOutput(Output(L"movie.wavs"));
    const JobRun run = RunJob();
    ASSERT_EQ(run.boxes.size(), 1u);
    EXPECT_EQ(run.boxes[0].caption, L"Error！");
    EXPECT_EQ(run.boxes[0].text, L"The job failed: out of handles");
    EXPECT_EQ(Page().State(), PageState::Idle);
    for (int id : {IDC_OUTPUT_PATH, IDC_OK, IDC_OUTPUT_BROWSE})
        EXPECT_TRUE(Enabled(id)) << id;
    // The throw comes at Decoding, before any launcher has started.
    EXPECT_FALSE(Page().Job()->LauncherStarted());
}

// Every stop request reaches the phase that runs, and the page is free again long before that phase has ended.
TEST_F(JobLifecycleTest, EveryStopReachesEveryPhaseOfAnAtmosJobInAContainer) {
    // These are the four ways the page can stop a running job.
    enum class Stop { Abort, CloseYes, NewOk, NewInput };
    const struct {
        const char* name;
        JobPhase phase;
        Stop stop;
        // closes marks the cases whose stop must end in one quit.
        bool closes;
    } cases[] = {
        {"abort while extracting", JobPhase::Extracting, Stop::Abort, false},
        {"close while extracting", JobPhase::Extracting, Stop::CloseYes, true},
        {"abort while decoding", JobPhase::Decoding, Stop::Abort, false},
        {"close while decoding", JobPhase::Decoding, Stop::CloseYes, true},
        {"abort while measuring", JobPhase::Measuring, Stop::Abort, false},
        {"close while measuring", JobPhase::Measuring, Stop::CloseYes, true},
        {"new OK while measuring", JobPhase::Measuring, Stop::NewOk, false},
        {"another input while measuring", JobPhase::Measuring, Stop::NewInput, false},
    };
    for (const auto& c : cases) {
        // SCOPED_TRACE names the case in every failure message of this pass.
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        // The phase is held until it is stopped (a stop that did not reach it would hold the job for 30 s); the
        // launcher is slowed down instead, since it must run to be stopped.
        std::atomic<bool> inPhase{false};
        // Only the first entry into the chosen phase sets inPhase. Decoding returns at once, so
        // the launcher keeps running, while the other phases poll for the stop for up to 30 s.
        DecodeJob::phaseHookForTests = [&](JobPhase phase, const DecodeJob& job) {
            if (phase != c.phase || inPhase)
                return;
            inPhase = true;
            if (phase == JobPhase::Decoding)
                return;
            const ULONGLONG until = GetTickCount64() + 30000;
            while (!job.StopRequested() && GetTickCount64() < until)
                Sleep(5);
        };
        if (c.phase == JobPhase::Decoding)
            SetEnvironmentVariableW(L"OMBRIVOX_STAND_IN_SPEED", L"0.25");
        Drop(Media(L"eac3-atmos.mka"));
        SetOutput(Output(L"movie.wavs"));
        // Every box is answered with IDYES, so the close confirmation lets the close go ahead.
        MessageBoxCapture boxes(IDYES);
        const int quits = QuitsSeen();
        ClickOk();
        // For decoding, the wait also needs the launcher process to be listed, so the stop has a
        // live process to end.
        ASSERT_TRUE(PumpUntil([&] {
            return inPhase && (c.phase != JobPhase::Decoding || !ProcessesNamed(L"gst-launch-1.0.exe").empty());
        }));
        const ULONGLONG asked = GetTickCount64();
        switch (c.stop) {
        case Stop::Abort:
            Click(IDC_ABORT);
            // Checked before any pumping: OK is back at once, while the held phase is still
            // running.
            EXPECT_TRUE(Enabled(IDC_OK)) << "the controls wait for the phase";
            break;
        case Stop::CloseYes:
            SendMessageW(main, WM_SYSCOMMAND, SC_CLOSE, 0);
            EXPECT_EQ(Page().State(), PageState::Closing);
            break;
        case Stop::NewOk:
            SetOutput(Output(L"second.wavs"));
            ClickOk();
            EXPECT_EQ(Page().State(), PageState::Starting);
            break;
        case Stop::NewInput:
            Drop(Tone(L"tone-2.0.eac3"));
            EXPECT_TRUE(Enabled(IDC_OK));
            break;
        }
        // The wait lasts until no worker runs and no new job is still waiting to start.
        ASSERT_TRUE(PumpUntil([&] { return !Page().Running() && Page().State() != PageState::Starting; }));
        // Well under the 30 s hold, so the phase saw the stop instead of timing out.
        EXPECT_LT(GetTickCount64() - asked, 10000u) << "the stop did not reach the phase";
        // Ending a process is asynchronous, so any listed launcher gets 3 s to disappear.
        EXPECT_TRUE(NoLauncherLeftWithin(3000));
        for (const std::wstring& name : FileNames(folder))
            EXPECT_EQ(name.find(L".extracted"), std::wstring::npos) << ToUtf8(name);
        EXPECT_EQ(QuitsSeen(), quits + (c.closes ? 1 : 0));
        // Only a stop in measuring comes after the decode and leaves a report, and that report
        // must say it was not measured.
        const bool completed = c.phase == JobPhase::Measuring;
        EXPECT_EQ(Exists(Output(L"movie.report.json")), completed);
        if (completed) {
            EXPECT_NE(ReadAll(Output(L"movie.report.json")).find("\"measured\": false"), std::string::npos);
        }
        if (c.stop == Stop::NewOk) {
            // After a new OK, the second job runs to its report.
            EXPECT_TRUE(PumpUntil([&] { return Exists(Output(L"second.report.json")); }));
        }
    }
}

} // namespace
