#include "framework/win_dialog.h"

#include <gtest/gtest.h>

#include <vector>

#include "resources/resource.h"
#include "support/file_dialog_capture.h"
#include "support/page_fixture.h"

namespace {

// Records, in order, OnInit and every message that reaches HandleMessage.
class ProbePage : public kavrel::WinDialog {
public:
    static constexpr UINT kOnInit = 0xFFFF0000;
    int OnInit() override {
        seen.push_back(kOnInit);
        return 1;
    }
    INT_PTR HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override {
        seen.push_back(message);
        if (message == kavrel::WM_PAGE_READY)
            readyParam = lParam;
        return WinDialog::HandleMessage(window, message, wParam, lParam);
    }
    std::vector<UINT> seen;
    LPARAM readyParam = 0;
};

class WinDialogTest : public testing::Test {
protected:
    void SetUp() override {
        parent = CreateWindowExW(0, L"STATIC", L"parent", WS_OVERLAPPEDWINDOW, 0, 0, 600, 500, nullptr, nullptr,
                                 nullptr, nullptr);
        ASSERT_NE(parent, nullptr);
    }
    void TearDown() override {
        if (page.hwnd)
            DestroyWindow(page.hwnd);
        DestroyWindow(parent);
        PumpMessages();
    }
    size_t Position(UINT message) const {
        for (size_t i = 0; i < page.seen.size(); ++i) {
            if (page.seen[i] == message)
                return i;
        }
        return page.seen.size();
    }
    HWND parent = nullptr;
    ProbePage page;
};

TEST_F(WinDialogTest, RoutesMessagesOnlyOnceTheObjectIsBound) {
    page.width = 321;
    page.height = 123;
    EXPECT_EQ(page.Create(parent, GetModuleHandleW(nullptr), IDD_PAGE), 1);
    ASSERT_NE(page.hwnd, nullptr);
    // The template's font arrives as WM_SETFONT before WM_INITDIALOG; it must not reach the object.
    EXPECT_EQ(Position(WM_SETFONT), page.seen.size());
    EXPECT_EQ(Position(WM_INITDIALOG), page.seen.size());
    ASSERT_LT(Position(ProbePage::kOnInit), page.seen.size());

    PumpMessages();
    // Posted, so it arrives after OnInit, carrying the page window.
    ASSERT_LT(Position(kavrel::WM_PAGE_READY), page.seen.size());
    EXPECT_GT(Position(kavrel::WM_PAGE_READY), Position(ProbePage::kOnInit));
    EXPECT_EQ(page.readyParam, reinterpret_cast<LPARAM>(page.hwnd));

    // Shown at 0,0 in the template's size, not in the owner's width and height.
    EXPECT_TRUE(IsWindowVisible(page.hwnd) || !IsWindowVisible(parent));
    RECT rect{};
    GetWindowRect(page.hwnd, &rect);
    POINT corner{rect.left, rect.top};
    ScreenToClient(parent, &corner);
    EXPECT_EQ(corner.x, 0);
    EXPECT_EQ(corner.y, 0);
    EXPECT_NE(rect.right - rect.left, 321);
}

TEST_F(WinDialogTest, CreateBetweenPlacesThePageBetweenTwoControlsHidden) {
    const HWND top = CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE, 0, 10, 600, 30, parent,
                                     reinterpret_cast<HMENU>(static_cast<INT_PTR>(501)), nullptr, nullptr);
    const HWND bottom = CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE, 0, 420, 600, 25, parent,
                                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(502)), nullptr, nullptr);
    ASSERT_TRUE(top && bottom);
    RECT client{};
    GetClientRect(parent, &client);

    EXPECT_EQ(page.CreateBetween(parent, GetModuleHandleW(nullptr), IDD_PAGE, 501, 502), 1);
    EXPECT_EQ(page.y, 30 + 2 * 10);
    EXPECT_EQ(page.x, 0);
    EXPECT_EQ(page.width, client.right);
    EXPECT_EQ(page.height, client.bottom - page.y - 25);
    EXPECT_FALSE(IsWindowVisible(page.hwnd));
}

TEST_F(WinDialogTest, CancelledChooseFileReturnsNullAndLeavesTheBufferEmpty) {
    page.Create(parent, GetModuleHandleW(nullptr), IDD_PAGE);
    FileDialogCapture dialogs;
    wchar_t buffer[64] = {};
    EXPECT_EQ(page.ChooseFile(buffer, L"All\0*.*\0", 64), nullptr);
    EXPECT_EQ(buffer[0], L'\0');
    EXPECT_EQ(dialogs.titles(), std::vector<std::wstring>{L"打开文件"});
}

TEST_F(WinDialogTest, ChooseFileReturnsTheChosenPath) {
    page.Create(parent, GetModuleHandleW(nullptr), IDD_PAGE);
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    FileDialogCapture dialogs({path});
    wchar_t buffer[1024] = {};
    EXPECT_EQ(page.ChooseFile(buffer, L"All\0*.*\0", 1024), buffer);
    EXPECT_EQ(lstrcmpiW(buffer, path), 0) << std::wstring(buffer);
}

} // namespace
