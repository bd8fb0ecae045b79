#pragma once

#include <windows.h>

#include <string>

// Finds and drives Ombrivox's windows from another process, with messages Windows carries across processes.
namespace remote {

// A process id of 0 matches windows of any process.
HWND FindMainWindow(DWORD process);
HWND FindPage(HWND mainWindow);
HWND FindFileDialog(DWORD process);
HWND FindMessageBox(DWORD process);

// Polls `find` until it returns a window or `milliseconds` have passed.
template <typename Find> HWND WaitFor(Find find, DWORD milliseconds) {
    const ULONGLONG end = GetTickCount64() + milliseconds;
    for (;;) {
        if (const HWND window = find())
            return window;
        if (GetTickCount64() >= end)
            return nullptr;
        Sleep(50);
    }
}

std::wstring WindowText(HWND window);
DWORD ProcessOf(HWND window);

struct Box {
    HWND window = nullptr;
    std::wstring caption;
    std::wstring text;
};
Box ReadBox(HWND box);
void AnswerBox(HWND box);

// Presses a page button the way a click does: the page receives BN_CLICKED from it.
void Press(HWND page, int id);

enum class Choice { Inspected, Box, TimedOut };
// Presses the input Browse button, types `path` into the file dialog and waits until the page shows the file or
// a message box comes up.
Choice ChooseInput(HWND page, const std::wstring& path, DWORD milliseconds);

} // namespace remote
