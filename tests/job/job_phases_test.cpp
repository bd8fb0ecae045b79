// One job's phases without the window: a stop that comes at any point of any phase ends the job there, with nothing
// claimed that did not happen.
#include "job/job_fixture.h"

#include <picojson.h>

#include <atomic>
#include <stdexcept>
#include <thread>

#include "framework/path_parts.h"
#include "framework/system_error.h"
#include "job/decode_job.h"

namespace {

class JobPhasesTest : public DecodeJobTest {
protected:
    void TearDown() override {
        DecodeJob::phaseHookForTests = nullptr;
        DecodeJobTest::TearDown();
    }
};

// What one run of a job reported, in order.
struct Seen {
    std::vector<JobPhase> phases;
    int finished = 0;
    int extracting = 0;
    int output = 0;
    int measuring = 0;
};

JobEvents Record(Seen& seen, DecodeJob& job, const std::function<void(DecodeJob&)>& at) {
    JobEvents events;
    events.phase = [&seen](JobPhase phase) { seen.phases.push_back(phase); };
    events.extracting = [&seen, &job, at](int) {
        if (seen.extracting++ == 0 && at)
            at(job);
    };
    events.output = [&seen](std::wstring, int) { ++seen.output; };
    events.finished = [&seen] { ++seen.finished; };
    events.measuring = [&seen, &job, at](int) {
        if (seen.measuring++ == 0 && at)
            at(job);
    };
    return events;
}

TEST_F(JobPhasesTest, AJobStoppedBeforeItRunsRunsNothingAndSaysSo) {
    DecodeJob job(SnapshotFor(Tone(L"tone-5.1-ac3.mka")));
    job.Stop();
    Seen seen;
    job.Run(Record(seen, job, {}));
    EXPECT_TRUE(seen.phases.empty()) << "no phase begins once the job is stopped";
    EXPECT_EQ(seen.finished, 1) << "the owner still learns that the job is over";
    EXPECT_FALSE(job.LauncherStarted());
    EXPECT_EQ(job.Completion().kind, CompletionMessage::Kind::None);
    EXPECT_TRUE(FileNames(folder).empty());
}

// The stop comes from inside the phase, at its first report: the phase is certainly under way and not yet done.
TEST_F(JobPhasesTest, AStopInAnyPhaseEndsTheJobThereAndClaimsNothingItDidNotDo) {
    const struct {
        const char* name;
        const wchar_t* input;
        JobPhase last; // the phase the stop ends
        bool report;   // the launcher had completed: the job's report is written, without figures
    } cases[] = {
        {"extracting a container's audio", L"tone-5.1-ac3.m2ts", JobPhase::Extracting, false},
        {"measuring against FFmpeg's decode of the input", L"tone-5.1.ac3", JobPhase::Measuring, true},
        {"measuring an Atmos input's length", L"eac3-atmos.eac3", JobPhase::Measuring, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RemoveTree(folder);
        CreateDirectoryW(folder.c_str(), nullptr);
        const std::wstring input = c.input[0] == L't' ? Tone(c.input) : Media(c.input);
        DecodeJob job(SnapshotFor(input));
        Seen seen;
        job.Run(Record(seen, job, [](DecodeJob& running) { running.Stop(); }));
        ASSERT_FALSE(seen.phases.empty());
        EXPECT_EQ(seen.phases.back(), c.last);
        EXPECT_EQ(seen.finished, 1);
        EXPECT_FALSE(job.Figures()) << "figures of a stopped measuring are never reported";
        const std::vector<std::wstring> left = FileNames(folder);
        for (const std::wstring& name : left)
            EXPECT_EQ(name.find(L".extracted"), std::wstring::npos) << ToUtf8(name) << " was left behind";
        EXPECT_EQ(job.ReportWritten(), c.report);
        if (c.report) {
            const std::string report = ReadAll(job.ReportPath());
            EXPECT_NE(report.find("\"measured\": false"), std::string::npos) << report;
            EXPECT_EQ(report.find("\"channels\""), std::string::npos) << report;
        } else {
            EXPECT_FALSE(job.LauncherStarted());
        }
    }
}

TEST_F(JobPhasesTest, AJobThatRunsToItsEndReportsEveryPhaseOnce) {
    DecodeJob job(SnapshotFor(Tone(L"tone-2.0-eac3.mka"), true));
    Seen seen;
    job.Run(Record(seen, job, {}));
    EXPECT_EQ(seen.phases, (std::vector<JobPhase>{JobPhase::Extracting, JobPhase::Decoding, JobPhase::PatchingHeader,
                                                  JobPhase::Measuring}));
    EXPECT_EQ(seen.finished, 1);
    EXPECT_GT(seen.extracting, 0);
    EXPECT_GT(seen.measuring, 0);
    EXPECT_TRUE(job.Succeeded());
    EXPECT_EQ(job.HeaderPatch(), Rf64Patch::Patched);
    ASSERT_TRUE(job.Figures());
    EXPECT_EQ(VerificationSummary(*job.Figures()), "2 channels: all present, 0 clipped");
    EXPECT_NE(ReadAll(job.ReportPath()).find("\"measured\": true"), std::string::npos);
}

// A report beside the outputs vouches for them: a job that rewrites them clears the earlier one before its launcher
// starts, so one that fails leaves none, and one that cannot clear it starts nothing.
TEST_F(JobPhasesTest, AnEarlierReportIsClearedBeforeTheLauncherRewritesTheOutputs) {
    const std::wstring report = Output(L"movie.report.json");
    const std::wstring page = Output(L"movie.report.html");
    {
        DecodeJob done(SnapshotFor(Tone(L"tone-2.0.eac3")));
        done.Run({});
        ASSERT_TRUE(done.ReportWritten());
        ASSERT_TRUE(done.PageWritten());
        EXPECT_TRUE(Exists(page));
    }
    const std::string earlier = ReadAll(report);
    // The page goes first: held, it keeps both; the report held, the page is gone and the report still vouches.
    for (const std::wstring& vouching : {page, report}) {
        SCOPED_TRACE(ToUtf8(vouching));
        // Open without delete sharing for longer than the job waits.
        const HANDLE held =
            CreateFileW(vouching.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(held, INVALID_HANDLE_VALUE);
        DecodeJob job(SnapshotFor(Tone(L"tone-2.0.eac3")));
        job.Run({});
        CloseHandle(held);
        EXPECT_FALSE(job.LauncherStarted());
        EXPECT_NE(job.Completion().text.find(L"Cannot remove the earlier report \""), std::wstring::npos)
            << ToUtf8(job.Completion().text);
        EXPECT_NE(job.Completion().text.find(kavrel::NameOf(vouching) + L"\""), std::wstring::npos)
            << ToUtf8(job.Completion().text);
        EXPECT_TRUE(Exists(vouching));
    }
    EXPECT_EQ(ReadAll(report), earlier);
    {
        // A viewer that shares deletion holds neither back, even where a deleted file keeps its name while held.
        const HANDLE viewer = CreateFileW(report.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                          OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(viewer, INVALID_HANDLE_VALUE);
        DecodeJob job(SnapshotFor(Tone(L"tone-2.0.eac3")));
        job.Run({});
        CloseHandle(viewer);
        EXPECT_TRUE(job.Succeeded()) << ToUtf8(job.Completion().text);
        EXPECT_TRUE(job.ReportWritten());
        EXPECT_NE(ReadAll(report).find("\"measured\": true"), std::string::npos);
    }
    InstallScriptedLauncher();
    SetEnvironmentVariableW(L"OMBRIVOX_FAKE_LAUNCHER", L"exit:1");
    DecodeJob failed(SnapshotFor(Tone(L"tone-2.0.eac3"), false, kDefaultBits, "", folder + L"\\launcher"));
    failed.Run({});
    SetEnvironmentVariableW(L"OMBRIVOX_FAKE_LAUNCHER", nullptr);
    EXPECT_TRUE(failed.LauncherStarted());
    EXPECT_FALSE(failed.Succeeded());
    EXPECT_FALSE(Exists(report)) << "a job that failed left the earlier report";
    EXPECT_FALSE(Exists(page)) << "a job that failed left the earlier page";
}

// A player, the preview pane or an indexer may open the new file without write sharing as soon as the launcher is
// done: a moment's hold is waited out, a longer one leaves the launcher's mask and says so, in the status bar and the
// report, never in silence.
TEST_F(JobPhasesTest, AnRf64FileHeldByAnotherProgramIsPatchedOnceFreeOrTheFailureIsTold) {
    const struct {
        const char* name;
        DWORD holdMilliseconds; // 0: until the job has ended
        Rf64Patch patch;
    } cases[] = {
        {"held for a moment", 300, Rf64Patch::Patched},
        {"held throughout", 0, Rf64Patch::Failed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::wstring rf64 = Output(L"movie.rf64.wav");
        Drop(Tone(L"tone-5.1.ac3"));
        SetOutput(Output(L"movie.wavs"));
        SetChecked(IDC_RF64, true);
        HANDLE holder = INVALID_HANDLE_VALUE;
        std::thread release;
        DecodeJob::phaseHookForTests = [&](JobPhase phase, const DecodeJob&) {
            if (phase != JobPhase::PatchingHeader)
                return;
            // The stand-in writes the right mask itself; an empty one shows whether the patch wrote.
            const HANDLE launchers = CreateFileW(rf64.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
            const uint32_t empty = 0;
            DWORD written = 0;
            SetFilePointer(launchers, 76, nullptr, FILE_BEGIN);
            WriteFile(launchers, &empty, sizeof empty, &written, nullptr);
            CloseHandle(launchers);
            holder = CreateFileW(rf64.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
            if (c.holdMilliseconds) {
                release = std::thread([&holder, hold = c.holdMilliseconds] {
                    Sleep(hold);
                    CloseHandle(holder);
                });
            }
        };
        const JobRun run = RunJob();
        if (release.joinable())
            release.join();
        else
            CloseHandle(holder);
        DecodeJob::phaseHookForTests = nullptr;
        ASSERT_NE(holder, INVALID_HANDLE_VALUE) << "the file was held";
        ASSERT_EQ(run.boxes.size(), 1u);
        EXPECT_EQ(run.boxes[0].caption, L"Success！");
        const DecodeJob& job = *Page().Job();
        EXPECT_EQ(job.HeaderPatch(), c.patch);
        picojson::value report;
        ASSERT_EQ(picojson::parse(report, ReadAll(job.ReportPath())), "");
        if (c.patch == Rf64Patch::Patched) {
            EXPECT_EQ(MaskAt76(rf64), 0x60Fu);
            EXPECT_TRUE(job.HeaderPatchError().empty());
            EXPECT_TRUE(report.get("rf64_patch_error").is<picojson::null>());
            EXPECT_EQ(StatusText(main, 1).find(L"channel mask"), std::wstring::npos) << ToUtf8(StatusText(main, 1));
        } else {
            EXPECT_EQ(MaskAt76(rf64), 0u) << "the launcher's mask stays";
            const std::wstring told = L"The RF64 file's header keeps the launcher's channel mask: " +
                                      kavrel::SystemErrorText(ERROR_SHARING_VIOLATION, rf64);
            EXPECT_EQ(job.HeaderPatchError(), told);
            EXPECT_EQ(report.get("rf64_patch_error").get<std::string>(), ToUtf8(told));
            EXPECT_EQ(StatusText(main, 1), told);
        }
        RemoveTree(folder);
        CreateDirectoryW(folder.c_str(), nullptr);
    }
}

// An exception in a phase must not vanish with the worker: the job ends as a failure that says what happened.
TEST_F(JobPhasesTest, AnExceptionInAPhaseEndsTheJobAsAFailureThatNamesIt) {
    const struct {
        const char* name;
        JobPhase faulty;
        bool reportedAsResult; // before the result was given: it is the result; after: a late error
    } cases[] = {
        {"extraction", JobPhase::Extracting, true},
        {"launcher", JobPhase::Decoding, true},
        {"header", JobPhase::PatchingHeader, false},
        {"measuring", JobPhase::Measuring, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DecodeJob::phaseHookForTests = [&](JobPhase phase, const DecodeJob&) {
            if (phase == c.faulty)
                throw std::runtime_error("disk on fire");
        };
        DecodeJob job(SnapshotFor(Tone(L"tone-2.0-eac3.mka"), true));
        Seen seen;
        job.Run(Record(seen, job, {}));
        EXPECT_EQ(seen.finished, 1);
        EXPECT_FALSE(job.Figures());
        if (c.reportedAsResult) {
            EXPECT_EQ(job.Completion().kind, CompletionMessage::Kind::Error);
            EXPECT_EQ(job.Completion().text, L"The job failed: disk on fire");
            EXPECT_FALSE(job.Succeeded());
        } else {
            EXPECT_EQ(job.Completion().kind, CompletionMessage::Kind::Success);
            EXPECT_EQ(job.LateError(), L"The job failed: disk on fire");
            EXPECT_NE(ReadAll(job.ReportPath()).find("\"measured\": false"), std::string::npos);
        }
        EXPECT_TRUE(NoLauncherLeftWithin(3000));
    }
}

// The stream taken out of a container is deleted once the launcher has ended; one that another program keeps from
// being deleted stays, and the job names it instead of leaving gigabytes behind unsaid.
TEST_F(JobPhasesTest, AnExtractedStreamThatCannotBeDeletedIsNamed) {
    DecodeJob job(SnapshotFor(Tone(L"tone-5.1-ac3.mka")));
    HANDLE held = INVALID_HANDLE_VALUE;
    std::wstring extracted;
    DecodeJob::phaseHookForTests = [&](JobPhase phase, const DecodeJob&) {
        if (phase != JobPhase::Decoding)
            return;
        // The launcher's input is the extracted stream, in its location.
        for (const std::wstring& name : FileNames(folder)) {
            if (name.find(L".extracted-") != std::wstring::npos)
                extracted = folder + L"\\" + name;
        }
        held = CreateFileW(extracted.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    };
    job.Run({});
    const bool wasHeld = held != INVALID_HANDLE_VALUE;
    CloseHandle(held);
    ASSERT_TRUE(wasHeld) << ToUtf8(extracted);
    EXPECT_TRUE(job.Succeeded()) << ToUtf8(job.Completion().text);
    EXPECT_TRUE(Exists(extracted));
    const std::wstring note = job.FilesNote();
    EXPECT_NE(note.find(L"the audio taken out of its container stays in " + extracted + L": "), std::wstring::npos)
        << ToUtf8(note);
    DeleteFileW(extracted.c_str());

    DecodeJob free(SnapshotFor(Tone(L"tone-5.1-ac3.mka")));
    DecodeJob::phaseHookForTests = nullptr;
    free.Run({});
    EXPECT_EQ(free.FilesNote(), L"");
    for (const std::wstring& name : FileNames(folder))
        EXPECT_EQ(name.find(L".extracted-"), std::wstring::npos) << ToUtf8(name);
}

} // namespace
