/*
 * Finds Ombrivox's windows in another process by enumerating visible top-level dialog-class
 * windows and testing each against a predicate, reads their text with WM_GETTEXT and drives them
 * by posting WM_COMMAND. ChooseInput chains these: it presses Browse, waits for the file dialog,
 * writes the path into its name field, posts OK, then polls until a message box appears or the
 * dialog is gone and the page's input field shows the path.
 */
#include "remote_window.h"

#include <dlgs.h>

#include <functional>
#include <utility>

#include "resources/resource.h"

namespace remote {
namespace {

bool IsDialogClass(HWND window) {
    wchar_t name[16] = {};
    // A longer class name is cut to 15 characters and so cannot compare equal.
    GetClassNameW(window, name, 16);
    return std::wstring(name) == L"#32770";
}

struct Search {
    DWORD process;
    std::function<bool(HWND)> match;
    HWND found;
};

// A named CALLBACK: on i686 a lambda does not convert to the stdcall WNDENUMPROC.
BOOL CALLBACK Visit(HWND window, LPARAM data) {
    // `data` is the Search that FindTopLevel passes; returning FALSE stops EnumWindows, so `found`
    // holds the first match in enumeration order.
    auto& search = *reinterpret_cast<Search*>(data);
    if (!IsWindowVisible(window) || !IsDialogClass(window))
        return TRUE;
    // A process id of 0 skips this check.
    if (search.process && ProcessOf(window) != search.process)
        return TRUE;
    if (!search.match(window))
        return TRUE;
    search.found = window;
    return FALSE;
}

HWND FindTopLevel(DWORD process, std::function<bool(HWND)> match) {
    Search search{process, std::move(match), nullptr};
    EnumWindows(Visit, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// cmb13 and edt1 are the common file dialog's file-name combo box and edit; either one marks the
// window as a file dialog.
bool IsFileDialog(HWND window) {
    return GetDlgItem(window, cmb13) || GetDlgItem(window, edt1);
}

} // namespace

DWORD ProcessOf(HWND window) {
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    return process;
}

std::wstring WindowText(HWND window) {
    // GetWindowTextW reads only the creation-time text of another process's controls; WM_GETTEXT asks them.
    wchar_t text[1024] = {};
    // On a hung or timed-out window the zeroed buffer yields an empty string.
    SendMessageTimeoutW(window, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG, 5000, nullptr);
    return text;
}

HWND FindMainWindow(DWORD process) {
    return FindTopLevel(process, [](HWND window) {
        // rfind at position 0 is a prefix test; the child dialog is the page.
        return WindowText(window).rfind(L"Ombrivox", 0) == 0 && FindWindowExW(window, nullptr, L"#32770", nullptr);
    });
}

HWND FindPage(HWND mainWindow) {
    return FindWindowExW(mainWindow, nullptr, L"#32770", nullptr);
}

HWND FindFileDialog(DWORD process) {
    return FindTopLevel(process, IsFileDialog);
}

HWND FindMessageBox(DWORD process) {
    // A message box's text is the static control with id 0xFFFF; a file dialog's labels may carry that id too.
    return FindTopLevel(process, [](HWND window) { return GetDlgItem(window, 0xFFFF) && !IsFileDialog(window); });
}

Box ReadBox(HWND box) {
    return Box{box, WindowText(box), WindowText(GetDlgItem(box, 0xFFFF))};
}

void AnswerBox(HWND box) {
    PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
}

void Press(HWND page, int id) {
    // lParam carries the button's handle, as a real click's BN_CLICKED does.
    PostMessageW(page, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(page, id)));
}

Choice ChooseInput(HWND page, const std::wstring& path, DWORD milliseconds) {
    const DWORD process = ProcessOf(page);
    Press(page, IDC_INPUT_BROWSE);
    const HWND dialog = WaitFor([&] { return FindFileDialog(process); }, milliseconds);
    if (!dialog)
        return Choice::TimedOut;
    SetDlgItemTextW(dialog, GetDlgItem(dialog, cmb13) ? cmb13 : edt1, path.c_str());
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDOK)));
    Choice choice = Choice::TimedOut;
    WaitFor(
        [&]() -> HWND {
            // Checked first, so a box that appears while the file dialog is still open counts as
            // Box.
            if (FindMessageBox(process))
                choice = Choice::Box;
            else if (!IsWindow(dialog) && WindowText(GetDlgItem(page, IDC_INPUT_PATH)) == path)
                choice = Choice::Inspected;
            // A non-null return only ends the wait; the outcome is in `choice`, which stays
            // TimedOut if time runs out.
            return choice == Choice::TimedOut ? nullptr : page;
        },
        milliseconds);
    return choice;
}

} // namespace remote
