#pragma once

// Whole jobs through the real page: the stand-in launcher is installed at the launcher's default place in this
// build's private Wine prefix and decodes for real.
#include <windows.h>

#include <commctrl.h>
#include <shlobj.h>
#include <tlhelp32.h>

#include <gtest/gtest.h>
#include <picojson.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "framework/text.h"
#include "inspection/input_choice.h"
#include "job/launcher.h"
#include "job/prepare_job.h"
#include "settings/registry.h"
#include "support/drop_files.h"
#include "support/files_and_processes.h"
#include "support/message_box_capture.h"
#include "support/page_fixture.h"
#include "support/pcm.h"
#include "support/stand_in.h"
#include "support/test_folder.h"

inline bool WriteAll(const std::wstring& path, const std::string& bytes) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    const bool whole =
        WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) && written == bytes.size();
    CloseHandle(file);
    return whole;
}

inline picojson::value ReadJson(const std::wstring& path) {
    picojson::value root;
    const std::string error = picojson::parse(root, ReadAll(path));
    EXPECT_EQ(error, "") << ToUtf8(path);
    return root;
}

// Ending a process is asynchronous: one that is being ended may still be listed for a moment.
inline bool NoLauncherLeftWithin(DWORD milliseconds) {
    const ULONGLONG until = GetTickCount64() + milliseconds;
    while (!ProcessesNamed(L"gst-launch-1.0.exe").empty()) {
        if (GetTickCount64() >= until)
            return false;
        Sleep(20);
    }
    return true;
}

inline std::wstring Hex(const std::string& bytes) {
    std::wstring hex;
    for (unsigned char value : bytes) {
        const wchar_t digits[] = L"0123456789ABCDEF";
        hex += digits[value >> 4];
        hex += digits[value & 0xF];
    }
    return hex;
}

// One step of the scripted launcher's script (tests/framework/runner_child.cpp) that prints `bytes`.
inline std::wstring Write(const std::string& bytes) {
    return L"write:" + Hex(bytes) + L" ";
}

// What the launcher prints: its end on success, and one progress line.
inline const std::string kSuccess = "Got EOS from element \"pipeline0\".\nExecution ended after 0:00:01.234567891\n";
inline const std::string kProgress = "0:00:00.5 / 0:00:02.0 (25.0 %)\r";

inline uint32_t MaskAt76(const std::wstring& path) {
    const std::string bytes = ReadAll(path);
    if (bytes.size() < 80)
        return 0;
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
    return b[76] | b[77] << 8 | b[78] << 16 | static_cast<uint32_t>(b[79]) << 24;
}

// The offset of a WAV file's samples.
inline size_t DataOffset(const std::string& wav) {
    const size_t at = wav.find("data", 12);
    return at == std::string::npos ? wav.size() : at + 8;
}

// What a test saw of one job.
struct JobRun {
    std::vector<MessageBoxCapture::Box> boxes;
    std::vector<int> progressSeen; // distinct values of row 0 while the job ran, in order
    bool started = false;
};

class DecodeJobTest : public MainWindowTest {
protected:
    static void SetUpTestSuite() { InstallStandInAtDefaultPlace(); }

    void SetUp() override {
        ResetLauncherAndSettings();
        folder = FreshTestFolder(L"ombrivox-job-");
        MainWindowTest::SetUp();
    }

    void TearDown() override {
        MainWindowTest::TearDown();
        SetEnvironmentVariableW(L"OMBRIVOX_FAKE_LAUNCHER", nullptr);
        ResetLauncherAndSettings();
        RemoveTree(folder);
    }

    // The launcher is missing at its default place until the test ends.
    void HideDefaultLauncher() {
        ASSERT_TRUE(MoveFileExW(kDefaultLauncher.c_str(), kHiddenLauncher.c_str(), MOVEFILE_REPLACE_EXISTING));
    }

    // The scripted child becomes the launcher, found through the saved folder; it runs the script in
    // OMBRIVOX_FAKE_LAUNCHER.
    void InstallScriptedLauncher() {
        HideDefaultLauncher();
        const std::wstring fake = folder + L"\\launcher";
        CreateDirectoryW(fake.c_str(), nullptr);
        ASSERT_TRUE(CopyFileW(kRunnerChild.c_str(), (fake + L"\\gst-launch-1.0.exe").c_str(), FALSE));
        WriteRegistryString(kSettingsKey, kLauncherFolderValue, fake);
    }

    void Drop(const std::wstring& path) {
        MessageBoxCapture boxes;
        SendMessageW(Page().hwnd, WM_DROPFILES, reinterpret_cast<WPARAM>(MakeDrop(path)), 0);
        PumpMessages();
        ASSERT_TRUE(boxes.boxes().empty()) << "inspection refused the input";
    }

    void SetOutput(const std::wstring& path) { SetWindowTextW(Item(IDC_OUTPUT_PATH), path.c_str()); }
    void SetChecked(int id, bool on) { SendMessageW(Item(id), BM_SETCHECK, on ? BST_CHECKED : BST_UNCHECKED, 0); }
    // Chooses the Bits box item that reads `bits`, as a user would.
    void SetBits(int bits) {
        const std::wstring text = std::to_wstring(bits);
        const LRESULT item = SendMessageW(Item(IDC_BITS), CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                          reinterpret_cast<LPARAM>(text.c_str()));
        ASSERT_NE(item, CB_ERR) << "no item " << bits;
        SendMessageW(Item(IDC_BITS), CB_SETCURSEL, static_cast<WPARAM>(item), 0);
    }
    void ClearRow(int row) {
        LVITEMW state{};
        state.stateMask = LVIS_STATEIMAGEMASK;
        state.state = INDEXTOSTATEIMAGEMASK(1);
        SendMessageW(Page().progressList, LVM_SETITEMSTATE, row, reinterpret_cast<LPARAM>(&state));
    }
    void SelectLayout(const std::wstring& label) {
        const HWND box = Item(IDC_CHANNELS);
        const LRESULT item = SendMessageW(box, CB_FINDSTRING, static_cast<WPARAM>(-1),
                                          reinterpret_cast<LPARAM>((label + L" - ").c_str()));
        ASSERT_NE(item, CB_ERR) << "no layout " << ToUtf8(label);
        SendMessageW(box, CB_SETCURSEL, item, 0);
        SendMessageW(Page().hwnd, WM_COMMAND, MAKEWPARAM(IDC_CHANNELS, CBN_SELCHANGE), reinterpret_cast<LPARAM>(box));
    }

    // Presses OK and pumps this thread's messages until the job's worker has ended, answering every box with
    // `answer`; `during` runs on each wake-up while the worker lives.
    JobRun RunJob(const std::function<void()>& during = {}, int answer = IDOK,
                  std::function<void(HWND)> onBox = nullptr) {
        JobRun run;
        MessageBoxCapture boxes(answer, std::move(onBox));
        const DecodeJob* before = Page().Job();
        SendMessageW(Page().hwnd, WM_COMMAND, MAKEWPARAM(IDC_OK, BN_CLICKED), reinterpret_cast<LPARAM>(Item(IDC_OK)));
        run.started = Page().Job() != before && Page().Running();
        while (Page().Running()) {
            HANDLE thread = Page().Thread();
            MsgWaitForMultipleObjects(1, &thread, FALSE, 20, QS_ALLINPUT);
            PumpMessages();
            const auto rows = Rows(Page().progressList);
            if (!rows.empty() && (run.progressSeen.empty() || run.progressSeen.back() != rows[0].progress))
                run.progressSeen.push_back(static_cast<int>(rows[0].progress));
            if (during)
                during();
        }
        PumpMessages();
        run.boxes = boxes.boxes();
        return run;
    }

    std::wstring Output(const wchar_t* name) const { return folder + L"\\" + name; }

    // The job the window would make of `input` (with its preselected layout unless `layout` names one), written as
    // per-channel WAVs or RF64 by the launcher in `launcherFolder`.
    JobSnapshot SnapshotFor(const std::wstring& input, bool rf64 = false, int bits = kDefaultBits,
                            const std::string& layout = {},
                            const std::wstring& launcherFolder = kDefaultLauncherFolder) {
        const LayoutTableSet tables{Page().atmosLayouts, Page().ac3Layouts, Page().truehdLayouts};
        const InputChoice inspected = ChooseForInput(input, tables);
        EXPECT_TRUE(inspected.accepted());
        const LayoutTable& offered = tables.Of(inspected.decision.family);
        size_t layoutIndex = inspected.decision.offer.selected;
        for (size_t i = 0; i < offered.size() && !layout.empty(); ++i)
            if (offered[i].label == layout)
                layoutIndex = i;
        JobChoice choice = JobChoiceOf(input, inspected, offered, layoutIndex);
        choice.bits = bits;
        choice.outputPath = Output(L"movie.wavs");
        choice.rf64 = rf64;
        choice.toolCommand = LauncherCommand(LauncherPrefix(launcherFolder));
        choice.pluginPrefix = LauncherPrefix(launcherFolder);
        PreparedJob prepared = PrepareJob(choice);
        EXPECT_TRUE(prepared.Ready()) << ToUtf8(prepared.refusal);
        return prepared.snapshot;
    }

    std::wstring folder;
};
