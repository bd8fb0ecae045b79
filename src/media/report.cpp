/*
 * Shows media failures through a sink a program without windows installs, or otherwise in an
 * owner-less error box. The sink is held in an atomic, so setting it and reading it need no other
 * lock.
 */
#include "media/report.h"

#include <windows.h>

#include <atomic>

extern "C" {
#include <libavutil/log.h>
}

namespace {

std::atomic<MediaErrorSink> errorSink{nullptr};

} // namespace

void SetMediaErrorSink(MediaErrorSink sink) {
    errorSink = sink;
}

void ShowMediaError(const wchar_t* message, bool beep) {
    if (const MediaErrorSink sink = errorSink.load()) {
        sink(message);
        return;
    }
    // The beep sounds only on the box path; a sink receives the text alone.
    if (beep)
        MessageBeep(MB_ICONERROR);
    MessageBoxW(nullptr, message, L"ERROR", MB_ICONERROR);
}

void ReportMediaError(const wchar_t* message, const char* logLine) {
    av_log(nullptr, AV_LOG_ERROR, "%s", logLine);
    ShowMediaError(message);
}
