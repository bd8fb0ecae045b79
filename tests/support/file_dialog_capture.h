#pragma once

#include <windows.h>

#include <string>
#include <vector>

// While it lives, answers every common file dialog opened on this thread: types the next queued name and presses
// Open/Save, or cancels when the queue is empty. Records each dialog's title.
class FileDialogCapture {
public:
    explicit FileDialogCapture(std::vector<std::wstring> answers = {});
    ~FileDialogCapture();
    FileDialogCapture(const FileDialogCapture&) = delete;
    FileDialogCapture& operator=(const FileDialogCapture&) = delete;

    const std::vector<std::wstring>& titles() const { return titles_; }

private:
    static LRESULT CALLBACK Hook(int code, WPARAM wParam, LPARAM lParam);
    static void CALLBACK Answer(HWND, UINT, UINT_PTR timer, DWORD);

    HHOOK hook_ = nullptr;
    std::vector<std::wstring> answers_;
    std::vector<std::wstring> titles_;
    HWND pending_ = nullptr;
};
