#pragma once

// Shows a media failure in an owner-less "ERROR" box and writes `logLine` to FFmpeg's log at error level.
void ReportMediaError(const wchar_t* message, const char* logLine);
