#include "media/report.h"

#include <windows.h>

extern "C" {
#include <libavutil/log.h>
}

void ReportMediaError(const wchar_t* message, const char* logLine) {
    av_log(nullptr, AV_LOG_ERROR, "%s", logLine);
    MessageBoxW(nullptr, message, L"ERROR", MB_ICONERROR);
}
