#pragma once

#include <windows.h>

#include <atomic>
#include <functional>
#include <string>

#include "framework/temporary_file.h"

// How taking the first audio stream out of a container ended.
enum class ExtractionOutcome {
    Extracted,
    Stopped,
    CannotOpen,
    NoAudioStream,
    NotAParsedCodec,
    CannotCreate,
    CannotWrite,
    CannotRead
};

struct Extraction {
    ExtractionOutcome outcome = ExtractionOutcome::CannotOpen;
    DWORD systemError = ERROR_SUCCESS; // CannotCreate, CannotWrite
    int ffmpegError = 0;               // CannotOpen, CannotRead
    std::string codec;                 // FFmpeg's name of the stream's codec, once it was found
    kavrel::TemporaryFile file;        // the elementary file; set only when Extracted, and deleted with this object
    std::wstring leftBehind;           // a failed extraction's file that could not be deleted
    DWORD leftBehindError = ERROR_SUCCESS;
};

// Called with the share of the input read so far, 0 to 100, each time it grows by a whole percent; the job adds
// kExtractionOver when the step has ended, however it ended.
using ExtractionProgress = std::function<void(int percent)>;
constexpr int kExtractionOver = -1;

// Copies the packets of the input's first audio stream (the one inspection describes), unchanged, into a new file
// `<nameStart>-<n><ext>`, with the elementary extension of its codec; the job names it beside its outputs. `stop` is
// looked at before every packet; a stopped or failed extraction leaves no file behind, or names the one it could not
// delete.
Extraction ExtractFirstAudioStream(const std::wstring& inputPath, const std::wstring& nameStart,
                                   const std::atomic<bool>& stop, const ExtractionProgress& progress);
