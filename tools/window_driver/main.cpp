// Drives a running Ombrivox window from another process of the same Wine prefix, for the demo script:
//   window-driver wait-window          waits for the main window; prints its rectangle "x y width height"
//   window-driver choose PATH          picks PATH with the input Browse button; prints the offered layout
//   window-driver rf64 on|off          sets the "enable rf64 wav" box
//   window-driver ok                   presses OK
//   window-driver wait-box [SECONDS]   waits for a message box, prints its rectangle, caption and text, leaves it open
//   window-driver answer-box           presses OK on the open message box
//   window-driver close                closes the main window
// Exit code 0 on success, 1 on a time-out or a missing window, 2 when choosing a file brought up a message box.
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

#include "framework/text.h"
#include "remote_window.h"
#include "resources/resource.h"

namespace {

constexpr DWORD kWait = 30000;

void Print(const std::wstring& text) {
    const std::string bytes = ToUtf8(text + L"\n");
    std::fwrite(bytes.data(), 1, bytes.size(), stdout);
    std::fflush(stdout);
}

void PrintRect(HWND window) {
    RECT rect{};
    GetWindowRect(window, &rect);
    Print(std::to_wstring(rect.left) + L" " + std::to_wstring(rect.top) + L" " +
          std::to_wstring(rect.right - rect.left) + L" " + std::to_wstring(rect.bottom - rect.top));
}

int Fail(const wchar_t* text) {
    Print(text);
    return 1;
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 2)
        return Fail(L"usage: window-driver wait-window|choose PATH|rf64 on|off|ok|wait-box [SECONDS]|answer-box|close");
    const std::wstring command = argv[1];
    const HWND main = remote::WaitFor([] { return remote::FindMainWindow(0); }, kWait);
    if (!main)
        return Fail(L"no Ombrivox window");
    const HWND page = remote::FindPage(main);
    const DWORD process = remote::ProcessOf(main);

    if (command == L"wait-window") {
        PrintRect(main);
        return 0;
    }
    if (command == L"choose" && argc > 2) {
        switch (remote::ChooseInput(page, argv[2], kWait)) {
        case remote::Choice::Inspected:
            // A drop-down list's window text is its selected entry.
            Print(remote::WindowText(GetDlgItem(page, IDC_CHANNELS)));
            return 0;
        case remote::Choice::Box: {
            const remote::Box box = remote::ReadBox(remote::FindMessageBox(process));
            Print(box.caption + L": " + box.text);
            return 2;
        }
        case remote::Choice::TimedOut:
            break;
        }
        return Fail((L"the file was not taken; the input field shows \"" +
                     remote::WindowText(GetDlgItem(page, IDC_INPUT_PATH)) + L"\"")
                        .c_str());
    }
    if (command == L"rf64" && argc > 2) {
        const bool wanted = std::wcscmp(argv[2], L"on") == 0;
        const HWND box = GetDlgItem(page, IDC_RF64);
        if ((SendMessageW(box, BM_GETCHECK, 0, 0) == BST_CHECKED) != wanted)
            SendMessageW(box, BM_CLICK, 0, 0);
        return 0;
    }
    if (command == L"ok") {
        if (!IsWindowEnabled(GetDlgItem(page, IDC_OK)))
            return Fail(L"OK is disabled");
        remote::Press(page, IDC_OK);
        return 0;
    }
    if (command == L"wait-box") {
        const DWORD wait = argc > 2 ? static_cast<DWORD>(std::wcstoul(argv[2], nullptr, 10)) * 1000 : kWait;
        const HWND box = remote::WaitFor([&] { return remote::FindMessageBox(process); }, wait);
        if (!box)
            return Fail(L"no message box");
        PrintRect(box);
        const remote::Box read = remote::ReadBox(box);
        Print(read.caption);
        Print(read.text);
        return 0;
    }
    if (command == L"answer-box") {
        const HWND box = remote::FindMessageBox(process);
        if (!box)
            return Fail(L"no message box");
        remote::AnswerBox(box);
        return remote::WaitFor([&]() -> HWND { return IsWindow(box) ? nullptr : main; }, kWait) ? 0 : 1;
    }
    if (command == L"close") {
        PostMessageW(main, WM_SYSCOMMAND, SC_CLOSE, 0);
        return remote::WaitFor([&]() -> HWND { return IsWindow(main) ? nullptr : page; }, kWait) ? 0 : 1;
    }
    return Fail(L"unknown command");
}
