/*
 * Drives WinDialog through two test subclasses: ProbePage records when OnInit runs and which
 * messages reach HandleMessage, and ThrowingPage throws from HandleMessage on request. The
 * WinDialogTest fixture creates an unshown STATIC parent window for each test and destroys the
 * page and then the parent in TearDown. The tests check when messages start reaching the object,
 * where Create and CreateBetween place the page, and what ChooseFile returns through
 * FileDialogCapture. They also check the wording of FileDialogFailureText, a creation that fails,
 * the default answer to unhandled messages, and exceptions turned into a message box owned by the
 * parent.
 */
#include "framework/win_dialog.h"

#include <cderr.h>

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <vector>

#include "resources/resource.h"
#include "support/file_dialog_capture.h"
#include "support/message_box_capture.h"
#include "support/page_fixture.h"

namespace {

// Records, in order, OnInit and every message that reaches HandleMessage.
class ProbePage : public kavrel::WinDialog {
public:
    // A marker pushed into seen so that OnInit's position can be compared with real messages; it
    // lies above the 16-bit range that window message ids use, so it cannot be mistaken for one.
    static constexpr UINT kOnInit = 0xFFFF0000;
    int OnInit() override {
        seen.push_back(kOnInit);
        return 1;
    }
    INT_PTR HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override {
        seen.push_back(message);
        // Keeps lParam of WM_PAGE_READY so the test can check that it carries the page's own
        // window handle.
        if (message == kavrel::WM_PAGE_READY)
            readyParam = lParam;
        // Forwards to the base so that the base's default handling still applies, which the
        // DWLP_MSGRESULT test relies on.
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
        // Lets messages still queued for the destroyed windows be dispatched before the next test
        // creates new ones.
        PumpMessages();
    }
    // Gives the index of the first occurrence, or seen.size() when absent, so "less than size"
    // means received and comparing two positions gives their order; with seen = {kOnInit,
    // WM_PAGE_READY}, Position(WM_PAGE_READY) is 1 and Position(kOnInit) is 0.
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
    // These fields are set beforehand so that the width check at the end can show Create does not
    // size the page from them.
    page.width = 321;
    page.height = 123;
    EXPECT_EQ(page.Create(parent, GetModuleHandleW(nullptr), IDD_PAGE), 1);
    ASSERT_NE(page.hwnd, nullptr);
    // The template's font arrives as WM_SETFONT before WM_INITDIALOG; it must not reach the object.
    EXPECT_EQ(Position(WM_SETFONT), page.seen.size());
    EXPECT_EQ(Position(WM_INITDIALOG), page.seen.size());
    ASSERT_LT(Position(ProbePage::kOnInit), page.seen.size());

    // WM_PAGE_READY is posted, not sent, so it shows up in seen only once the queue has been
    // pumped.
    PumpMessages();
    // Posted, so it arrives after OnInit, carrying the page window.
    ASSERT_LT(Position(kavrel::WM_PAGE_READY), page.seen.size());
    EXPECT_GT(Position(kavrel::WM_PAGE_READY), Position(ProbePage::kOnInit));
    EXPECT_EQ(page.readyParam, reinterpret_cast<LPARAM>(page.hwnd));

    // Shown at 0,0 in the template's size, not in the owner's width and height.
    // The parent is never shown, so only the page's own style can tell.
    EXPECT_NE(GetWindowLongPtrW(page.hwnd, GWL_STYLE) & WS_VISIBLE, 0);
    RECT rect{};
    GetWindowRect(page.hwnd, &rect);
    POINT corner{rect.left, rect.top};
    // Converting the top-left corner into the parent's client coordinates lets the 0,0 check
    // ignore where the parent sits on the screen.
    ScreenToClient(parent, &corner);
    EXPECT_EQ(corner.x, 0);
    EXPECT_EQ(corner.y, 0);
    EXPECT_NE(rect.right - rect.left, 321);
}

TEST_F(WinDialogTest, CreateBetweenPlacesThePageBetweenTwoControlsHidden) {
    // Control 501 spans y 10 to 40 across the parent; control 502 starts at y 420 and is 25 high.
    const HWND top = CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE, 0, 10, 600, 30, parent,
                                     reinterpret_cast<HMENU>(static_cast<INT_PTR>(501)), nullptr, nullptr);
    const HWND bottom = CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE, 0, 420, 600, 25, parent,
                                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(502)), nullptr, nullptr);
    ASSERT_TRUE(top && bottom);
    RECT client{};
    GetClientRect(parent, &client);

    EXPECT_EQ(page.CreateBetween(parent, GetModuleHandleW(nullptr), IDD_PAGE, 501, 502), 1);
    // 50 is the top control's height of 30 plus twice its offset of 10; the height is then the
    // client bottom less those 50 and less the bottom control's 25.
    EXPECT_EQ(page.y, 30 + 2 * 10);
    EXPECT_EQ(page.x, 0);
    EXPECT_EQ(page.width, client.right);
    EXPECT_EQ(page.height, client.bottom - page.y - 25);
    // Unlike Create, which leaves the page visible, CreateBetween leaves it hidden.
    EXPECT_FALSE(IsWindowVisible(page.hwnd));
}

TEST_F(WinDialogTest, CancelledChooseFileGivesNoPathAndNoFailure) {
    page.Create(parent, GetModuleHandleW(nullptr), IDD_PAGE);
    // Given no paths, the capture leaves the dialog with nothing chosen, as the empty path and
    // zero error below expect.
    FileDialogCapture dialogs;
    // The embedded \0 and the literal's own terminator give the filter the double null ending it
    // needs.
    const kavrel::ChosenFile chosen = page.ChooseFile(L"All\0*.*\0");
    EXPECT_EQ(chosen.path, L"");
    EXPECT_EQ(chosen.error, 0u);
    EXPECT_EQ(dialogs.titles(), std::vector<std::wstring>{L"打开文件"});
}

TEST_F(WinDialogTest, ChooseFileReturnsTheChosenPath) {
    page.Create(parent, GetModuleHandleW(nullptr), IDD_PAGE);
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    // The test executable's own path serves as a file known to exist.
    FileDialogCapture dialogs({path});
    const kavrel::ChosenFile chosen = page.ChooseFile(L"All\0*.*\0");
    EXPECT_EQ(lstrcmpiW(chosen.path.c_str(), path), 0) << chosen.path;
    EXPECT_EQ(chosen.error, 0u);
}

// A name longer than the room given is the dialog's failure, with the size it asks for, never a cancel.
TEST_F(WinDialogTest, ANameThatDoesNotFitIsAFailureNotACancel) {
    page.Create(parent, GetModuleHandleW(nullptr), IDD_PAGE);
    wchar_t self[MAX_PATH] = {};
    // length counts the characters of the module path without its terminator.
    const DWORD length = GetModuleFileNameW(nullptr, self, MAX_PATH);
    const struct {
        const char* name;
        DWORD capacity;
        bool fits;
    } cases[] = {
        {"a few characters", 16, false},
        {"no room for the terminator", length, false},
        {"just enough", length + 1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh capture for each case, so titles() counts only this case's dialog.
        FileDialogCapture dialogs({self});
        const kavrel::ChosenFile chosen = page.ChooseFile(L"All\0*.*\0", c.capacity);
        ASSERT_EQ(dialogs.titles().size(), 1u);
        if (c.fits) {
            EXPECT_EQ(chosen.error, 0u);
            EXPECT_EQ(lstrcmpiW(chosen.path.c_str(), self), 0) << chosen.path;
            continue;
        }
        EXPECT_EQ(chosen.path, L"");
        EXPECT_EQ(chosen.error, static_cast<DWORD>(FNERR_BUFFERTOOSMALL));
        // needed counts the terminator, so it is length + 1, while the text reports length
        // characters, one fewer.
        EXPECT_EQ(chosen.needed, length + 1);
        EXPECT_EQ(kavrel::FileDialogFailureText(chosen),
                  L"The chosen file's path is too long (" + std::to_wstring(length) + L" characters).");
    }
}

// Traced cases: needed 40001 gives "40000 characters" because the terminator is taken off, needed
// 0 gives the text without a count, and other errors print their code as four hex digits,
// FNERR_INVALIDFILENAME as 0x3002.
TEST(FileDialogFailure, TextNamesWhatWentWrong) {
    const struct {
        kavrel::ChosenFile chosen;
        const wchar_t* text;
    } cases[] = {
        {{L"", FNERR_BUFFERTOOSMALL, 40001}, L"The chosen file's path is too long (40000 characters)."},
        {{L"", FNERR_BUFFERTOOSMALL, 0}, L"The chosen file's path is too long."},
        {{L"", FNERR_INVALIDFILENAME, 0}, L"The file dialog failed (common dialog error 0x3002)."},
        {{L"", CDERR_MEMALLOCFAILURE, 0}, L"The file dialog failed (common dialog error 0x0009)."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(kavrel::FileDialogFailureText(c.chosen), c.text);
}

// A template the module lacks makes CreateDialogParamW fail for real: the page says so, with the system's reason,
// and never runs OnInit on a window that does not exist.
TEST_F(WinDialogTest, ADialogThatCannotBeMadeIsAFailure) {
    // Control 501 exists and is passed as both bounds, so in the CreateBetween case the template
    // is the only thing missing.
    const HWND top = CreateWindowExW(0, L"STATIC", L"", WS_CHILD, 0, 10, 600, 30, parent,
                                     reinterpret_cast<HMENU>(static_cast<INT_PTR>(501)), nullptr, nullptr);
    ASSERT_NE(top, nullptr);
    constexpr int kMissingTemplate = 9999;
    const struct {
        const char* name;
        std::function<int(ProbePage&)> create;
    } cases[] = {
        {"Create", [&](ProbePage& p) { return p.Create(parent, GetModuleHandleW(nullptr), kMissingTemplate); }},
        {"CreateBetween",
         [&](ProbePage& p) { return p.CreateBetween(parent, GetModuleHandleW(nullptr), kMissingTemplate, 501, 501); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ProbePage failing;
        // Clearing the last error first makes the check below see only the error from this failed
        // creation.
        SetLastError(ERROR_SUCCESS);
        EXPECT_EQ(c.create(failing), 0);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND));
        EXPECT_EQ(failing.hwnd, nullptr);
        EXPECT_TRUE(failing.seen.empty()) << "OnInit ran";
    }
}

struct DefaultAnswerCase {
    const char* name;
    UINT message;
    LRESULT expected;
};

// A non-zero return makes the dialog manager answer from DWLP_MSGRESULT, which must then hold DefWindowProcW's answer,
// not whatever an earlier message left there (here a custom-draw answer, CDRF_NOTIFYSUBITEMDRAW).
TEST_F(WinDialogTest, UnhandledMessagesGetTheDefaultAnswerNotAStaleOne) {
    page.Create(parent, GetModuleHandleW(nullptr), IDD_PAGE);
    SetWindowTextW(page.hwnd, L"abc");
    const DefaultAnswerCase cases[] = {
        {"hit test", WM_NCHITTEST, HTCLIENT},
        {"text length", WM_GETTEXTLENGTH, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Seeded before each message, so a non-zero return that did not store DefWindowProcW's
        // answer would give 0x20 instead of the expected value.
        SetWindowLongPtrW(page.hwnd, DWLP_MSGRESULT, 0x20);
        RECT rect{};
        GetWindowRect(page.hwnd, &rect);
        // The page's centre in screen coordinates, which WM_NCHITTEST reads from lParam;
        // WM_GETTEXTLENGTH ignores it and is expected to give 3, the length of "abc".
        const LPARAM centre = MAKELPARAM((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
        EXPECT_EQ(SendMessageW(page.hwnd, c.message, 0, centre), c.expected);
    }
}

// Throws what it is told to on WM_APP; answers everything else as the base does.
class ThrowingPage : public kavrel::WinDialog {
public:
    INT_PTR HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override {
        // wParam 1 throws a std::exception-derived object and 2 throws a plain int; any other
        // WM_APP is counted as handled.
        if (message == WM_APP && wParam == 1)
            throw std::runtime_error("layout index out of range");
        if (message == WM_APP && wParam == 2)
            throw 42;
        if (message == WM_APP) {
            ++handled;
            return TRUE;
        }
        return WinDialog::HandleMessage(window, message, wParam, lParam);
    }
    int handled = 0;
};

TEST_F(WinDialogTest, ExceptionsStopAtTheDialogProcedureWithABox) {
    ThrowingPage throwing;
    throwing.Create(parent, GetModuleHandleW(nullptr), IDD_PAGE);
    struct Case {
        WPARAM kind;
        const wchar_t* text;
    };
    const Case cases[] = {
        {1, L"Unexpected error: layout index out of range"},
        {2, L"Unexpected error: unknown exception"},
    };
    for (const auto& c : cases) {
        // A fresh capture for each case, so each send must produce exactly one box.
        MessageBoxCapture boxes;
        SendMessageW(throwing.hwnd, WM_APP, c.kind, 0);
        ASSERT_EQ(boxes.boxes().size(), 1u);
        EXPECT_EQ(boxes.boxes()[0].caption, L"ERROR!");
        EXPECT_EQ(boxes.boxes()[0].text, c.text);
        EXPECT_EQ(boxes.boxes()[0].owner, parent);
    }
    // The page goes on answering afterwards.
    SendMessageW(throwing.hwnd, WM_APP, 0, 0);
    // Only the wParam 0 send counts, because the two throwing sends leave before the increment.
    EXPECT_EQ(throwing.handled, 1);
    // TearDown destroys only the fixture's page window, so this page's window is destroyed here.
    DestroyWindow(throwing.hwnd);
}

} // namespace
