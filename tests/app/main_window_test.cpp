/*
 * Tests the main window inside this process through the MainWindowTest fixture's window, status
 * bar and page, and tests the real program as a separate process. The in-process tests cover the
 * status bar's part edges, the boxes for a damaged layout document and for a page that cannot be
 * made, docking, close and Tab handling, and that the page dies with the window. The Program
 * fixture starts ombrivox.exe from the folder above the test's own, finds its windows by class,
 * title and owning process, and reads its controls across processes.
 */
#include "app/main_window.h"

#include <commctrl.h>
#include <tlhelp32.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/system_error.h"
#include "layouts/layout_catalogue.h"
#include "support/message_box_capture.h"
#include "support/page_fixture.h"

namespace {

TEST(StatusBarParts, EdgesFollowHalfTheClientWidth) {
    const struct {
        int width;
        int edges[3];
    } cases[] = {{300, {100, 300, 450}}, {301, {100, 300, 450}}, {600, {250, 600, 900}}, {0, {-50, 0, 0}}};
    for (const auto& c : cases) {
        int edges[3];
        StatusBarPartEdges(c.width, edges);
        EXPECT_EQ(edges[0], c.edges[0]) << c.width;
        EXPECT_EQ(edges[1], c.edges[1]) << c.width;
        EXPECT_EQ(edges[2], c.edges[2]) << c.width;
    }
}

using MainWindow = MainWindowTest;

TEST_F(MainWindow, DamagedLayoutDocumentIsNamedInABoxBeforeStart) {
    MessageBoxCapture boxes;
    // Two valid documents must pass without any box.
    EXPECT_TRUE(CheckLayoutDocuments(main, {{"atmos", atmosLayoutsJson}, {"truehd", truehdLayoutsJson}}));
    EXPECT_TRUE(boxes.boxes().empty());

    // Both "{}" and "[" are damaged, but only ac3, the first in order, is named, and the check
    // returns false.
    EXPECT_FALSE(CheckLayoutDocuments(main, {{"atmos", atmosLayoutsJson}, {"ac3", "{}"}, {"truehd", "["}}));
    ASSERT_EQ(boxes.boxes().size(), 1u) << "only the first damaged document is named";
    EXPECT_EQ(boxes.boxes()[0].caption, L"ERROR!");
    EXPECT_EQ(boxes.boxes()[0].text,
              L"The built-in layout table \"ac3\" is damaged (no layouts). Ombrivox cannot start.");
    EXPECT_EQ(boxes.boxes()[0].owner, main);
}

// The program cannot go on without its page: a dialog that cannot be made is told, with the system's reason, in a box
// owned by the main window, and no page is left behind.
TEST_F(MainWindow, APageThatCannotBeMadeIsToldWithTheReason) {
    MessageBoxCapture boxes;
    // Clearing the last error first shows that the reason in the box comes from the failed
    // creation and not from an earlier call.
    SetLastError(ERROR_SUCCESS);
    // 9999 has no dialog resource, so creation is expected to fail with
    // ERROR_RESOURCE_NAME_NOT_FOUND.
    EXPECT_EQ(CreatePage(main, 9999, 300, 200), nullptr);
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].caption, L"ERROR!");
    EXPECT_EQ(boxes.boxes()[0].text, L"Ombrivox cannot start: its page could not be created. " +
                                         kavrel::SystemErrorText(ERROR_RESOURCE_NAME_NOT_FOUND));
    EXPECT_EQ(boxes.boxes()[0].owner, main);
    // The search starts after the fixture's own page, so any other dialog child of main would be a
    // page left behind.
    EXPECT_EQ(FindWindowExW(main, Page().hwnd, L"#32770", nullptr), nullptr) << "a second page was left";

    boxes.clear();
    // A valid ID must still make a page without a box; its window is destroyed here, before the
    // pointer goes.
    const std::unique_ptr<GUI> made = CreatePage(main, IDD_PAGE, 300, 200);
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(IsWindow(made->hwnd));
    EXPECT_TRUE(boxes.boxes().empty());
    DestroyWindow(made->hwnd);
}

TEST_F(MainWindow, HasItsStatusBarAndThePageAboveIt) {
    EXPECT_EQ(WindowText(main), L"Ombrivox 1.1");
    ASSERT_EQ(GetDlgItem(main, IDC_STATUS_BAR), statusBar);
    RECT client{};
    GetClientRect(main, &client);
    int edges[3] = {};
    // SB_GETPARTS returns the part count and fills in the edges, which must equal
    // StatusBarPartEdges for the current client width.
    ASSERT_EQ(SendMessageW(statusBar, SB_GETPARTS, 3, reinterpret_cast<LPARAM>(edges)), 3);
    int expected[3];
    StatusBarPartEdges(client.right, expected);
    EXPECT_EQ(std::vector<int>(edges, edges + 3), std::vector<int>(expected, expected + 3));

    wchar_t notice[128] = {};
    SendMessageW(statusBar, SB_GETTEXTW, 0, reinterpret_cast<LPARAM>(notice));
    // Part 0 must carry some notice text.
    EXPECT_NE(std::wstring(notice), L"");

    RECT status{};
    GetWindowRect(statusBar, &status);
    // The rectangle's two corners are mapped from screen to main's client coordinates, so they
    // compare directly with the client rectangle.
    MapWindowPoints(nullptr, main, reinterpret_cast<POINT*>(&status), 2);
    EXPECT_EQ(status.bottom, client.bottom) << "docked at the bottom edge";

    RECT page{};
    GetWindowRect(Page().hwnd, &page);
    MapWindowPoints(nullptr, main, reinterpret_cast<POINT*>(&page), 2);
    EXPECT_EQ(page.left, 0);
    EXPECT_EQ(page.top, 0);
    EXPECT_EQ(page.right, client.right);
    // The page must fill the client area exactly, down to the top of the status bar.
    EXPECT_EQ(page.bottom, status.top);
    EXPECT_TRUE(IsWindowVisible(Page().hwnd));
    EXPECT_NE(GetClassLongPtrW(main, GCLP_HICON), 0);
}

TEST_F(MainWindow, CloseCommandQuitsAndEscapeDoesNot) {
    // IDCANCEL, which Escape sends in a dialog, must neither post WM_QUIT nor destroy the window,
    // while SC_CLOSE must post WM_QUIT.
    SendMessageW(main, WM_COMMAND, IDCANCEL, 0);
    MSG quit;
    EXPECT_FALSE(PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_TRUE(IsWindow(main));

    SendMessageW(main, WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_TRUE(PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
}

// The main window's dialog loop handles the keyboard; Tab must reach into the page.
TEST_F(MainWindow, TabMovesThroughThePageControls) {
    SetForegroundWindow(main);
    SetFocus(Item(IDC_INPUT_PATH));
    ASSERT_EQ(GetFocus(), Item(IDC_INPUT_PATH));
    // A synthetic Tab key-down goes straight to IsDialogMessageW on main, which must move focus
    // from the path box to the page's Browse button.
    MSG tab{GetFocus(), WM_KEYDOWN, VK_TAB, 0, 0, {}};
    EXPECT_TRUE(IsDialogMessageW(main, &tab));
    EXPECT_EQ(GetFocus(), Item(IDC_INPUT_BROWSE));
}

TEST_F(MainWindow, DestroyingItDestroysThePage) {
    const HWND page = Page().hwnd;
    DestroyWindow(main);
    EXPECT_FALSE(IsWindow(page));
    EXPECT_EQ(mainPage, nullptr);
}

// The real program, as a user starts it: its own exe with FFmpeg loaded on first use.
class Program : public testing::Test {
protected:
    void Start(std::wstring arguments) {
        wchar_t self[MAX_PATH] = {};
        GetModuleFileNameW(nullptr, self, MAX_PATH);
        std::wstring exe(self);
        // Goes two levels up: C:\b\tests\t.exe first loses t.exe, then its parent's path with the
        // trailing backslash, C:\b\, becomes exeFolder.
        exe = exe.substr(0, exe.find_last_of(L'\\'));
        exeFolder = exe.substr(0, exe.find_last_of(L'\\') + 1);
        exe = exeFolder + L"ombrivox.exe";
        std::wstring commandLine = L"\"" + exe + L"\" " + arguments;
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        ASSERT_TRUE(CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                                   &startup, &process))
            << GetLastError();
        // The main window is a #32770 dialog with this title, and the page is its first #32770
        // child.
        window = WaitForWindow(L"Ombrivox 1.1");
        ASSERT_NE(window, nullptr);
        page = FindWindowExW(window, nullptr, L"#32770", nullptr);
        ASSERT_NE(page, nullptr);
    }
    void TearDown() override {
        if (!process.hProcess)
            return;
        // Only a process that is still running is killed; one that has exited is just closed.
        if (WaitForSingleObject(process.hProcess, 0) == WAIT_TIMEOUT)
            TerminateProcess(process.hProcess, 1);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    // A top-level window of the program with this title, once it is shown.
    HWND WaitForWindow(const wchar_t* title) {
        // Up to 100 tries, 100 ms apart. Hidden windows and those of other processes with the same
        // title are passed over.
        for (int i = 0; i < 100; ++i) {
            for (HWND found = FindWindowExW(nullptr, nullptr, L"#32770", title); found;
                 found = FindWindowExW(nullptr, found, L"#32770", title)) {
                DWORD owner = 0;
                GetWindowThreadProcessId(found, &owner);
                if (owner == process.dwProcessId && IsWindowVisible(found))
                    return found;
            }
            Sleep(100);
        }
        return nullptr;
    }
    // GetWindowText does not ask a control of another process; WM_GETTEXT does.
    static std::wstring ControlText(HWND control) {
        wchar_t text[1024] = {};
        DWORD_PTR copied = 0;
        // If the target hangs or 5 seconds pass, the buffer stays zeroed and the text comes back
        // empty.
        SendMessageTimeoutW(control, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG, 5000, &copied);
        return text;
    }
    std::wstring WaitForText(HWND control, const std::wstring& expected) {
        std::wstring text;
        // Returns the last text read, so a wait that times out shows what the control held
        // instead.
        for (int i = 0; i < 100 && text != expected; ++i) {
            Sleep(100);
            text = ControlText(control);
        }
        return text;
    }

    PROCESS_INFORMATION process{};
    std::wstring exeFolder; // with its last backslash
    HWND window = nullptr;
    HWND page = nullptr;
};

TEST_F(Program, StartsWithAnyArgumentsAndEndsOnClose) {
    Start(L"42 --anything");
    PostMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_EQ(WaitForSingleObject(process.hProcess, 10000), WAIT_OBJECT_0);
    DWORD exitCode = 99;
    GetExitCodeProcess(process.hProcess, &exitCode);
    // The quit message ends the dialog with the dialog manager's default result, IDOK, which the program maps to 1.
    EXPECT_EQ(exitCode, 1u);
}

// The paths of the FFmpeg DLLs mapped in process `id`.
std::vector<std::wstring> FFmpegModules(DWORD id) {
    std::vector<std::wstring> paths;
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, id);
    if (snapshot == INVALID_HANDLE_VALUE)
        return paths;
    MODULEENTRY32W module{};
    module.dwSize = sizeof module;
    for (BOOL more = Module32FirstW(snapshot, &module); more; more = Module32NextW(snapshot, &module)) {
        const std::wstring name = module.szModule;
        // Matches the start of the name, without case, so any suffix after each library's stem
        // counts.
        for (const wchar_t* stem : {L"avutil-", L"avcodec-", L"avformat-", L"swresample-"})
            if (_wcsnicmp(name.c_str(), stem, wcslen(stem)) == 0)
                paths.push_back(module.szExePath);
    }
    CloseHandle(snapshot);
    return paths;
}

// The Open dialog's shell extensions may bring FFmpeg DLLs of their own: the program's are mapped before it opens,
// from beside the program.
TEST_F(Program, InspectsAFileChosenWithBrowse) {
    Start(L"");
    EXPECT_EQ(FFmpegModules(process.dwProcessId).size(), 0u) << "nothing of FFmpeg is mapped at the start";
    // BM_CLICK is posted rather than sent, because a send would not return while the modal Open
    // dialog stays open.
    PostMessageW(GetDlgItem(page, IDC_INPUT_BROWSE), BM_CLICK, 0, 0);
    const HWND open = WaitForWindow(L"打开文件");
    ASSERT_NE(open, nullptr);
    const std::vector<std::wstring> mapped = FFmpegModules(process.dwProcessId);
    // All four FFmpeg DLLs must be mapped by the time the dialog is shown, each with the program's
    // folder as its path prefix.
    EXPECT_EQ(mapped.size(), 4u);
    for (const std::wstring& module : mapped)
        EXPECT_EQ(_wcsnicmp(module.c_str(), exeFolder.c_str(), exeFolder.size()), 0)
            << "from beside the program: " << std::string(module.begin(), module.end());
    std::string fixture = std::string(OMBRIVOX_FIXTURES) + "/ac3-5.1side.ac3";
    std::wstring path = L"Z:" + std::wstring(fixture.begin(), fixture.end());
    for (auto& c : path)
        c = c == L'/' ? L'\\' : c;
    // The path goes into the first control ID when the dialog has a control with that ID,
    // otherwise into the second.
    SetDlgItemTextW(open, GetDlgItem(open, 0x47C) ? 0x47C : 0x480, path.c_str());
    PostMessageW(open, WM_COMMAND, IDOK, 0);

    // The channels text is polled until the inspection that follows the dialog's closing names the
    // 5.1 layout.
    EXPECT_EQ(WaitForText(GetDlgItem(page, IDC_CHANNELS), L"5.1 - L, R, C, LFE, Ls, Rs"),
              L"5.1 - L, R, C, LFE, Ls, Rs");
    // The path box must hold the chosen path exactly as typed.
    EXPECT_EQ(ControlText(GetDlgItem(page, IDC_INPUT_PATH)), path);
    PostMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_EQ(WaitForSingleObject(process.hProcess, 10000), WAIT_OBJECT_0);
}

} // namespace
