#include "app/main_window.h"

#include <commctrl.h>
#include <uxtheme.h>
#include <vssym32.h>

#include <cwchar>

#include "framework/com_apartment.h"
#include "framework/gdi.h"
#include "framework/system_error.h"
#include "framework/text.h"
#include "framework/win_dialog.h"
#include "layouts/layout_catalogue.h"
#include "page/gui.h"
#include "page/status_bar.h"
#include "resources/resource.h"

HINSTANCE moduleInstance = nullptr;
std::unique_ptr<GUI> mainPage;
HWND statusBar = nullptr;

namespace {

kavrel::UniqueFont statusFont;

constexpr wchar_t kStatusNotice[] = L"Choose a TrueHD, AC-3 or E-AC-3 file";

kavrel::UniqueFont CreateStatusFont() {
    LOGFONTW font{};
    HTHEME theme = OpenThemeData(GetDesktopWindow(), L"TextStyle");
    const bool themed = SUCCEEDED(GetThemeSysFont(theme, TMT_MENUFONT, &font));
    if (theme)
        CloseThemeData(theme);
    // Windows reports the classic menu font here without visual styles; Wine reports nothing.
    if (!themed) {
        NONCLIENTMETRICSW metrics{};
        metrics.cbSize = sizeof metrics;
        SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
        font = metrics.lfMenuFont;
    }
    font.lfCharSet = GB2312_CHARSET;
    font.lfQuality = CLEARTYPE_NATURAL_QUALITY;
    return kavrel::UniqueFont(CreateFontIndirectW(&font));
}

// Run elevated, the program would get no drop from Explorer, which runs at a lower integrity level: UIPI filters the
// drop's messages. Looked up at run time, as Windows Vista lacks the function.
void AcceptDropsFromLowerIntegrity(HWND window) {
    using ChangeFilter = BOOL(WINAPI*)(HWND, UINT, DWORD, void*);
    const HMODULE user32 = GetModuleHandleW(L"user32");
    const auto change = user32 ? reinterpret_cast<ChangeFilter>(
                                     reinterpret_cast<void*>(GetProcAddress(user32, "ChangeWindowMessageFilterEx")))
                               : nullptr;
    if (!change)
        return;
    constexpr DWORD kAllow = 1; // MSGFLT_ALLOW, declared for Windows 7 targets only
    constexpr UINT kCopyGlobalData = 0x0049;
    for (const UINT message : {static_cast<UINT>(WM_DROPFILES), static_cast<UINT>(WM_COPYDATA), kCopyGlobalData})
        change(window, message, kAllow, nullptr);
}

} // namespace

bool CheckLayoutDocuments(HWND owner, const std::vector<NamedLayoutDocument>& documents) {
    for (const auto& document : documents) {
        const std::string fault = LayoutDocumentFault(document.text);
        if (fault.empty())
            continue;
        const std::wstring text = L"The built-in layout table \"" + widen_text(document.name, 64) + L"\" is damaged (" +
                                  widen_text(fault, 512) + L"). Ombrivox cannot start.";
        MessageBoxW(owner, text.c_str(), L"ERROR!", MB_ICONERROR | MB_OK);
        return false;
    }
    return true;
}

std::unique_ptr<GUI> CreatePage(HWND owner, int templateId, int width, int height) {
    auto page = std::make_unique<GUI>();
    page->width = width;
    page->height = height;
    if (page->Create(owner, moduleInstance, templateId))
        return page;
    const DWORD error = GetLastError();
    const std::wstring text = L"Ombrivox cannot start: its page could not be created. " +
                              (error ? kavrel::SystemErrorText(error) : L"Windows gave no reason.");
    MessageBoxW(owner, text.c_str(), L"ERROR!", MB_ICONERROR | MB_OK);
    return nullptr;
}

void StatusBarPartEdges(int clientWidth, int edges[3]) {
    const int half = clientWidth / 2;
    edges[0] = half - 50;
    edges[1] = 2 * half;
    edges[2] = 3 * half;
}

BOOL InitMainWindow(HWND window) {
    // The page indexes these tables from its first message on; a damaged one must stop the program here.
    if (!CheckLayoutDocuments(window,
                              {{"atmos", atmosLayoutsJson}, {"ac3", ac3LayoutsJson}, {"truehd", truehdLayoutsJson}}))
        return FALSE;
    statusFont = CreateStatusFont();
    SetClassLongPtrW(window, GCLP_HICON,
                     reinterpret_cast<LONG_PTR>(LoadIconW(moduleInstance, MAKEINTRESOURCEW(IDI_APP))));
    // The caption and the task switcher take the window's own small icon, not a scaled class icon.
    const auto smallIcon =
        static_cast<HICON>(LoadImageW(moduleInstance, MAKEINTRESOURCEW(IDI_APP), IMAGE_ICON,
                                      GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), LR_SHARED));
    SendMessageW(window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(smallIcon));

    statusBar = CreateWindowExW(0, STATUSCLASSNAMEW, L"   ", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | SBARS_TOOLTIPS,
                                0, 0, 0, 25, window, reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDC_STATUS_BAR)),
                                moduleInstance, nullptr);
    SendMessageW(statusBar, WM_SETFONT, reinterpret_cast<WPARAM>(statusFont.get()), TRUE);

    RECT client{};
    GetClientRect(window, &client);
    int edges[3];
    StatusBarPartEdges(client.right, edges);
    SendMessageW(statusBar, SB_SETPARTS, 3, reinterpret_cast<LPARAM>(edges));
    // A zero size lets the status bar dock itself along the bottom edge at its own height.
    MoveWindow(statusBar, 0, 0, 0, 0, TRUE);
    SendMessageW(statusBar, SB_SETTEXTW, 0, reinterpret_cast<LPARAM>(kStatusNotice));

    RECT statusRect{};
    GetClientRect(statusBar, &statusRect);
    mainPage = CreatePage(window, IDD_PAGE, client.right, client.bottom - statusRect.bottom);
    if (!mainPage)
        return FALSE;
    SetWindowPos(mainPage->hwnd, HWND_TOP, mainPage->x, mainPage->y, mainPage->width, mainPage->height, SWP_SHOWWINDOW);
    AcceptDropsFromLowerIntegrity(window);
    AcceptDropsFromLowerIntegrity(mainPage->hwnd);
    return TRUE;
}

namespace {

INT_PTR AnswerMainWindow(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_NOTIFY: {
        const auto* click = reinterpret_cast<const NMMOUSE*>(lParam);
        if (click->hdr.hwndFrom == statusBar && click->hdr.code == NM_DBLCLK && click->dwItemSpec == kJobStatusPart &&
            mainPage)
            mainPage->OpenReportPage();
        return FALSE;
    }
    case WM_SYSCOMMAND:
        if ((wParam & 0xFFF0) != SC_CLOSE)
            return FALSE;
        // A running job is ended, and waited for, before the page goes.
        if (mainPage && !mainPage->ConfirmClose())
            return TRUE;
        PostQuitMessage(0);
        return FALSE;
    case WM_COMMAND:
        // Enter anywhere on the page comes here as IDOK: the page has no default button.
        if (LOWORD(wParam) == IDOK && mainPage)
            mainPage->OnEnter();
        return LOWORD(wParam) == IDOK;
    case WM_DROPFILES:
        // A drop on the status bar reaches the main window; the page takes it and frees it.
        if (mainPage)
            SendMessageW(mainPage->hwnd, WM_DROPFILES, wParam, 0);
        else
            DragFinish(reinterpret_cast<HDROP>(wParam));
        return TRUE;
    case WM_DESTROY:
        if (mainPage) {
            DestroyWindow(mainPage->hwnd);
            mainPage.reset();
        }
        statusBar = nullptr;
        statusFont.reset();
        return FALSE;
    default:
        return FALSE;
    }
}

} // namespace

INT_PTR CALLBACK MainDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message != WM_INITDIALOG)
        return kavrel::AnswerGuarded(window, [&] { return AnswerMainWindow(message, wParam, lParam); });
    BOOL started = FALSE;
    kavrel::AnswerGuarded(window, [&]() -> INT_PTR { return started = InitMainWindow(window); });
    // A window without its page is of no use: the program ends with the failure's exit code.
    if (!started)
        EndDialog(window, kStartupFailed);
    return TRUE;
}

int RunProgram(HINSTANCE instance, const wchar_t* commandLine) {
    moduleInstance = instance;
    using SetDpiAware = BOOL(WINAPI*)();
    if (const HMODULE user32 = GetModuleHandleW(L"user32")) {
        if (auto setDpiAware =
                reinterpret_cast<SetDpiAware>(reinterpret_cast<void*>(GetProcAddress(user32, "SetProcessDPIAware"))))
            setDpiAware();
    }
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_LISTVIEW_CLASSES | ICC_BAR_CLASSES | ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);
    const kavrel::ComApartment apartment;

    // The number is handed over but never read: arguments change nothing.
    const long value = commandLine ? std::wcstol(commandLine, nullptr, 10) : 0;
    const INT_PTR result =
        DialogBoxParamW(instance, MAKEINTRESOURCEW(IDD_MAIN), nullptr, MainDialogProc, static_cast<LPARAM>(value));
    return result ? 1 : 0;
}
