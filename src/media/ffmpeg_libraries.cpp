#include "media/ffmpeg_libraries.h"

#include <windows.h>

#include <string>

#include "ffmpeg_dlls.h"
#include "media/report.h"

bool LoadFFmpegLibraries() {
    static bool loaded = false;
    if (loaded)
        return true;
    for (const wchar_t* name : kFFmpegDlls) {
        // The same search the delay-load helper makes: the exe's folder first. Loaded once, kept for the process.
        if (LoadLibraryW(name))
            continue;
        const DWORD error = GetLastError();
        wchar_t* reason = nullptr;
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, error, 0, reinterpret_cast<wchar_t*>(&reason), 0, nullptr);
        std::wstring text = L"Cannot load ";
        text += name;
        text += L" (error " + std::to_wstring(error);
        if (reason) {
            text += L": ";
            text += reason;
            LocalFree(reason);
            while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' '))
                text.pop_back();
        }
        text += L").\n\nOmbrivox needs it to read input files. Put the DLLs that came with Ombrivox back beside "
                L"ombrivox.exe, or install Ombrivox again.";
        ShowMediaError(text.c_str(), true);
        return false;
    }
    loaded = true;
    return true;
}
