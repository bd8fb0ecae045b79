#pragma once

#include <functional>
#include <string>
#include <vector>

#include <windows.h>

// While it lives, answers every message box shown on this thread with `answer` (posted as WM_COMMAND) and records
// it, so tests can assert on the boxes the code under test shows instead of stubbing MessageBoxW. Every dialog
// (class "#32770") activated meanwhile counts as a box, so create the windows under test before or after its scope.
class MessageBoxCapture {
public:
    struct Box {
        std::wstring caption;
        std::wstring text;
        HWND owner = nullptr;
    };

    explicit MessageBoxCapture(int answer = IDOK);
    // `onShow` runs when a box appears, before the answer is posted to it.
    MessageBoxCapture(int answer, std::function<void(HWND box)> onShow);
    ~MessageBoxCapture();
    MessageBoxCapture(const MessageBoxCapture&) = delete;
    MessageBoxCapture& operator=(const MessageBoxCapture&) = delete;

    const std::vector<Box>& boxes() const { return shown; }
    void clear() { shown.clear(); }

private:
    static LRESULT CALLBACK Hook(int code, WPARAM wParam, LPARAM lParam);

    int answer;
    std::function<void(HWND)> onShow;
    HHOOK hook = nullptr;
    HWND lastBox = nullptr;
    std::vector<Box> shown;
    MessageBoxCapture* previous = nullptr;
};
