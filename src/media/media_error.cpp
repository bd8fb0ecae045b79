/*
 * Makes a media failure and logs its line to FFmpeg's log.
 */
#include "media/media_error.h"

extern "C" {
#include <libavutil/log.h>
}

MediaError LoggedMediaError(const wchar_t* message, const char* logLine) {
    av_log(nullptr, AV_LOG_ERROR, "%s", logLine);
    return {message, false};
}
