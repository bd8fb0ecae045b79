#include "job/job_fixture.h"

#include <regex>
#include <thread>

#include "framework/paths.h"
#include "framework/system_error.h"
#include "job/plan_measuring.h"
#include "page/report_link.h"
#include "page/status_bar.h"
#include "support/dangling_key_link.h"
#include "support/file_dialog_capture.h"
#include "verify/measuring.h"
#include "wav/rf64_header.h"

namespace {

// What the page answers when the list asks for a row's info tip.
std::wstring InfoTip(HWND page, HWND list, int row) {
    // 'CH' stays in the buffer when the page leaves the request unanswered, so a returned 'CH'
    // means no tip; the layout check after the verification test relies on that marker.
    wchar_t buffer[512] = L"CH";
    NMLVGETINFOTIPW tip{};
    tip.hdr.hwndFrom = list;
    tip.hdr.idFrom = IDC_PROGRESS_LIST;
    tip.hdr.code = LVN_GETINFOTIPW;
    tip.pszText = buffer;
    tip.cchTextMax = 512;
    tip.iItem = row;
    // Sent straight to the page as the list would send it, with the list as sender and the
    // progress list's id.
    SendMessageW(page, WM_NOTIFY, IDC_PROGRESS_LIST, reinterpret_cast<LPARAM>(&tip));
    return buffer;
}

// Strongly red pixels in a row's name cell as the list paints it now.
int RedPixelsInName(HWND list, int row) {
    // Repaints synchronously first, so GetPixel reads what the list draws now and not an earlier
    // paint.
    RedrawWindow(list, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    RECT cell{};
    // For LVM_GETSUBITEMRECT, top carries the subitem, 0 for the name column, and left the part
    // wanted; the call overwrites both with the cell's bounds.
    cell.top = 0;
    cell.left = LVIR_LABEL;
    SendMessageW(list, LVM_GETSUBITEMRECT, row, reinterpret_cast<LPARAM>(&cell));
    const HDC dc = GetDC(list);
    int red = 0;
    for (int y = cell.top; y < cell.bottom; ++y) {
        for (int x = cell.left; x < cell.right; ++x) {
            const COLORREF pixel = GetPixel(dc, x, y);
            // Strongly red means red above 150 with green and blue under 90; CLR_INVALID, returned
            // for pixels outside the clip, is skipped.
            if (pixel != CLR_INVALID && GetRValue(pixel) > 150 && GetGValue(pixel) < 90 && GetBValue(pixel) < 90)
                ++red;
        }
    }
    ReleaseDC(list, dc);
    return red;
}

// Hours at any width, two-digit minutes and seconds and exactly two decimals, the cut form of the
// success text, with its full-width colon.
const std::wregex kSuccessText(L"Decoding completed：[0-9]+:[0-9]{2}:[0-9]{2}\\.[0-9]{2}");

TEST_F(DecodeJobTest, PerChannelJobWritesEachTickedChannelToItsOwnFile) {
    // Each depth with the little-endian PCM codec its files must report.
    const struct {
        int bits;
        AVCodecID codec;
    } cases[] = {{16, AV_CODEC_ID_PCM_S16LE}, {24, AV_CODEC_ID_PCM_S24LE}, {32, AV_CODEC_ID_PCM_S32LE}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bits << " bits");
        Drop(Tone(L"tone-5.1.ac3"));
        SetOutput(Output(L"movie.wavs"));
        SetBits(c.bits);
        // Unticks the third row, so no '03' file appears among the names while 01, 02, 04, 05 and
        // 06 do.
        ClearRow(2);
        const JobRun run = RunJob();
        ASSERT_TRUE(run.started);
        ASSERT_EQ(run.boxes.size(), 1u);
        EXPECT_EQ(run.boxes[0].caption, L"Success！");
        EXPECT_TRUE(std::regex_match(run.boxes[0].text, kSuccessText)) << ToUtf8(run.boxes[0].text);
        EXPECT_EQ(FileNames(folder), (std::vector<std::wstring>{
                                         L"movie.01_L.wav", L"movie.02_R.wav", L"movie.04_LFE.wav", L"movie.05_Ls.wav",
                                         L"movie.06_Rs.wav", L"movie.report.html", L"movie.report.json"}));
        // Each channel of the tone fixture carries its own frequency, so the dominant tone proves
        // which speaker reached which file, 300 Hz in L and 60 Hz in LFE.
        const std::pair<const wchar_t*, int> tones[] = {{L"movie.01_L.wav", 300},
                                                        {L"movie.02_R.wav", 500},
                                                        {L"movie.04_LFE.wav", 60},
                                                        {L"movie.05_Ls.wav", 1100},
                                                        {L"movie.06_Rs.wav", 1300}};
        for (const auto& [name, tone] : tones) {
            const Pcm pcm = ReadPcm(Output(name));
            EXPECT_EQ(pcm.codec, c.codec) << ToUtf8(name);
            ASSERT_EQ(pcm.channels.size(), 1u);
            EXPECT_EQ(DominantTone(pcm.channels[0], pcm.sampleRate), tone) << ToUtf8(name);
        }
        // After the result each bar is set back to 0.
        for (const auto& row : Rows(Page().progressList))
            EXPECT_EQ(row.progress, 0) << "bars go back to 0 after the result";
        for (int id : {IDC_OUTPUT_PATH, IDC_OK, IDC_OUTPUT_BROWSE})
            EXPECT_TRUE(Enabled(id)) << id;
        // Emptied so the next depth's names are compared against a clean folder.
        for (const auto& name : FileNames(folder))
            DeleteFileW(Output(name.c_str()).c_str());
    }
}

TEST_F(DecodeJobTest, RowsFillWhileTheLauncherWorks) {
    SetEnvironmentVariableW(L"OMBRIVOX_STAND_IN_SPEED", L"1");
    Drop(Tone(L"tone-2.0.eac3"));
    SetOutput(Output(L"movie.wavs"));
    std::vector<LPARAM> atResult;
    // Runs under the result box: both rows of the stereo input must stand at 100 then.
    const JobRun run = RunJob({}, IDOK, [&](HWND) {
        for (const auto& row : Rows(Page().progressList))
            atResult.push_back(row.progress);
    });
    ASSERT_EQ(run.boxes.size(), 1u);
    EXPECT_EQ(run.boxes[0].caption, L"Success！");
    // Rising values between 0 and 100 while it runs, 100 from the end marker when the result shows, then 0.
    ASSERT_TRUE(std::any_of(run.progressSeen.begin(), run.progressSeen.end(), [](int v) { return v > 0 && v < 100; }))
        << "no progress seen";
    // All values but the last rise; the last is the reset to 0 after the result.
    EXPECT_TRUE(std::is_sorted(run.progressSeen.begin(), run.progressSeen.end() - 1));
    EXPECT_EQ(atResult, (std::vector<LPARAM>{100, 100}));
    EXPECT_EQ(run.progressSeen.back(), 0);
}

// The launcher prints a bare TrueHD stream's position without a percentage, also when the job took the stream out of
// a container whose duration inspection knew.
TEST_F(DecodeJobTest, TrueHdRowsFillFromTheDurationOmbrivoxKnows) {
    const struct {
        const wchar_t* input;
        size_t atLeastValues;  // distinct values between 0 and 100
        const wchar_t* status; // the middle of the status bar when the result shows
    } cases[] = {
        // 66 KB of TrueHD are at least 30 ms long: the first position passes that bound.
        {L"tone-2.0.thd", 1, L"Progress estimated from the file size"},
        {L"tone-2.0-thd.mka", 3, L""},
    };
    // Normal speed; the case table says how many values between 0 and 100 each input must show.
    SetEnvironmentVariableW(L"OMBRIVOX_STAND_IN_SPEED", L"1");
    for (const auto& c : cases) {
        SCOPED_TRACE(ToUtf8(c.input));
        Drop(Tone(c.input));
        SetOutput(Output(L"movie.wavs"));
        std::wstring statusAtResult;
        std::vector<LPARAM> atResult;
        // Under the box: the middle status part and every row's value at that moment.
        const JobRun run = RunJob({}, IDOK, [&](HWND) {
            statusAtResult = StatusText(main, 1);
            for (const auto& row : Rows(Page().progressList))
                atResult.push_back(row.progress);
        });
        ASSERT_EQ(run.boxes.size(), 1u);
        EXPECT_EQ(run.boxes[0].caption, L"Success！");
        const size_t between = static_cast<size_t>(
            std::count_if(run.progressSeen.begin(), run.progressSeen.end(), [](int v) { return v > 0 && v < 100; }));
        EXPECT_GE(between, c.atLeastValues);
        EXPECT_TRUE(std::is_sorted(run.progressSeen.begin(), run.progressSeen.end() - 1));
        EXPECT_EQ(atResult, (std::vector<LPARAM>{100, 100}));
        // The bare stream's estimate is named in the status bar; the container's known duration
        // leaves the part empty.
        EXPECT_EQ(statusAtResult, c.status);
        for (const auto& name : FileNames(folder))
            DeleteFileW(Output(name.c_str()).c_str());
    }
}

TEST_F(DecodeJobTest, StereoCutFromFiveOneKeepsItsPlainHeader) {
    Drop(Tone(L"tone-5.1.ac3"));
    // 2.0 chosen over the input's 5.1, so only L and R are written.
    SelectLayout(L"2.0");
    SetOutput(Output(L"movie.wavs"));
    // RF64 puts every channel into one file, movie.rf64.wav, instead of one file per channel.
    SetChecked(IDC_RF64, true);
    const JobRun run = RunJob();
    ASSERT_EQ(run.boxes.size(), 1u);
    const Pcm pcm = ReadPcm(Output(L"movie.rf64.wav"));
    ASSERT_EQ(pcm.channels.size(), 2u);
    // 0x3 sets the front left and front right speaker bits only.
    EXPECT_EQ(pcm.mask, 0x3u) << "a stereo file must not claim the input's six speakers";
    EXPECT_EQ(DominantTone(pcm.channels[0], pcm.sampleRate), 300);
    EXPECT_EQ(DominantTone(pcm.channels[1], pcm.sampleRate), 500);
}

TEST_F(DecodeJobTest, LauncherErrorIsShownUnderError) {
    // The input goes between its inspection and OK: the launcher finds nothing.
    ASSERT_TRUE(CopyFileW(Tone(L"tone-2.0.eac3").c_str(), Output(L"gone.eac3").c_str(), FALSE));
    Drop(Output(L"gone.eac3"));
    SetOutput(Output(L"movie.wavs"));
    // Deleted after Drop and SetOutput, so inspection and the choices pass and only the launcher
    // meets the absent file.
    ASSERT_TRUE(DeleteFileW(Output(L"gone.eac3").c_str()));
    const JobRun run = RunJob();
    ASSERT_EQ(run.boxes.size(), 1u);
    EXPECT_EQ(run.boxes[0].caption, L"Error！");
    // The box text is the launcher's error message alone, without its element path.
    EXPECT_EQ(run.boxes[0].text, L"Resource not found.");
    EXPECT_TRUE(Enabled(IDC_OK));
}

TEST_F(DecodeJobTest, LauncherThatCannotStartIsReportedAndGivesTheControlsBack) {
    HideDefaultLauncher();
    const std::wstring fake = folder + L"\\fake launcher";
    CreateDirectoryW(fake.c_str(), nullptr);
    // A file of thirteen text bytes under the launcher's name: the folder passes the launcher
    // search, yet the process cannot be created from it.
    const HANDLE file =
        CreateFileW((fake + L"\\gst-launch-1.0.exe").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD written = 0;
    WriteFile(file, "not a program", 13, &written, nullptr);
    CloseHandle(file);
    // The fake folder is saved where DRP saves its choice, so OK picks it up.
    WriteRegistryString(kSettingsKey, kLauncherFolderValue, fake);

    Drop(Tone(L"tone-2.0.eac3"));
    SetOutput(Output(L"movie.wavs"));
    const JobRun run = RunJob();
    // The job started, so this failure comes from starting the process, not from the checks before
    // it.
    ASSERT_TRUE(run.started);
    ASSERT_EQ(run.boxes.size(), 1u);
    EXPECT_EQ(run.boxes[0].caption, L"Error！");
    EXPECT_EQ(run.boxes[0].text.find(L"Cannot start the decoder \"" + fake + L"\\gst-launch-1.0.exe\": "), 0u)
        << ToUtf8(run.boxes[0].text);
    EXPECT_GT(run.boxes[0].text.size(), fake.size() + 50) << "the system's reason follows";
    for (int id : {IDC_OUTPUT_PATH, IDC_OK, IDC_OUTPUT_BROWSE})
        EXPECT_TRUE(Enabled(id)) << id;
}

TEST_F(DecodeJobTest, AbortEndsOnlyOurLauncherAndShowsNoResult) {
    // Someone else's process of the launcher's name must survive our Abort.
    const std::wstring other = folder + L"\\other";
    CreateDirectoryW(other.c_str(), nullptr);
    // A copy of the runner child under the launcher's name, started with 'sleep', plays another
    // program's launcher process.
    ASSERT_TRUE(CopyFileW(kRunnerChild.c_str(), (other + L"\\gst-launch-1.0.exe").c_str(), FALSE));
    std::wstring command = L"\"" + other + L"\\gst-launch-1.0.exe\" sleep";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION stranger{};
    ASSERT_TRUE(CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr,
                               &startup, &stranger));
    // Taken before our job, so what remains after the abort can be compared with it by process id.
    const std::vector<DWORD> before = ProcessesNamed(L"gst-launch-1.0.exe");

    SetEnvironmentVariableW(L"OMBRIVOX_STAND_IN_SPEED", L"0.25");
    Drop(Tone(L"tone-5.1.ac3"));
    SetOutput(Output(L"movie.wavs"));
    bool aborted = false;
    bool controlsBackAtOnce = false;
    size_t launchersWhileRunning = 0;
    const JobRun run = RunJob([&] {
        if (aborted || Rows(Page().progressList)[0].progress == 0)
            return;
        // While our job runs, exactly one launcher more than before.
        launchersWhileRunning = ProcessesNamed(L"gst-launch-1.0.exe").size();
        Click(IDC_ABORT);
        aborted = true;
        // Read straight after the click, before the worker has ended: Abort must hand the controls
        // back at once.
        controlsBackAtOnce = Enabled(IDC_OK) && Enabled(IDC_OUTPUT_PATH) && Enabled(IDC_OUTPUT_BROWSE);
    });
    ASSERT_TRUE(aborted) << "the job ended before it showed progress";
    EXPECT_TRUE(controlsBackAtOnce);
    EXPECT_EQ(launchersWhileRunning, before.size() + 1);
    EXPECT_TRUE(run.boxes.empty()) << ToUtf8(run.boxes.empty() ? L"" : run.boxes[0].text);
    EXPECT_EQ(ProcessesNamed(L"gst-launch-1.0.exe"), before) << "ours is gone, the stranger still runs";
    // A zero timeout answers WAIT_TIMEOUT while the stranger still runs.
    EXPECT_EQ(WaitForSingleObject(stranger.hProcess, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    // Ended and both handles closed here, as the fixture does not know this process.
    TerminateProcess(stranger.hProcess, 0);
    CloseHandle(stranger.hProcess);
    CloseHandle(stranger.hThread);
}

TEST_F(DecodeJobTest, AbortRightAfterOkEndsTheDecodeAtOnce) {
    SetEnvironmentVariableW(L"OMBRIVOX_STAND_IN_SPEED", L"0.25");
    Drop(Tone(L"tone-5.1.ac3"));
    SetOutput(Output(L"movie.wavs"));
    bool aborted = false;
    const ULONGLONG start = GetTickCount64();
    // Abort on the very first callback, before any progress shows.
    const JobRun run = RunJob([&] {
        if (aborted)
            return;
        Click(IDC_ABORT);
        aborted = true;
    });
    // At a quarter speed the two-second tone would decode for about eight seconds; under four
    // seconds shows the launcher was ended rather than awaited.
    EXPECT_LT(GetTickCount64() - start, 4000u) << "an 8-second decode ran on";
    EXPECT_TRUE(run.boxes.empty());
    EXPECT_TRUE(ProcessesNamed(L"gst-launch-1.0.exe").empty());
}

TEST_F(DecodeJobTest, ClosingDuringAJobAsksThenEndsItFirst) {
    SetEnvironmentVariableW(L"OMBRIVOX_STAND_IN_SPEED", L"0.25");
    Drop(Tone(L"tone-5.1.ac3"));
    SetOutput(Output(L"movie.wavs"));
    int asked = 0;
    // Set false only if the quit check below finds WM_QUIT; starts true so a run where the
    // callback never acts also fails.
    bool closedAtOnce = true;
    const int quits = QuitsSeen();
    const JobRun run = RunJob(
        [&] {
            if (asked || Rows(Page().progressList)[0].progress == 0)
                return;
            // No: the job goes on.
            {
                // Answers No to the close question; asked counts the boxes shown, one here.
                MessageBoxCapture no(IDNO);
                SendMessageW(main, WM_SYSCOMMAND, SC_CLOSE, 0);
                asked = static_cast<int>(no.boxes().size());
                EXPECT_TRUE(Page().Running());
            }
            // Answers Yes this time; the job must then end before the window closes.
            MessageBoxCapture yes(IDYES);
            SendMessageW(main, WM_SYSCOMMAND, SC_CLOSE, 0);
            asked += static_cast<int>(yes.boxes().size());
            // The window never waits for the worker: the close goes through once the job has ended.
            MSG quit;
            // PM_NOREMOVE leaves WM_QUIT in the queue for the loop; finding it here would mean the
            // window closed while its job still ran.
            closedAtOnce = PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE) != FALSE;
        },
        IDYES);
    EXPECT_EQ(asked, 2);
    EXPECT_FALSE(closedAtOnce) << "the window closed before its job had ended";
    EXPECT_TRUE(run.boxes.empty()) << "no result box while closing";
    EXPECT_TRUE(ProcessesNamed(L"gst-launch-1.0.exe").empty());
    // Exactly one quit: the close is carried out once, after the job has ended.
    EXPECT_EQ(QuitsSeen(), quits + 1) << "the window closes once the job has ended";
}

TEST_F(DecodeJobTest, ClosingWhileTheResultIsShownWaitsForTheBox) {
    Drop(Tone(L"tone-2.0.eac3"));
    SetOutput(Output(L"movie.wavs"));
    // The worker waits for the completion step under the box; a close that waited for the worker would hang here.
    const int quits = QuitsSeen();
    // Posted from under the box, so the callback returns to the box at once and the close waits in
    // the queue.
    const JobRun run = RunJob({}, IDOK, [this](HWND) { PostMessageW(main, WM_SYSCOMMAND, SC_CLOSE, 0); });
    ASSERT_EQ(run.boxes.size(), 1u);
    EXPECT_EQ(run.boxes[0].caption, L"Success！");
    EXPECT_EQ(QuitsSeen(), quits + 1) << "the close is carried out once the box is gone";
    EXPECT_TRUE(Exists(Output(L"movie.01_L.wav")));
    // The report file exists even though the close came before its figures.
    EXPECT_TRUE(Exists(Output(L"movie.report.json"))) << "the job's report, without its figures";
}

TEST_F(DecodeJobTest, EveryJobStartsCleanAndShowsOnlyItsOwnResult) {
    Drop(Tone(L"tone-2.0.eac3"));
    SetOutput(Output(L"movie.wavs"));
    SetChecked(IDC_RF64, true);
    ASSERT_EQ(RunJob().boxes.size(), 1u);
    // The first job's RF64 file as written, to prove the failing second job leaves it byte for
    // byte.
    const std::string patched = ReadAll(Output(L"movie.rf64.wav"));

    // The second job's launcher cannot start: its box says so, the first job's success is not shown again, and the
    // first job's RF64 file is not touched.
    HideDefaultLauncher();
    // The output folder itself becomes the launcher folder, holding an empty file under the
    // launcher's name: found, but it cannot start.
    WriteRegistryString(kSettingsKey, kLauncherFolderValue, folder);
    const HANDLE file =
        CreateFileW((folder + L"\\gst-launch-1.0.exe").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    CloseHandle(file);
    const JobRun second = RunJob();
    ASSERT_EQ(second.boxes.size(), 1u);
    EXPECT_EQ(second.boxes[0].text.find(L"Cannot start the decoder"), 0u);
    // The second job's captured output starts empty; nothing of the first job's output carries
    // over.
    EXPECT_TRUE(Page().Job()->Output().empty());
    EXPECT_EQ(ReadAll(Output(L"movie.rf64.wav")), patched);
}

TEST_F(DecodeJobTest, AJobKeepsWhatItTookWhenAnotherInputIsChosen) {
    SetEnvironmentVariableW(L"OMBRIVOX_STAND_IN_SPEED", L"1");
    Drop(Media(L"eac3-atmos.eac3"));
    SetOutput(Output(L"movie.wavs"));
    SetChecked(IDC_RF64, true);
    bool switched = false;
    const JobRun run = RunJob([&] {
        if (switched)
            return;
        // A plain 5.1 input now: its kind and mask must not reach the running Atmos job's header.
        Drop(Tone(L"tone-5.1.ac3"));
        switched = true;
    });
    ASSERT_EQ(run.boxes.size(), 1u);
    EXPECT_EQ(run.boxes[0].caption, L"Success！");
    // The running Atmos job's header mask, not one taken from the 5.1 input dropped while it ran.
    EXPECT_EQ(MaskAt76(Output(L"movie.rf64.wav")), 0x2D63Fu);
    ASSERT_TRUE(Page().InputAccepted());
    // The page itself now holds the new AC-3 input; only the running job kept its own copy.
    EXPECT_EQ(Page().Inspected()->choice.decision.kind, InputKind::Ac3);
}

TEST_F(DecodeJobTest, OkRefusesAStaleOrImpossibleChoice) {
    const struct {
        const char* name;
        std::function<void()> arrange;
        const wchar_t* text;
    } cases[] = {
        {"nothing chosen", [] {}, L"Choose a TrueHD, AC-3 or E-AC-3 file to decode first."},
        {"refused input after an accepted one",
         [this] {
             Drop(Tone(L"tone-5.1.ac3"));
             MessageBoxCapture refusal;
             // Drops a file that inspection refuses, under a capture that swallows the refusal
             // box.
             SendMessageW(Page().hwnd, WM_DROPFILES, reinterpret_cast<WPARAM>(MakeDrop(Media(L"text.ac3"))), 0);
             // The page would otherwise still offer 9.1.6, past the end of the AC-3 table.
             SendMessageW(Item(IDC_CHANNELS), CB_SETCURSEL, 0, 0);
         },
         L"Choose a TrueHD, AC-3 or E-AC-3 file to decode first."},
        {"no channel ticked",
         [this] {
             Drop(Tone(L"tone-2.0.eac3"));
             ClearRow(0);
             ClearRow(1);
         },
         L"Tick at least one channel to write."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh fixture for each case, so no earlier case's input or choices remain.
        TearDown();
        SetUp();
        c.arrange();
        SetOutput(Output(L"movie.wavs"));
        const JobRun run = RunJob();
        EXPECT_FALSE(run.started);
        ASSERT_EQ(run.boxes.size(), 1u);
        EXPECT_EQ(run.boxes[0].text, c.text);
        // A refused OK writes nothing at all.
        EXPECT_TRUE(FileNames(folder).empty());
    }
}

TEST_F(DecodeJobTest, DrpSavesTheLaunchersFolderAndOkUsesIt) {
    HideDefaultLauncher();
    // Non-ASCII characters and a space, so the folder must survive the registry and command line
    // as wide text.
    const std::wstring tools = folder + L"\\工具 DRP";
    CreateDirectoryW(tools.c_str(), nullptr);
    ASSERT_TRUE(CopyFileW(kStandIn.c_str(), (tools + L"\\gst-launch-1.0.exe").c_str(), FALSE));
    // A second copy named gst-launch.exe, which DRP must refuse by its name.
    ASSERT_TRUE(CopyFileW(kStandIn.c_str(), (tools + L"\\gst-launch.exe").c_str(), FALSE));

    {
        MessageBoxCapture boxes;
        FileDialogCapture dialogs({tools + L"\\gst-launch.exe"});
        Click(IDC_DRP);
        ASSERT_EQ(boxes.boxes().size(), 1u);
        EXPECT_EQ(boxes.boxes()[0].caption, L"错误！");
        EXPECT_EQ(boxes.boxes()[0].text.find(L"不是gst-launch-1.0.exe文件，如需了解详情请访问"), 0u);
        // The refused pick saves nothing: the value reads empty.
        EXPECT_EQ(ReadRegistryString(kSettingsKey, kLauncherFolderValue), L"");
    }
    {
        MessageBoxCapture boxes;
        FileDialogCapture dialogs({tools + L"\\gst-launch-1.0.exe"});
        Click(IDC_DRP);
        EXPECT_TRUE(boxes.boxes().empty());
    }
    HKEY key = nullptr;
    // Read raw, as ReadRegistryString would not show the value's type.
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, kSettingsKey, 0, KEY_READ, &key), ERROR_SUCCESS);
    DWORD type = 0;
    wchar_t data[MAX_PATH] = {};
    DWORD size = sizeof data;
    EXPECT_EQ(RegQueryValueExW(key, kLauncherFolderValue, nullptr, &type, reinterpret_cast<BYTE*>(data), &size),
              ERROR_SUCCESS);
    RegCloseKey(key);
    // Saved as REG_EXPAND_SZ, not REG_SZ.
    EXPECT_EQ(type, static_cast<DWORD>(REG_EXPAND_SZ));
    EXPECT_EQ(std::wstring(data), tools);

    Drop(Tone(L"tone-2.0.eac3"));
    SetOutput(Output(L"movie.wavs"));
    const JobRun run = RunJob();
    ASSERT_EQ(run.boxes.size(), 1u);
    EXPECT_EQ(run.boxes[0].caption, L"Success！");
    // The launcher as OK found it: the saved folder, the quoted executable path, and a prefix of
    // an opening quote, the folder and a backslash.
    EXPECT_EQ(Page().Launcher().folder, tools);
    EXPECT_EQ(Page().Launcher().command, L"\"" + tools + L"\\gst-launch-1.0.exe\"");
    EXPECT_EQ(Page().Launcher().prefix, L"\"" + tools + L"\\");
    EXPECT_TRUE(Exists(Output(L"movie.01_L.wav")));
}

TEST_F(DecodeJobTest, OkWithoutAnyLauncherSaysWhereToLookAndStartsNothing) {
    const struct {
        const char* name;
        bool folderSaved;
    } cases[] = {{"nothing saved", false}, {"saved folder without the launcher", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        HideDefaultLauncher();
        // A folder that exists is not enough: the launcher must be in it.
        if (c.folderSaved)
            WriteRegistryString(kSettingsKey, kLauncherFolderValue, folder);
        Drop(Tone(L"tone-2.0.eac3"));
        SetOutput(Output(L"movie.wavs"));
        const JobRun run = RunJob();
        EXPECT_FALSE(run.started);
        ASSERT_EQ(run.boxes.size(), 1u);
        EXPECT_EQ(run.boxes[0].caption, L"ERROR");
        EXPECT_EQ(run.boxes[0].text,
                  L"No gst-launch-1.0.exe detected. Please click the DRP button to complete the locating operation.!");
        // OK stays enabled, so the user can press it again after DRP.
        EXPECT_TRUE(Enabled(IDC_OK));
    }
}

// A saved folder the registry cannot give is told in the status bar, with the system's reason, beside the box that
// says what to do; nothing saved yet is the first start, not a failure.
TEST_F(DecodeJobTest, AnUnreadableSavedFolderIsToldInTheStatusBar) {
    const DWORD number = 7;
    const struct {
        const char* name;
        std::function<void(HKEY)> store; // null: the key is not made
        std::wstring status;
    } cases[] = {
        {"nothing saved", nullptr, L""},
        {"a key where the folder should be",
         [](HKEY key) {
             HKEY sub = nullptr;
             // A subkey under the value's name: the value itself does not exist, which counts as
             // nothing saved and leaves the status empty.
             RegCreateKeyExW(key, kLauncherFolderValue, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &sub, nullptr);
             RegCloseKey(sub);
         },
         L""},
        {"a number where the folder should be",
         [&](HKEY key) {
             // A REG_DWORD where a string belongs, whose reason is ERROR_UNSUPPORTED_TYPE's text
             // in the status bar.
             RegSetValueExW(key, kLauncherFolderValue, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number),
                            sizeof number);
         },
         L"DRP folder unreadable: " + kavrel::SystemErrorText(ERROR_UNSUPPORTED_TYPE) +
             L" (HKEY_CURRENT_USER\\Software\\Kavrel BBS, value drp)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        HideDefaultLauncher();
        if (c.store) {
            HKEY key = nullptr;
            ASSERT_EQ(
                RegCreateKeyExW(HKEY_CURRENT_USER, kSettingsKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
                ERROR_SUCCESS);
            c.store(key);
            RegCloseKey(key);
        }
        Drop(Tone(L"tone-2.0.eac3"));
        SetOutput(Output(L"movie.wavs"));
        const JobRun run = RunJob();
        EXPECT_FALSE(run.started);
        ASSERT_EQ(run.boxes.size(), 1u);
        // Each case ends in the same box; only the status part differs.
        EXPECT_EQ(run.boxes[0].text, kNoLauncherText);
        EXPECT_EQ(StatusText(main, kJobStatusPart), c.status);
    }
}

// A folder DRP cannot save is told in the box, with the system's reason; here the settings key is a registry link to
// a key that does not exist.
TEST_F(DecodeJobTest, DrpTellsWhyTheFolderCouldNotBeSaved) {
    const std::wstring tools = folder + L"\\tools";
    CreateDirectoryW(tools.c_str(), nullptr);
    ASSERT_TRUE(CopyFileW(kStandIn.c_str(), (tools + L"\\gst-launch-1.0.exe").c_str(), FALSE));
    // Made before the click and removed when link goes out of scope.
    const DanglingKeyLink link(kSettingsKey);
    ASSERT_TRUE(link.made);
    MessageBoxCapture boxes;
    FileDialogCapture dialogs({tools + L"\\gst-launch-1.0.exe"});
    Click(IDC_DRP);
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].caption, L"ERROR");
    // The box carries the system's text for ERROR_FILE_NOT_FOUND after a fixed sentence.
    EXPECT_EQ(boxes.boxes()[0].text,
              L"Failed to create or open registry key. " + kavrel::SystemErrorText(ERROR_FILE_NOT_FOUND));
}

// The launcher's path as long as the Open dialog takes under Wine (longer paths end Wine's dialog, see README): the
// folder is saved whole.
TEST_F(DecodeJobTest, DrpSavesALongLaunchersFolderWhole) {
    // The whole launcher path, folder plus backslash plus name, is to be exactly 255 characters.
    constexpr size_t kLength = 255;
    const std::wstring name = L"\\gst-launch-1.0.exe";
    std::wstring tools = folder;
    // Adds segments of up to 40 'd's until the folder leaves room only for the name; from a
    // 200-character folder the last segment is 35, giving 236, and 236 + 19 = 255.
    while (tools.size() + 1 + name.size() < kLength)
        tools += L"\\" + std::wstring(std::min<size_t>(40, kLength - name.size() - tools.size() - 1), L'd');
    ASSERT_TRUE(kavrel::CreateFolders(tools));
    const std::wstring launcherPath = tools + name;
    // Checked so the test really exercises a path of that length.
    ASSERT_EQ(launcherPath.size(), kLength);
    ASSERT_TRUE(CopyFileW(kStandIn.c_str(), launcherPath.c_str(), FALSE));
    MessageBoxCapture boxes;
    FileDialogCapture dialogs({launcherPath});
    Click(IDC_DRP);
    EXPECT_TRUE(boxes.boxes().empty());
    EXPECT_EQ(ReadRegistryString(kSettingsKey, kLauncherFolderValue), tools);
}

TEST_F(DecodeJobTest, OutputBrowseNamesTheOutputUnlessItIsTheInput) {
    const std::wstring input = Tone(L"tone-2.0.eac3");
    Drop(input);
    {
        MessageBoxCapture boxes;
        FileDialogCapture dialogs({input});
        Click(IDC_OUTPUT_BROWSE);
        ASSERT_EQ(boxes.boxes().size(), 1u);
        EXPECT_EQ(boxes.boxes()[0].text, L"输入输出文件名相同！");
        EXPECT_EQ(boxes.boxes()[0].caption, L"错误！");
        // The refused pick leaves the path as the input's name with its extension replaced by
        // '.wavs'.
        EXPECT_EQ(WindowText(Item(IDC_OUTPUT_PATH)), input.substr(0, input.rfind(L'.')) + L".wavs");
    }
    MessageBoxCapture boxes;
    FileDialogCapture dialogs({Output(L"other")});
    Click(IDC_OUTPUT_BROWSE);
    EXPECT_TRUE(boxes.boxes().empty());
    // A bare pick 'other' gets '.wavs' added.
    EXPECT_EQ(WindowText(Item(IDC_OUTPUT_PATH)), Output(L"other.wavs"));
}

// Whatever folder a dialog showed last (the launcher's, after DRP), the output's Browse opens where the output goes.
TEST_F(DecodeJobTest, OutputBrowseOpensInTheOutputsFolder) {
    const std::wstring tools = folder + L"\\tools";
    const std::wstring outputs = folder + L"\\outputs";
    const std::wstring inputs = folder + L"\\inputs";
    for (const std::wstring& made : {tools, outputs, inputs})
        ASSERT_TRUE(CreateDirectoryW(made.c_str(), nullptr));
    ASSERT_TRUE(CopyFileW(kStandIn.c_str(), (tools + L"\\gst-launch-1.0.exe").c_str(), FALSE));
    ASSERT_TRUE(CopyFileW(Tone(L"tone-2.0.eac3").c_str(), (inputs + L"\\movie.eac3").c_str(), FALSE));
    Drop(inputs + L"\\movie.eac3");
    const struct {
        const char* name;
        std::wstring output;
        std::wstring folder;
    } cases[] = {
        {"a full path", outputs + L"\\movie.wavs", outputs},
        {"a bare name goes beside the input", L"movie.wavs", inputs},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        {
            // DRP first, so the dialog's last folder is the launcher's, not the output's.
            FileDialogCapture dialogs({tools + L"\\gst-launch-1.0.exe"});
            Click(IDC_DRP);
        }
        SetOutput(c.output);
        // No picks: the dialog is cancelled, and folders() records where it opened.
        FileDialogCapture dialogs;
        Click(IDC_OUTPUT_BROWSE);
        ASSERT_EQ(dialogs.folders().size(), 1u);
        EXPECT_EQ(dialogs.folders()[0], c.folder);
        EXPECT_EQ(WindowText(Item(IDC_OUTPUT_PATH)), c.output) << "a cancelled dialog changes nothing";
    }
}

TEST_F(DecodeJobTest, AnOkThatReachesTheWindowDuringADecodeIsRefused) {
    Drop(Tone(L"tone-2.0.eac3"));
    SetOutput(Output(L"first.wavs"));
    MessageBoxCapture boxes;
    // Sent rather than clicked, so it reaches the page even if the button were disabled.
    SendMessageW(Page().hwnd, WM_COMMAND, MAKEWPARAM(IDC_OK, BN_CLICKED), reinterpret_cast<LPARAM>(Item(IDC_OK)));
    const DecodeJob* first = Page().Job();
    // Disabled within the send that started the job, before its worker could run.
    EXPECT_FALSE(Enabled(IDC_OK)) << "disabled before the worker could run";
    // A click that reaches the page anyway neither waits for the decode nor starts a job beside it.
    SetOutput(Output(L"second.wavs"));
    // A second OK during the job, with a new output path: neither a second job nor a wait.
    SendMessageW(Page().hwnd, WM_COMMAND, MAKEWPARAM(IDC_OK, BN_CLICKED), reinterpret_cast<LPARAM>(Item(IDC_OK)));
    EXPECT_EQ(Page().Job(), first);
    EXPECT_EQ(Page().State(), PageState::Running);
    // Waits on the worker thread with a 20 ms timeout, pumping between waits so the result box and
    // the page's updates are handled.
    while (Page().Running()) {
        HANDLE thread = Page().Thread();
        MsgWaitForMultipleObjects(1, &thread, FALSE, 20, QS_ALLINPUT);
        PumpMessages();
    }
    // One last pump for whatever the worker posted as it ended.
    PumpMessages();
    // One box, the first job's; the second OK showed none.
    EXPECT_EQ(boxes.boxes().size(), 1u);
    EXPECT_TRUE(Exists(Output(L"first.01_L.wav")));
    EXPECT_FALSE(Exists(Output(L"second.01_L.wav")));
    EXPECT_TRUE(Enabled(IDC_OK));
}

// RMS of the levels fixture's channels in dBFS (sines peaking at -6, -12, -18, -24 and -30 dBFS); Rs is silent.
const double kFixtureRms[] = {-9.1, -15.1, -21.1, -27.1, -33.1};

TEST_F(DecodeJobTest, VerificationAfterTheJobShowsEachChannelsFigures) {
    Drop(Tone(L"levels-5.1.ac3"));
    SetOutput(Output(L"movie.wavs"));
    SetBits(16);
    const JobRun run = RunJob();
    ASSERT_EQ(run.boxes.size(), 1u);
    EXPECT_EQ(run.boxes[0].caption, L"Success！");

    // Rs is silent in the input too, so the summary calls it so and names no fault.
    EXPECT_EQ(StatusText(main, 1), L"6 channels: Rs silent, as in the input, 0 clipped");
    const picojson::value report = ReadJson(Output(L"movie.report.json"));
    EXPECT_EQ(report.get("input").get<std::string>(), ToUtf8(Tone(L"levels-5.1.ac3")));
    EXPECT_EQ(report.get("kind").get<std::string>(), "AC-3 / E-AC-3");
    EXPECT_EQ(report.get("layout").get<std::string>(), "5.1");
    EXPECT_EQ(report.get("bits").get<double>(), 16);
    EXPECT_FALSE(report.get("rf64").get<bool>());
    // The report's command is the job's own command line, character for character.
    EXPECT_EQ(report.get("command").get<std::string>(), ToUtf8(Page().Job()->Command().commandLine));
    EXPECT_GT(report.get("elapsed_seconds").get<double>(), 0);
    EXPECT_TRUE(report.get("levels_compared_with_input").get<bool>());
    // The two-second fixture, within 50 ms.
    const double input = report.get("input_duration_seconds").get<double>();
    EXPECT_NEAR(input, 2.0, 0.05);
    const auto& channels = report.get("channels").get<picojson::array>();
    ASSERT_EQ(channels.size(), 6u);
    for (size_t i = 0; i < channels.size(); ++i) {
        SCOPED_TRACE(i);
        const picojson::value& channel = channels[i];
        EXPECT_EQ(channel.get("file").get<std::string>(), ToUtf8(Page().Job()->Command().channelFiles[i].path));
        // Every channel as long as the input, exactly.
        EXPECT_EQ(channel.get("duration_seconds").get<double>(), input);
        EXPECT_EQ(channel.get("clipped_samples").get<double>(), 0);
        EXPECT_TRUE(channel.get("swapped_with").is<picojson::null>());
        EXPECT_FALSE(channel.get("misrouted").get<bool>());
        // Row 5 is Rs, the silent channel; it has no RMS to compare.
        if (i == 5) {
            EXPECT_TRUE(channel.get("silent").get<bool>());
            continue;
        }
        EXPECT_FALSE(channel.get("silent").get<bool>());
        EXPECT_NEAR(channel.get("rms_dbfs").get<double>(), kFixtureRms[i], 0.3);
        // Each channel's RMS within 0.3 dB of the fixture's and within 0.1 dB of the input's.
        EXPECT_NEAR(channel.get("input_rms_dbfs").get<double>(), channel.get("rms_dbfs").get<double>(), 0.1);
    }
    EXPECT_TRUE(report.get("warnings").get<picojson::array>().empty()) << "Rs is silent in the input too";

    // The tip starts with the channel's name on its own line, then the peak.
    const std::wstring tip = InfoTip(Page().hwnd, Page().progressList, 0);
    EXPECT_EQ(tip.rfind(L"L\nPeak -6.", 0), 0u) << ToUtf8(tip);
    EXPECT_NE(tip.find(L"\nClipped samples 0\n"), std::wstring::npos) << ToUtf8(tip);
    EXPECT_NE(tip.find(L"\nInput's RMS -9."), std::wstring::npos) << ToUtf8(tip);
    EXPECT_NE(InfoTip(Page().hwnd, Page().progressList, 5).find(L"\nSilent, as in the input"), std::wstring::npos);
    // A silent channel that is silent in the input too draws no red name.
    EXPECT_EQ(RedPixelsInName(Page().progressList, 5), 0) << "silent as the input is, which is no fault";
    EXPECT_EQ(RedPixelsInName(Page().progressList, 0), 0);

    // A new layout choice refills the rows: the figures belong to rows that are gone.
    SelectLayout(L"5.1");
    // 'CH' comes back unchanged: the refilled rows have no figures and so no tip.
    EXPECT_EQ(InfoTip(Page().hwnd, Page().progressList, 0), L"CH");
    EXPECT_EQ(RedPixelsInName(Page().progressList, 5), 0);
    EXPECT_EQ(StatusText(main, 1), L"");
}

TEST_F(DecodeJobTest, VerificationNamesSwappedSilentClippedAndShortChannels) {
    Drop(Tone(L"levels-5.1.ac3"));
    SetOutput(Output(L"movie.wavs"));
    SetBits(16);
    ASSERT_EQ(RunJob().boxes.size(), 1u);
    const DecodeJob& job = *Page().Job();
    // The job's files as written, copied before any case edits them.
    std::vector<std::string> pristine;
    for (const auto& file : job.Command().channelFiles)
        pristine.push_back(ReadAll(file.path));

    using Files = std::vector<std::string>;
    // Overwrites bytes at an offset into the data, keeping the file's length.
    const auto samples = [](std::string wav, size_t from, const std::string& replacement) {
        const size_t at = DataOffset(wav) + from;
        wav.replace(at, replacement.size(), replacement);
        return wav;
    };
    // Each case edits copies of the written files and writes them over the job's outputs. Swapping
    // Ls and Rs reports Ls silent, since the silent Rs data now sits in the Ls file. LFE gets six
    // bytes at offset 2000 of its data, and Ls keeps its header with half its data bytes.
    const struct {
        const char* name;
        std::function<void(Files&)> edit;
        std::string summary;
    } cases[] = {
        {"as written", [](Files&) {}, "6 channels: Rs silent, as in the input, 0 clipped"},
        {"L and C swapped", [](Files& f) { std::swap(f[0], f[2]); },
         "6 channels: Rs silent, as in the input, 0 clipped, L/C swapped"},
        {"Ls and Rs swapped", [](Files& f) { std::swap(f[4], f[5]); }, "6 channels: Ls silent, Ls/Rs swapped"},
        {"R written as zeros",
         [](Files& f) {
             // Every byte after the data offset becomes zero, so R is silent but as long as
             // before.
             const size_t at = DataOffset(f[1]);
             f[1].replace(at, f[1].size() - at, f[1].size() - at, '\0');
         },
         "6 channels: R silent, Rs silent, as in the input, R misrouted"},
        {"LFE clipped three times",
         [&](Files& f) { f[3] = samples(f[3], 2000, std::string("\xFF\x7F\x00\x80\xFF\x7F", 6)); },
         "6 channels: Rs silent, as in the input, LFE clipped"},
        {"Ls cut to half", [](Files& f) { f[4].resize(DataOffset(f[4]) + (f[4].size() - DataOffset(f[4])) / 2); },
         "6 channels: Ls short, Rs silent, as in the input"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from the pristine files, so no edit carries into the next.
        Files files = pristine;
        c.edit(files);
        for (size_t i = 0; i < files.size(); ++i)
            ASSERT_TRUE(WriteAll(job.Command().channelFiles[i].path, files[i]));
        // Never set, so measuring runs to its end.
        const std::atomic<bool> never{false};
        // Measures again from the job's snapshot and command, without a new decode, so every case
        // is judged against the same input.
        const std::optional<VerificationReport> report =
            MeasureOutputs(PlanMeasuring(job.Snapshot(), job.Command()), never);
        ASSERT_TRUE(report);
        EXPECT_EQ(VerificationSummary(*report), c.summary);
    }
}

// The header names the speakers its channel count can hold, and the report checks that header and measures each
// channel of the one file.
// The one tool of `owner`'s own tooltips, and its text; empty when it has none.
std::wstring TooltipText(HWND owner) {
    // Walks every top-level tooltip window, skipping those owned by another window or holding no
    // tools; the first match's first tool gives the text.
    HWND tip = nullptr;
    while ((tip = FindWindowExW(nullptr, tip, TOOLTIPS_CLASSW, nullptr)) != nullptr) {
        if (GetWindow(tip, GW_OWNER) != owner || SendMessageW(tip, TTM_GETTOOLCOUNT, 0, 0) == 0)
            continue;
        wchar_t text[1024] = L"";
        TTTOOLINFOW tool{};
        tool.cbSize = sizeof tool;
        tool.lpszText = text;
        // TTM_ENUMTOOLSW with index 0 copies the first tool's text into the buffer lpszText points
        // at.
        SendMessageW(tip, TTM_ENUMTOOLSW, 0, reinterpret_cast<LPARAM>(&tool));
        return text;
    }
    return {};
}

// The program that opens .html files, for as long as it lives: Wine's classes take no user's own association, so it
// goes where every user's is.
class HtmlHandler {
public:
    // Writes under HKEY_CLASSES_ROOT: .html's default value names the ProgId, whose
    // shell\open\command holds the command line; sizes are in bytes, terminating zero included.
    explicit HtmlHandler(const std::wstring& command) {
        RegSetKeyValueW(HKEY_CLASSES_ROOT, L".html", nullptr, REG_SZ, kProgId, sizeof kProgId);
        RegSetKeyValueW(HKEY_CLASSES_ROOT, (std::wstring(kProgId) + L"\\shell\\open\\command").c_str(), nullptr, REG_SZ,
                        command.c_str(), static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t)));
    }
    // Both trees are deleted with their subkeys, so the association lasts just as long as the
    // object.
    ~HtmlHandler() {
        RegDeleteTreeW(HKEY_CLASSES_ROOT, L".html");
        RegDeleteTreeW(HKEY_CLASSES_ROOT, kProgId);
    }

private:
    // The ProgId the .html key points at.
    static constexpr wchar_t kProgId[] = L"OmbrivoxTest.Page";
};

// The summary leads to the job's report page: its tooltip says so, a double-click opens the page with the program
// that opens .html files, and another input leaves it leading nowhere.
TEST_F(DecodeJobTest, ADoubleClickOnTheSummaryOpensTheReportPage) {
    const std::wstring opened = Output(L"opened.txt");
    // The recorder appends one line to this file per start.
    SetEnvironmentVariableW(L"OMBRIVOX_OPENED", opened.c_str());
    const HtmlHandler handler(L"\"" + WindowsPath(OMBRIVOX_OPEN_RECORDER) + L"\" \"%1\"");
    const HWND bar = GetDlgItem(main, IDC_STATUS_BAR);
    // A double-click at the centre of the part's rectangle, then a pump so the page handles what
    // it set off.
    const auto doubleClick = [&](WPARAM part) {
        RECT rect{};
        SendMessageW(bar, SB_GETRECT, part, reinterpret_cast<LPARAM>(&rect));
        SendMessageW(bar, WM_LBUTTONDBLCLK, MK_LBUTTON,
                     MAKELPARAM((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2));
        PumpMessages();
    };
    // Every start of the browser is one line, once it has come.
    const auto linesOpened = [&](size_t expected) {
        // Polls every 50 ms for up to 10 s until the file holds the expected count of lines.
        for (ULONGLONG start = GetTickCount64(); GetTickCount64() - start < 10000; Sleep(50)) {
            const std::string text = ReadAll(opened);
            if (static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) >= expected)
                break;
        }
        Sleep(300); // and nothing after it
        return ReadAll(opened);
    };

    Drop(Tone(L"tone-2.0.eac3"));
    SetOutput(Output(L"movie.wavs"));
    // Before any job the summary part leads nowhere: no tooltip, nothing opened.
    doubleClick(kJobStatusPart);
    EXPECT_EQ(TooltipText(main), L"");
    ASSERT_EQ(RunJob().boxes.size(), 1u);
    const std::wstring summary = StatusText(main, kJobStatusPart);
    EXPECT_EQ(summary, L"2 channels: all present, 0 clipped");
    EXPECT_EQ(TooltipText(main),
              summary + L"\nDouble-click to open the report page, movie.report.html, in your browser.");
    // Zero expected lines: the poll stops at once and the 300 ms wait catches any late start.
    EXPECT_EQ(linesOpened(0), "") << "nothing opens before a job has written its page";

    // A double-click on part 0 must open nothing; only the summary part leads to the page.
    doubleClick(0);
    doubleClick(kJobStatusPart);
    const std::string line = linesOpened(1);
    const std::string page = "\"" + ToUtf8(Output(L"movie.report.html")) + "\"\n";
    // The line ends with the quoted page path and the file holds one newline: one start, with the
    // page as its last argument.
    EXPECT_TRUE(line.size() > page.size() && line.compare(line.size() - page.size(), page.size(), page) == 0 &&
                std::count(line.begin(), line.end(), '\n') == 1)
        << "the page alone, once: " << line;

    // Another input clears the link along with the summary's tooltip.
    Drop(Tone(L"tone-5.1.ac3"));
    EXPECT_EQ(TooltipText(main), L"");
    doubleClick(kJobStatusPart);
    // Still the single line from before.
    EXPECT_EQ(linesOpened(2), line) << "another input's summary leads nowhere";
    SetEnvironmentVariableW(L"OMBRIVOX_OPENED", nullptr);
}

// The calling thread's apartment as CoGetApartmentType tells it (looked up: the build targets Windows Vista).
struct Apartment {
    // Stays E_FAIL when the function cannot be found, so SingleThreaded is then false.
    HRESULT result = E_FAIL;
    APTTYPE type = APTTYPE_CURRENT;

    // Single-threaded means STA or the main STA, and only with an S_OK answer.
    bool SingleThreaded() const { return result == S_OK && (type == APTTYPE_STA || type == APTTYPE_MAINSTA); }
};

Apartment ThisThreadsApartment() {
    using Get = HRESULT(WINAPI*)(APTTYPE*, APTTYPEQUALIFIER*);
    // Looked up through GetProcAddress at run time; a null result leaves the defaults.
    const auto get = reinterpret_cast<Get>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ole32"), "CoGetApartmentType")));
    Apartment apartment;
    APTTYPEQUALIFIER qualifier{};
    if (get)
        apartment.result = get(&apartment.type, &qualifier);
    return apartment;
}

// What the program's window thread saw while its window was up.
struct WindowThreadProbe {
    std::wstring page;
    std::vector<Apartment> seen; // on arrival, then after each opening of the page
    std::wstring status;
};

// Set by the window thread before its program runs and read by the timer callback on that same
// thread.
thread_local WindowThreadProbe* probe = nullptr;

// Runs inside the program's message loop: opens the report page twice, then closes the window as a user would.
void CALLBACK OpenThePageTwice(HWND, UINT, UINT_PTR timer, DWORD) {
    // Killed first so the callback runs only once.
    KillTimer(nullptr, timer);
    probe->seen.push_back(ThisThreadsApartment());
    {
        // A link of its own, led to the probe's page; its two opens each record the apartment
        // after them.
        ReportLink link;
        link.Lead(statusBar, probe->page);
        for (int i = 0; i < 2; ++i) {
            link.Open(statusBar);
            probe->seen.push_back(ThisThreadsApartment());
        }
        // Read while the link still lives; an empty job part means Open wrote no failure.
        probe->status = StatusText(GetParent(statusBar), kJobStatusPart);
    }
    // Posted, so the program's own loop handles the close as it would a user's.
    PostMessageW(GetParent(statusBar), WM_SYSCOMMAND, SC_CLOSE, 0);
}

// The program's window thread has its single-threaded apartment from before its window until after it, not only
// around a click: ShellExecuteExW finds COM ready each time, and the page opens every time it is asked to.
TEST(WindowThread, KeepsItsApartmentForTheWindowsWholeLife) {
    // A folder of its own, as this test runs without the fixture.
    const std::wstring folder = FreshTestFolder(L"ombrivox-apartment-");
    const std::wstring opened = folder + L"\\opened.txt";
    SetEnvironmentVariableW(L"OMBRIVOX_OPENED", opened.c_str());
    const HtmlHandler handler(L"\"" + WindowsPath(OMBRIVOX_OPEN_RECORDER) + L"\" \"%1\"");
    WindowThreadProbe seen;
    seen.page = folder + L"\\movie.report.html";
    // A page that exists, for the handler to be started with.
    ASSERT_TRUE(WriteAll(seen.page, "<!DOCTYPE html>"));
    Apartment before;
    Apartment after;
    int exitCode = -1;
    // A new std::thread starts without COM, so before must read CO_E_NOTINITIALIZED; RunProgram
    // then runs its whole message loop on this thread.
    std::thread window([&] {
        probe = &seen;
        before = ThisThreadsApartment();
        // A thread timer without a window, fired by the program's message loop 10 ms on.
        SetTimer(nullptr, 0, 10, OpenThePageTwice);
        exitCode = RunProgram(GetModuleHandleW(nullptr), L"");
        after = ThisThreadsApartment();
        probe = nullptr;
    });
    window.join();
    SetEnvironmentVariableW(L"OMBRIVOX_OPENED", nullptr);

    // No apartment before the program started.
    EXPECT_EQ(before.result, CO_E_NOTINITIALIZED);
    ASSERT_EQ(seen.seen.size(), 3u) << "the window never ran the probe";
    for (const Apartment& apartment : seen.seen)
        EXPECT_TRUE(apartment.SingleThreaded()) << std::hex << apartment.result << " type " << apartment.type;
    EXPECT_EQ(seen.status, L"") << "the page did not open: " << ToUtf8(seen.status);
    EXPECT_EQ(after.result, CO_E_NOTINITIALIZED) << "the apartment outlived the window's thread work";
    EXPECT_EQ(exitCode, 1);
    std::string lines;
    // Polls every 50 ms for up to 10 s until two starts are recorded.
    for (ULONGLONG start = GetTickCount64(); GetTickCount64() - start < 10000; Sleep(50)) {
        lines = ReadAll(opened);
        if (std::count(lines.begin(), lines.end(), '\n') >= 2)
            break;
    }
    // Exactly two: one start per Open.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 2) << lines;
    RemoveTree(folder);
}

TEST_F(DecodeJobTest, Rf64JobGetsTheMaskItsHeaderCanHoldAndItsReportChecksIt) {
    const struct {
        const wchar_t* input;
        const wchar_t* layout;
        unsigned channels;
        uint32_t mask; // 0: six speakers cannot name five channels, the launcher's own mask stays
        bool compared; // FFmpeg decodes the input, and its speakers and the layout's fold onto each other
        const wchar_t* summary;
    } cases[] = {
        {L"levels-5.1.ac3", L"5.1", 6, 0x60F, true, L"6 channels: Rs silent, as in the input, 0 clipped"},
        // Atmos: the render is folded onto the 5.1 core FFmpeg decodes.
        {L"eac3-atmos.eac3", L"7.1.4", 12, 0x2D63F, true, nullptr},
        // Five speakers against FFmpeg's six, the LFE left out as a downmix leaves it.
        {L"tone-5.1.ac3", L"5.0", 5, 0, true, L"5 channels: all present, 0 clipped"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(ToUtf8(c.input) + " as " + ToUtf8(c.layout));
        // Fixture names starting with 'eac3' come from the media folder, the rest from the tones.
        const std::wstring input = std::wstring(c.input).rfind(L"eac3", 0) == 0 ? Media(c.input) : Tone(c.input);
        Drop(input);
        SelectLayout(c.layout);
        SetOutput(Output(L"movie.wavs"));
        SetChecked(IDC_RF64, true);
        const JobRun run = RunJob();
        ASSERT_EQ(run.boxes.size(), 1u);
        EXPECT_EQ(run.boxes[0].caption, L"Success！");
        EXPECT_EQ(FileNames(folder),
                  (std::vector<std::wstring>{L"movie.report.html", L"movie.report.json", L"movie.rf64.wav"}));
        const uint32_t mask = MaskAt76(Output(L"movie.rf64.wav"));
        // With no mask given, the written one must differ from 0x60F and name as many speakers as
        // the file has channels.
        if (c.mask)
            EXPECT_EQ(mask, c.mask);
        else
            EXPECT_TRUE(mask != 0x60F && SpeakerCount(mask) == c.channels) << std::hex << mask;
        const Pcm pcm = ReadPcm(Output(L"movie.rf64.wav"));
        EXPECT_EQ(pcm.channels.size(), c.channels);

        const picojson::value report = ReadJson(Output(L"movie.report.json"));
        EXPECT_TRUE(report.get("rf64").get<bool>());
        // Each case expects the levels compared with the input.
        EXPECT_EQ(report.get("levels_compared_with_input").get<bool>(), c.compared);
        const picojson::value& header = report.get("rf64_header");
        EXPECT_TRUE(header.get("matches").get<bool>());
        EXPECT_EQ(header.get("mask").get<double>(), mask);
        // expected_mask is null exactly in the cases that give no mask.
        EXPECT_EQ(header.get("expected_mask").is<picojson::null>(), c.mask == 0);
        const auto& channels = report.get("channels").get<picojson::array>();
        ASSERT_EQ(channels.size(), c.channels);
        for (const auto& channel : channels) {
            EXPECT_EQ(channel.get("file").get<std::string>(), ToUtf8(Output(L"movie.rf64.wav")));
            EXPECT_FALSE(channel.get("short").get<bool>());
        }
        // Only the levels fixture has known RMS figures; its five sounding channels are checked.
        if (std::wstring(c.input) == L"levels-5.1.ac3") {
            for (size_t i = 0; i < 5; ++i)
                EXPECT_NEAR(channels[i].get("rms_dbfs").get<double>(), kFixtureRms[i], 0.3) << i;
        }
        if (c.summary) {
            EXPECT_EQ(StatusText(main, 1), c.summary);
        }
        // Deleted so the next case's names compare against a clean folder.
        DeleteFileW(Output(L"movie.rf64.wav").c_str());
        DeleteFileW(Output(L"movie.report.json").c_str());
    }
}

TEST_F(DecodeJobTest, SpaceCheckRefusesAJobThatCannotFitItsDrive) {
    ULARGE_INTEGER available{}, total{};
    // 4u << 20 is 4194304 bytes; an absent or larger T: skips the test.
    if (!GetDiskFreeSpaceExW(L"T:\\", &available, &total, nullptr) || total.QuadPart > 4u << 20)
        GTEST_SKIP() << "no 2 MB drive T: (tests/support/tiny-drive maps one when run as root before job_tests)";
    const std::wstring drive = L"T:\\space";
    CreateDirectoryW(drive.c_str(), nullptr);
    const struct {
        const char* name;
        std::wstring input;
        int bits;
        bool fits;
        const wchar_t* needed; // as the refusal says it
    } cases[] = {
        {"six channels of 2 s at 32 bits: 2.2 MB", Tone(L"tone-5.1.ac3"), 32, false, L"about 2\\.2 MB"},
        {"two channels of 2 s at 16 bits: 380 KB", Tone(L"tone-2.0.eac3"), 16, true, L""},
        // Its length is unknown to inspection; 2.6 MB of TrueHD last at least 1.17 s, six channels of which at
        // 96 kHz and 32 bits are 2.6 MB.
        {"bare TrueHD whose size alone rules it out", Media(L"truehd-5.1side-noise.thd"), 32, false,
         L"at least about 2\\.6 MB \\(the length of a bare TrueHD stream is only estimated from its size\\)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Drop(c.input);
        SetOutput(drive + L"\\movie.wavs");
        SetBits(c.bits);
        const JobRun run = RunJob();
        ASSERT_EQ(run.boxes.size(), 1u);
        // started follows whether the job fits: a refusal comes before any job starts.
        EXPECT_EQ(run.started, c.fits);
        if (c.fits) {
            EXPECT_EQ(run.boxes[0].caption, L"Success！");
            EXPECT_EQ(FileNames(drive), (std::vector<std::wstring>{L"movie.01_L.wav", L"movie.02_R.wav",
                                                                   L"movie.report.html", L"movie.report.json"}));
        } else {
            EXPECT_EQ(run.boxes[0].caption, L"ERROR!");
            // Free space shows as '2.0 MB' or as a count of KB.
            EXPECT_TRUE(std::regex_match(run.boxes[0].text,
                                         std::wregex(L"Not enough free space for the output\\.\nNeeded: " +
                                                     std::wstring(c.needed) + L"\nFree: (2\\.0 MB|[0-9.]+ KB)")))
                << ToUtf8(run.boxes[0].text);
            EXPECT_TRUE(FileNames(drive).empty()) << "nothing written";
            EXPECT_TRUE(Enabled(IDC_OK));
        }
        // The next case finds the drive as empty as this one did.
        for (const auto& name : FileNames(drive))
            DeleteFileW((drive + L"\\" + name).c_str());
    }
    RemoveDirectoryW(drive.c_str());
}

} // namespace

namespace {

// A report that another program opens while the job measures is written once it is free; one held throughout cannot
// be, and the window says so with the system's reason.
TEST_F(DecodeJobTest, AReportHeldByAnotherProgramIsWrittenOnceFreeOrTheFailureIsTold) {
    const struct {
        const char* name;
        DWORD holdMilliseconds; // 0: until the job has ended
        bool written;
    } cases[] = {
        {"held for a moment", 300, true},
        {"held throughout", 0, false},
    };
    // The report path every case holds or waits on.
    const std::wstring report = Output(L"movie.report.json");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Drop(Tone(L"tone-2.0.eac3"));
        SetOutput(Output(L"movie.wavs"));
        HANDLE held = INVALID_HANDLE_VALUE;
        std::thread release;
        // Once the launcher has ended: the job cleared the earlier report before it started.
        DecodeJob::phaseHookForTests = [&](JobPhase phase, const DecodeJob&) {
            if (phase != JobPhase::Measuring)
                return;
            // Opened with no sharing, so every open the job tries fails until this handle closes;
            // CREATE_ALWAYS leaves the file empty.
            held =
                CreateFileW(report.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
            // 0 means held until after the job, closed by the test itself.
            if (c.holdMilliseconds)
                release = std::thread([&held, &c] {
                    Sleep(c.holdMilliseconds);
                    CloseHandle(held);
                });
        };
        const JobRun run = RunJob();
        // Cleared so no later job in this process runs the hook.
        DecodeJob::phaseHookForTests = nullptr;
        // A release thread closed the handle; otherwise it is still open and is closed here, after
        // the job.
        if (release.joinable())
            release.join();
        else
            CloseHandle(held);
        ASSERT_EQ(run.boxes.size(), 1u);
        EXPECT_EQ(run.boxes[0].caption, L"Success！");
        // ReportWritten tells the two cases apart while the box shows success in both.
        EXPECT_EQ(Page().Job()->ReportWritten(), c.written);
        const std::wstring status = StatusText(main, 1);
        if (c.written) {
            EXPECT_NE(ReadAll(report).find("\"schema\""), std::string::npos);
            EXPECT_EQ(status.find(L"was not written"), std::wstring::npos) << ToUtf8(status);
        } else {
            EXPECT_NE(status.find(L"The report movie.report.json was not written: "), std::wstring::npos)
                << ToUtf8(status);
            // Still the empty file left by CREATE_ALWAYS: the job wrote nothing into it.
            EXPECT_EQ(ReadAll(report), "");
        }
    }
}

} // namespace
