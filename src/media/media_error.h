#pragma once

#include <string>

// A media failure as the user is to be told it: the page shows `text` in an owner-less "ERROR" box, after the error
// beep when `beep` is set; the console program prints it.
struct MediaError {
    std::wstring text;
    bool beep = false;
    std::wstring reason = {}; // why, in the system's words, where it gave any: told beside the text, never in it
};

// The failure `message`, with `logLine` written to FFmpeg's log at error level.
MediaError LoggedMediaError(const wchar_t* message, const char* logLine);
