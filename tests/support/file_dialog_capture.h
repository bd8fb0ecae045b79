#pragma once

#include <windows.h>

#include <string>
#include <vector>

// While it lives, answers every common file dialog opened on this thread: types the next queued name and presses
// Open/Save, or cancels when the queue is empty. Records each dialog's title and
// its list of file types.
class FileDialogCapture {
public:
    explicit FileDialogCapture(std::vector<std::wstring> answers = {});
    ~FileDialogCapture();
    FileDialogCapture(const FileDialogCapture&) = delete;
    FileDialogCapture& operator=(const FileDialogCapture&) = delete;

    const std::vector<std::wstring>& titles() const { return titles_; }
    // The "Files of type" list of each dialog, in its order.
    const std::vector<std::vector<std::wstring>>& types() const { return types_; }
    // The folder each dialog showed when it opened.
    const std::vector<std::wstring>& folders() const { return folders_; }

private:
    static LRESULT CALLBACK Hook(int code, WPARAM wParam, LPARAM lParam);
    static void CALLBACK Answer(HWND, UINT, UINT_PTR timer, DWORD);

    HHOOK hook_ = nullptr;
    std::vector<std::wstring> answers_;
    std::vector<std::wstring> titles_;
    std::vector<std::vector<std::wstring>> types_;
    std::vector<std::wstring> folders_;
    HWND pending_ = nullptr;
};
