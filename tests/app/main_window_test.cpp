#include "app/main_window.h"

#include <commctrl.h>

#include <gtest/gtest.h>

#include <string>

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

TEST_F(MainWindow, HasItsStatusBarAndThePageAboveIt) {
    EXPECT_EQ(WindowText(main), L"Ombrivox 1.1");
    ASSERT_EQ(GetDlgItem(main, IDC_STATUS_BAR), statusBar);
    RECT client{};
    GetClientRect(main, &client);
    int edges[3] = {};
    ASSERT_EQ(SendMessageW(statusBar, SB_GETPARTS, 3, reinterpret_cast<LPARAM>(edges)), 3);
    int expected[3];
    StatusBarPartEdges(client.right, expected);
    EXPECT_EQ(std::vector<int>(edges, edges + 3), std::vector<int>(expected, expected + 3));

    wchar_t notice[128] = {};
    SendMessageW(statusBar, SB_GETTEXTW, 0, reinterpret_cast<LPARAM>(notice));
    EXPECT_NE(std::wstring(notice), L"");

    RECT status{};
    GetWindowRect(statusBar, &status);
    MapWindowPoints(nullptr, main, reinterpret_cast<POINT*>(&status), 2);
    EXPECT_EQ(status.bottom, client.bottom) << "docked at the bottom edge";

    RECT page{};
    GetWindowRect(Page().hwnd, &page);
    MapWindowPoints(nullptr, main, reinterpret_cast<POINT*>(&page), 2);
    EXPECT_EQ(page.left, 0);
    EXPECT_EQ(page.top, 0);
    EXPECT_EQ(page.right, client.right);
    EXPECT_EQ(page.bottom, status.top);
    EXPECT_TRUE(IsWindowVisible(Page().hwnd));
    EXPECT_NE(GetClassLongPtrW(main, GCLP_HICON), 0);
}

TEST_F(MainWindow, CloseCommandQuitsAndEscapeDoesNot) {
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

// The real program: started with arguments, shown, and closed through its system menu.
TEST(Program, StartsWithAnyArgumentsAndEndsOnClose) {
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring exe(self);
    exe = exe.substr(0, exe.find_last_of(L'\\'));
    exe = exe.substr(0, exe.find_last_of(L'\\')) + L"\\ombrivox.exe";
    std::wstring commandLine = L"\"" + exe + L"\" 42 --anything";

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    ASSERT_TRUE(CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                               &process))
        << GetLastError();
    HWND window = nullptr;
    for (int i = 0; i < 100 && !window; ++i) {
        Sleep(100);
        window = FindWindowW(L"#32770", L"Ombrivox 1.1");
    }
    ASSERT_NE(window, nullptr);
    PostMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_EQ(WaitForSingleObject(process.hProcess, 10000), WAIT_OBJECT_0);
    DWORD exitCode = 99;
    GetExitCodeProcess(process.hProcess, &exitCode);
    // The exit code only says whether the dialog returned a non-zero result.
    EXPECT_LE(exitCode, 1u);
    if (exitCode == STILL_ACTIVE)
        TerminateProcess(process.hProcess, 1);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
}

} // namespace
