// Launchers that misbehave, each through the real page: a scripted child stands in for the launcher.
#include "job/job_fixture.h"

#include "framework/paths.h"
#include "framework/system_error.h"
#include "job/command_builder.h"
#include "support/failing_system_calls.h"

namespace {

// Only the message after the element path, "Could not write.", is expected in the box, whether or
// not an end line follows the error.
const std::string kError = "ERROR: from element /GstPipeline:pipeline0/GstFileSink:filesink0: Could not write.\n";

// With None the launcher runs to its own end; Abort clicks the page's abort button; Kill
// terminates the first launcher process with exit code 9, which the "killed by someone else" case
// expects to see in the box text.
enum class Act { None, Abort, Kill };

// One scripted launcher run and what the user should see afterwards.
struct Fault {
    const char* name;
    // Built from Write(...) steps and words such as exit:, hang, sleep: and child, and handed to
    // the launcher through the environment before each run.
    std::wstring script;
    Act act;                // what the test does once the launcher has run for a while
    const wchar_t* caption; // nullptr: no box at all
    std::wstring text;
    // Empty for most cases; the last two swap in a refusing resume call or an unreadable exit
    // code, so the runner's own system calls fail while the script itself would succeed.
    kavrel::ShellCalls calls{}; // the runner's system calls, which may fail
};

// Base setup comes first, then the scripted launcher replaces the real one, and a tone input and
// an output path are set, so every case starts from a page ready to run.
class LauncherFaults : public DecodeJobTest {
protected:
    void SetUp() override {
        DecodeJobTest::SetUp();
        InstallScriptedLauncher();
        Drop(Tone(L"tone-2.0.eac3"));
        SetOutput(Output(L"movie.wavs"));
    }
};

TEST_F(LauncherFaults, UserSeesWhatHappenedAndGetsTheControlsBack) {
    const std::vector<Fault> faults = {
        {"success", Write(kProgress + kSuccess), Act::None, L"Success！", L"Decoding completed：0:00:01.23"},
        {"error while running", Write(kProgress + kError) + L"exit:1", Act::None, L"Error！", L"Could not write."},
        {"error, then the end line", Write(kError + "Execution ended after 0:00:00.1\n") + L"exit:1", Act::None,
         L"Error！", L"Could not write."},
        {"neither line, exit 1", Write("WARNING: erroneous pipeline: no element \"x\"\n") + L"exit:1", Act::None,
         L"Error！", L"The decoder ended with exit code 1: WARNING: erroneous pipeline: no element \"x\""},
        {"neither line, exit 255", Write("Setting pipeline to NULL ...\nFreeing pipeline ...\n") + L"exit:255",
         Act::None, L"Error！", L"The decoder ended with exit code 255: Freeing pipeline ..."},
        {"silent, exit 1", L"exit:1", Act::None, L"Error！",
         L"The decoder ended with exit code 1 and printed nothing."},
        {"killed by someone else", Write(kProgress) + L"hang", Act::Kill, L"Error！",
         L"The decoder ended with exit code 9: 0:00:00.5 / 0:00:02.0 (25.0 %)"},
        {"never ends, aborted", Write(kProgress) + L"hang", Act::Abort, nullptr, L""},
        {"zero and high bytes", Write(std::string("\0\xFF\xFE noise\n", 10) + kSuccess), Act::None, L"Success！",
         L"Decoding completed：0:00:01.23"},
        {"end line cut between two reads", Write("Execution ended af") + L"sleep:900 " + Write("ter 0:00:02.5\n"),
         Act::None, L"Success！", L"Decoding completed：0:00:02.5"},
        {"a child outlives it", Write(kSuccess) + L"child exit:0", Act::None, L"Success！",
         L"Decoding completed：0:00:01.23"},
        {"the launcher cannot be resumed",
         Write(kProgress + kSuccess),
         Act::None,
         L"Error！",
         L"Cannot start the decoder \"" + folder + L"\\launcher\\gst-launch-1.0.exe\": " +
             kavrel::SystemErrorText(ERROR_ACCESS_DENIED),
         {ResumeRefused, GetExitCodeProcess}},
        {"its exit code cannot be read",
         Write(kProgress + kSuccess),
         Act::None,
         L"Error！",
         L"Cannot read the decoder's exit code, so its files cannot be taken as complete: " +
             kavrel::SystemErrorText(ERROR_INVALID_HANDLE),
         {ResumeThread, ExitCodeUnreadable}},
    };
    // All cases run one after another on the same page, so the closing checks (controls enabled,
    // no launcher left, every progress row back at 0) also show the page is ready for the next
    // case.
    for (const auto& fault : faults) {
        SCOPED_TRACE(fault.name);
        SetEnvironmentVariableW(L"OMBRIVOX_FAKE_LAUNCHER", fault.script.c_str());
        // Scoped to this iteration, so the failing calls apply to this case's run only.
        const FailingCalls calls(fault.calls);
        ULONGLONG since = 0;
        bool acted = false;
        // The callback does nothing until a launcher process exists, notes when it first saw one,
        // and acts once at least 700 ms later; for example, first seen at tick 1000, it acts on
        // the first call at or after tick 1700.
        const JobRun run = RunJob([&] {
            const std::vector<DWORD> launchers = ProcessesNamed(L"gst-launch-1.0.exe");
            if (acted || launchers.empty())
                return;
            // Zero marks "no launcher seen yet".
            if (!since)
                since = GetTickCount64();
            if (GetTickCount64() - since < 700)
                return;
            if (fault.act == Act::Abort) {
                Click(IDC_ABORT);
            } else if (fault.act == Act::Kill) {
                // Exit code 9 is what the killed case expects to appear in the "ended with exit
                // code" text.
                const HANDLE process = OpenProcess(PROCESS_TERMINATE, FALSE, launchers[0]);
                TerminateProcess(process, 9);
                CloseHandle(process);
            }
            acted = true;
        });
        ASSERT_TRUE(run.started);
        // Without this check, a launcher that ended before the 700 ms wait would let an Abort or
        // Kill case pass without the fault ever happening.
        if (fault.act != Act::None) {
            EXPECT_TRUE(acted) << "the launcher ended before the test could act";
        }
        // A null caption is the aborted case: the user chose to stop, so no box may appear.
        if (fault.caption) {
            ASSERT_EQ(run.boxes.size(), 1u);
            EXPECT_EQ(run.boxes[0].caption, fault.caption);
            EXPECT_EQ(run.boxes[0].text, fault.text) << ToUtf8(run.boxes[0].text);
        } else {
            EXPECT_TRUE(run.boxes.empty());
        }
        for (int id : {IDC_OUTPUT_PATH, IDC_OK, IDC_OUTPUT_BROWSE})
            EXPECT_TRUE(Enabled(id)) << id;
        // Waits up to 3000 ms; in the "a child outlives it" case, the child the launcher started
        // must be gone as well.
        EXPECT_TRUE(NoLauncherLeftWithin(3000)) << "a launcher or its child was left running";
        // Progress rows go back to 0 after every ending, success included.
        for (const auto& row : Rows(Page().progressList))
            EXPECT_EQ(row.progress, 0);
    }
}

TEST_F(LauncherFaults, MarkerLookalikesInTheOutputChangeNothingWhileItRuns) {
    // "OK" and "100" printed on their own are output, not the runner's end markers.
    SetEnvironmentVariableW(L"OMBRIVOX_FAKE_LAUNCHER",
                            (Write("OK") + L"sleep:900 " + Write("100") + L"sleep:900 " + Write(kSuccess)).c_str());
    // Makes sure no launcher from an earlier test is still around, since the callback below
    // samples only while one exists.
    ASSERT_TRUE(NoLauncherLeftWithin(3000));
    bool okWhileRunning = false;
    bool fullWhileRunning = false;
    const JobRun run = RunJob([&] {
        if (ProcessesNamed(L"gst-launch-1.0.exe").empty())
            return;
        // Sampled only while a launcher process exists: OK must stay disabled and the first row
        // must not reach 100 before the launcher has ended.
        okWhileRunning = okWhileRunning || Enabled(IDC_OK);
        fullWhileRunning = fullWhileRunning || Rows(Page().progressList)[0].progress == 100;
    });
    ASSERT_EQ(run.boxes.size(), 1u);
    EXPECT_EQ(run.boxes[0].caption, L"Success！");
    EXPECT_FALSE(okWhileRunning);
    EXPECT_FALSE(fullWhileRunning);
    // The pieces printed between the sleeps are kept in order and joined with nothing added
    // between them.
    EXPECT_EQ(Page().Job()->Output(), L"OK100" + std::wstring(kSuccess.begin(), kSuccess.end()));
}

TEST_F(LauncherFaults, FiftyMegabytesOfOutputAreKeptWhole) {
    // 50 × 1024 × 1024 = 52,428,800 bytes; the output must be exactly this plus the success line,
    // so nothing is dropped or cut.
    const unsigned long long total = 50ull * 1024 * 1024;
    SetEnvironmentVariableW(L"OMBRIVOX_FAKE_LAUNCHER",
                            (L"bytes:" + std::to_wstring(total) + L" " + Write(kSuccess)).c_str());
    const JobRun run = RunJob();
    ASSERT_EQ(run.boxes.size(), 1u);
    EXPECT_EQ(run.boxes[0].text, L"Decoding completed：0:00:01.23");
    EXPECT_EQ(Page().Job()->Output().size(), total + kSuccess.size());
}

// The real launcher opens a plain path with _wopen, which fails from 260 characters on; the stand-in opens through
// FFmpeg, which adds \\?\ itself. Only the command line the launcher was handed can show the difference.
TEST_F(LauncherFaults, PathsOf260CharactersOrMoreReachTheLauncherInTheLongForm) {
    const std::wstring record = folder + L"\\command-line.txt";
    SetEnvironmentVariableW(L"OMBRIVOX_FAKE_LAUNCHER", (L"record:" + record + L" " + Write(kSuccess)).c_str());
    const struct {
        const char* name;
        std::wstring folder;
        const wchar_t* prefix; // what the launcher's paths start with before the folder
    } cases[] = {
        {"short", folder + L"\\short", L""},
        {"more than 260 characters", folder + L"\\" + std::wstring(120, L'd') + L"\\" + std::wstring(120, L'e'),
         L"\\\\?\\"},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(kavrel::CreateFolders(c.folder));
        const std::wstring input = c.folder + L"\\movie.eac3";
        // The copy target is given in long form so the copy also works past 260 characters.
        ASSERT_TRUE(CopyFileW(Tone(L"tone-2.0.eac3").c_str(), kavrel::LongPathForm(input).c_str(), FALSE));
        Drop(input);
        SetOutput(c.folder + L"\\out.wavs");
        // Both writing modes are tried because their sinks differ: one .rf64.wav file, or one file
        // per channel (.01_L and .02_R for this input).
        for (const bool rf64 : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (rf64 ? ", RF64" : ", one file per channel"));
            SetChecked(IDC_RF64, rf64);
            // Deleting the record first keeps a record left by the previous run from satisfying
            // this run's checks.
            DeleteFileW(record.c_str());
            const JobRun run = RunJob();
            ASSERT_TRUE(run.started);
            const std::string bytes = ReadAll(record);
            // The record is read as wide characters; an odd trailing byte is dropped by the
            // division.
            const std::wstring line(reinterpret_cast<const wchar_t*>(bytes.data()), bytes.size() / sizeof(wchar_t));
            const auto handed = [&](const std::wstring& file) {
                // Expected location argument: the case's prefix plus the full path, escaped as the
                // pipeline needs and then quoted.
                return L"location=\"" + EscapePipelinePath(c.prefix + c.folder + L"\\" + file) + L"\"";
            };
            // The trailing space requires the filesrc location argument to end right there.
            EXPECT_NE(line.find(L"filesrc " + handed(L"movie.eac3") + L" "), std::wstring::npos) << ToUtf8(line);
            const std::vector<std::wstring> outputs = rf64
                                                          ? std::vector<std::wstring>{L"out.rf64.wav"}
                                                          : std::vector<std::wstring>{L"out.01_L.wav", L"out.02_R.wav"};
            for (const std::wstring& output : outputs)
                EXPECT_NE(line.find(L"filesink " + handed(output)), std::wstring::npos) << ToUtf8(line);
        }
    }
}

} // namespace
