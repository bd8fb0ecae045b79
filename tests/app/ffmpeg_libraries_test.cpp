// The real ombrivox.exe, copied into a folder of its own with one FFmpeg DLL missing or damaged, names that DLL in
// a box at the first inspection and goes on running. Driven from this process as a user would drive it. Other
// copies of the DLLs lie in the input's folder, which is the program's current folder, and on PATH: they are never
// taken instead.
#include <windows.h>

#include <tlhelp32.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ffmpeg_dlls.h"
#include "framework/text.h"
#include "remote_window.h"

namespace {

// Maps a Unix path onto the Z: drive in Windows form, so /a/b becomes Z:\a\b; a path that fails
// UTF-8 decoding gives just Z:.
std::wstring WindowsPath(const char* unixPath) {
    std::wstring path = L"Z:" + WideFromBytes(CP_UTF8, unixPath).value_or(L"");
    std::replace(path.begin(), path.end(), L'/', L'\\');
    return path;
}

// Timeout for every wait on the program's windows and boxes.
constexpr DWORD kWait = 30000;

// Missing leaves the DLL out, Damaged writes a 4096-byte file of 'x' under its name, and
// LacksFunctions copies in the fake DLL of the same name.
enum class Fault { Missing, Damaged, LacksFunctions };

struct Case {
    const char* what;
    const wchar_t* dll; // null: every DLL in place
    Fault fault;
};

// The files of the modules loaded in a process, by module name.
std::vector<std::pair<std::wstring, std::wstring>> LoadedModules(DWORD process) {
    std::vector<std::pair<std::wstring, std::wstring>> modules;
    // The snapshot gives each module's name and full path; if it fails the list is empty, and the
    // caller then reports every DLL as not loaded.
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, process);
    if (snapshot == INVALID_HANDLE_VALUE)
        return modules;
    MODULEENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Module32FirstW(snapshot, &entry); more; more = Module32NextW(snapshot, &entry))
        modules.emplace_back(entry.szModule, entry.szExePath);
    CloseHandle(snapshot);
    return modules;
}

class FFmpegLibraries : public testing::TestWithParam<Case> {
protected:
    void SetUp() override {
        wchar_t temp[MAX_PATH] = {};
        GetTempPathW(MAX_PATH, temp);
        // The process ID keeps folders of concurrent test runs apart. There are three folders: the
        // program's own, the input's folder with decoy DLLs, and a PATH folder with decoy DLLs.
        const std::wstring base = std::wstring(temp) + L"ombrivox-dll-" + std::to_wstring(GetCurrentProcessId());
        folder_ = base;
        media_ = base + L"-media";
        path_ = base + L"-path";
        for (const std::wstring& folder : {folder_, media_, path_})
            CreateDirectoryW(folder.c_str(), nullptr);
        ASSERT_TRUE(CopyFileW(WindowsPath(OMBRIVOX_EXE).c_str(), (folder_ + L"\\ombrivox.exe").c_str(), FALSE));
        ASSERT_TRUE(CopyFileW((WindowsPath(OMBRIVOX_TONE_FIXTURES) + L"\\tone-5.1.ac3").c_str(),
                              (media_ + L"\\tone-5.1.ac3").c_str(), FALSE));
        // Every DLL, the faulted one included, is copied into both decoy folders, so a load that
        // searched beyond the program's folder would succeed and the expected box would not
        // appear.
        for (const wchar_t* dll : kFFmpegDlls) {
            const std::wstring real = WindowsPath(OMBRIVOX_FFMPEG_BIN) + L"\\" + dll;
            for (const std::wstring& decoys : {media_, path_})
                ASSERT_TRUE(CopyFileW(real.c_str(), (decoys + L"\\" + dll).c_str(), FALSE));
        }
        for (const wchar_t* dll : kFFmpegDlls) {
            const std::wstring target = folder_ + L"\\" + dll;
            // The DLL under test is damaged, replaced by the fake, or, for Missing, simply not
            // copied; continue skips its real copy.
            if (GetParam().dll && std::wstring(dll) == GetParam().dll) {
                if (GetParam().fault == Fault::Damaged)
                    WriteDamaged(target);
                if (GetParam().fault == Fault::LacksFunctions) {
                    ASSERT_TRUE(
                        CopyFileW((WindowsPath(OMBRIVOX_FAKE_FFMPEG) + L"\\" + dll).c_str(), target.c_str(), FALSE));
                }
                continue;
            }
            ASSERT_TRUE(CopyFileW((WindowsPath(OMBRIVOX_FFMPEG_BIN) + L"\\" + dll).c_str(), target.c_str(), FALSE));
        }
    }

    void TearDown() override {
        // SC_CLOSE first lets the program end by itself; it is killed only if it is still running
        // after 10 seconds.
        if (process_.hProcess) {
            if (const HWND main = remote::FindMainWindow(process_.dwProcessId))
                PostMessageW(main, WM_SYSCOMMAND, SC_CLOSE, 0);
            if (WaitForSingleObject(process_.hProcess, 10000) != WAIT_OBJECT_0)
                TerminateProcess(process_.hProcess, 1);
            CloseHandle(process_.hThread);
            CloseHandle(process_.hProcess);
        }
        // RemoveDirectoryW removes only an empty folder, so each file in it is deleted first.
        for (const std::wstring& folder : {folder_, media_, path_}) {
            WIN32_FIND_DATAW found{};
            const HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
            if (search != INVALID_HANDLE_VALUE) {
                do
                    DeleteFileW((folder + L"\\" + found.cFileName).c_str());
                while (FindNextFileW(search, &found));
                FindClose(search);
            }
            RemoveDirectoryW(folder.c_str());
        }
    }

    // 4096 bytes of 'x' carry no executable header, so loading fails outright instead of reaching
    // the function check.
    static void WriteDamaged(const std::wstring& path) {
        const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        const std::string bytes(4096, 'x');
        DWORD written = 0;
        WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
        CloseHandle(file);
    }

    // The program starts in the input's folder, as the Open dialog leaves a program on Windows, with another copy of
    // the DLLs there and on PATH.
    void Start() {
        // PATH is saved and put back right after CreateProcessW, because a null environment hands
        // the child the parent's environment as it is at creation. 32768 characters covers the
        // largest value a variable can hold.
        std::vector<wchar_t> saved(32768, L'\0');
        GetEnvironmentVariableW(L"PATH", saved.data(), static_cast<DWORD>(saved.size()));
        // Only system folders and the decoy folder are on PATH, so any FFmpeg DLL found through
        // PATH is a decoy.
        SetEnvironmentVariableW(L"PATH", (L"C:\\windows\\system32;C:\\windows;" + path_).c_str());
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        std::wstring commandLine = L"\"" + folder_ + L"\\ombrivox.exe\"";
        // Making media_ the current folder puts a decoy of each DLL in the current folder as well.
        const BOOL started = CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                            media_.c_str(), &startup, &process_);
        SetEnvironmentVariableW(L"PATH", saved.data());
        // The assertion comes after PATH is restored, so a failed start never leaves this process
        // with the altered PATH.
        ASSERT_TRUE(started) << GetLastError();
    }

    std::wstring folder_;
    std::wstring media_;
    std::wstring path_;
    PROCESS_INFORMATION process_{};
};

TEST_P(FFmpegLibraries, FirstInspectionNamesTheDllAndTheProgramGoesOn) {
    Start();
    const DWORD id = process_.dwProcessId;
    const HWND main = remote::WaitFor([&] { return remote::FindMainWindow(id); }, kWait);
    ASSERT_TRUE(main);
    const HWND page = remote::FindPage(main);
    // ChooseInput reports whether the program inspected the file or answered with a box.
    const remote::Choice choice = remote::ChooseInput(page, media_ + L"\\tone-5.1.ac3", kWait);

    // With every DLL in place, each one must be mapped from the program's own folder and not from
    // a decoy; names and paths are compared without case.
    if (!GetParam().dll) {
        EXPECT_EQ(choice, remote::Choice::Inspected);
        const auto modules = LoadedModules(id);
        for (const wchar_t* dll : kFFmpegDlls) {
            const auto loaded = std::find_if(modules.begin(), modules.end(), [&](const auto& module) {
                return _wcsicmp(module.first.c_str(), dll) == 0;
            });
            ASSERT_NE(loaded, modules.end()) << ToUtf8(dll);
            EXPECT_EQ(_wcsicmp(loaded->second.c_str(), (folder_ + L"\\" + dll).c_str()), 0) << ToUtf8(loaded->second);
        }
        return;
    }
    ASSERT_EQ(choice, remote::Choice::Box);
    const remote::Box box = remote::ReadBox(remote::FindMessageBox(id));
    EXPECT_EQ(box.caption, L"ERROR");
    // The fake DLL brings a different message from a DLL that cannot be loaded, and only the text
    // up to the function's name is matched.
    const std::wstring named = GetParam().fault == Fault::LacksFunctions
                                   ? std::wstring(L"Cannot use ") + GetParam().dll + L": it lacks the function "
                                   : std::wstring(L"Cannot load ") + GetParam().dll;
    EXPECT_NE(box.text.find(named), std::wstring::npos) << ToUtf8(box.text);
    remote::AnswerBox(box.window);

    // Still running, and the same answer at the next try: nothing was half loaded.
    EXPECT_EQ(WaitForSingleObject(process_.hProcess, 500), static_cast<DWORD>(WAIT_TIMEOUT));
    // The next input is chosen only after the box's window is gone.
    ASSERT_TRUE(remote::WaitFor([&]() -> HWND { return IsWindow(box.window) ? nullptr : main; }, kWait));
    ASSERT_TRUE(CopyFileW((WindowsPath(OMBRIVOX_TONE_FIXTURES) + L"\\tone-2.0.eac3").c_str(),
                          (media_ + L"\\tone-2.0.eac3").c_str(), FALSE));
    // A second input must raise the same box, naming the same DLL again.
    ASSERT_EQ(remote::ChooseInput(page, media_ + L"\\tone-2.0.eac3", kWait), remote::Choice::Box);
    EXPECT_NE(remote::ReadBox(remote::FindMessageBox(id)).text.find(GetParam().dll), std::wstring::npos);
    remote::AnswerBox(remote::FindMessageBox(id));
}

// Each case's what becomes its test name; AllInPlace's fault is never read, because its dll is
// null.
INSTANTIATE_TEST_SUITE_P(Folders, FFmpegLibraries,
                         testing::Values(Case{"AllInPlace", nullptr, Fault::Missing},
                                         Case{"AvcodecMissing", kFFmpegDlls[2], Fault::Missing},
                                         // avcodec imports it: the check names it, not avcodec.
                                         Case{"SwresampleMissing", kFFmpegDlls[1], Fault::Missing},
                                         Case{"AvformatDamaged", kFFmpegDlls[3], Fault::Damaged},
                                         // The other DLLs import from it: named before any of them is loaded.
                                         Case{"AvutilLacksFunctions", kFFmpegDlls[0], Fault::LacksFunctions},
                                         // Only the program imports from it, delay-loaded.
                                         Case{"AvformatLacksFunctions", kFFmpegDlls[3], Fault::LacksFunctions}),
                         [](const testing::TestParamInfo<Case>& test) { return test.param.what; });

} // namespace
