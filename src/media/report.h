#pragma once

// Where media failures are shown: an owner-less "ERROR" box unless a program without windows set a sink of its own.
using MediaErrorSink = void (*)(const wchar_t* message);
void SetMediaErrorSink(MediaErrorSink sink);

// Shows `message` through the sink or in the box; `beep` sounds the error beep before the box.
void ShowMediaError(const wchar_t* message, bool beep = false);

// Shows a media failure and writes `logLine` to FFmpeg's log at error level.
void ReportMediaError(const wchar_t* message, const char* logLine);
