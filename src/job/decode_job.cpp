#include "job/decode_job.h"

#include <utility>

#include "framework/handle.h"
#include "framework/paths.h"
#include "framework/text.h"
#include "job/container.h"
#include "job/rf64_header.h"

extern "C" {
#include <libavutil/error.h>
}

DecodeJob::DecodeJob(JobSnapshot jobSnapshot)
    : snapshot(std::move(jobSnapshot)), command(BuildPipelineCommand(snapshot.settings)) {}

bool DecodeJob::ExtractsAudio() const {
    return IsContainerFormat(snapshot.inputFormat);
}

void DecodeJob::Run(const kavrel::OutputCallback& callback, const ExtractionProgress& extracting) {
    Extraction extraction;
    if (ExtractsAudio()) {
        extraction = ExtractFirstAudioStream(snapshot.settings.inputPath, command.outputBase, aborted, extracting);
        if (extracting)
            extracting(kExtractionOver);
        if (extraction.outcome != ExtractionOutcome::Extracted) {
            extractionError = ExtractionError(extraction);
            return;
        }
        JobSettings settings = snapshot.settings;
        settings.inputPath = extraction.file.Path();
        command = BuildPipelineCommand(settings);
        // Abort came just as the extraction ended: the launcher is not started at all.
        if (aborted)
            return;
    }
    const ULONGLONG start = GetTickCount64();
    launched = true;
    run = shell.Execute(command.commandLine, callback, -1, output);
    elapsedSeconds = static_cast<double>(GetTickCount64() - start) / 1000;
}

void DecodeJob::Abort() {
    aborted = true;
    shell.Terminate();
}

std::wstring DecodeJob::ExtractionError(const Extraction& extraction) const {
    const std::wstring input = L"\"" + snapshot.settings.inputPath + L"\"";
    switch (extraction.outcome) {
    case ExtractionOutcome::Extracted:
    case ExtractionOutcome::Stopped:
        return {};
    case ExtractionOutcome::NoAudioStream:
        return L"Cannot find any audio data in " + input + L".";
    case ExtractionOutcome::NotAParsedCodec:
        return L"The first audio stream of " + input + L" is " + NarrowToWide(extraction.codec) +
               L", which the decoder cannot read.";
    case ExtractionOutcome::CannotCreate:
    case ExtractionOutcome::CannotWrite: {
        const std::wstring& base = command.outputBase;
        const size_t slash = base.find_last_of(L"\\/");
        const std::wstring folder = slash == std::wstring::npos ? L"." : base.substr(0, slash);
        return L"Cannot write the audio taken out of the input's container into the output folder \"" + folder +
               L"\": " + SystemErrorText(extraction.systemError);
    }
    case ExtractionOutcome::CannotOpen:
    case ExtractionOutcome::CannotRead:
        break;
    }
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(extraction.ffmpegError, text, sizeof text);
    return L"Cannot read the audio out of " + input + L": " + widen_text(text, sizeof text + 1);
}

CompletionMessage DecodeJob::Completion() const {
    if (!extractionError.empty())
        return {CompletionMessage::Kind::Error, L"Error！", extractionError};
    // Stopped while the audio was being extracted: the launcher never ran.
    if (!launched)
        return {};
    if (!run.Started()) {
        return {CompletionMessage::Kind::Error, L"Error！",
                L"Cannot start the decoder \"" + LauncherPathOf(snapshot.settings.toolCommand) +
                    L"\": " + SystemErrorText(run.startError)};
    }
    return DecideCompletion({output, run.exitCode, aborted});
}

bool DecodeJob::Succeeded() const {
    return LauncherStarted() && !aborted && Completion().kind == CompletionMessage::Kind::Success;
}

Rf64Patch DecodeJob::PatchRf64Header() const {
    if (!snapshot.settings.rf64Enabled || !LauncherStarted())
        return Rf64Patch::NotRequested;
    // A launcher that failed or was ended may have left its file cut short; that file stays as the launcher left it.
    if (!Succeeded())
        return Rf64Patch::JobFailed;
    // Reading and writing in place, unlike a mapping of a fixed size, can never grow a short file.
    kavrel::ScopedHandle file(CreateFileW(kavrel::LongPathForm(command.rf64OutputPath).c_str(), GENERIC_READ | GENERIC_WRITE,
                                          FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file)
        return Rf64Patch::Failed;
    unsigned char header[kRf64HeaderBytes] = {};
    DWORD count = 0;
    if (!ReadFile(file.Get(), header, sizeof header, &count, nullptr))
        return Rf64Patch::Failed;
    const auto channels = Rf64HeaderChannels(header, count);
    if (!channels)
        return Rf64Patch::NotAnRf64Header;
    const auto mask = ChannelMaskToWrite(snapshot.settings.kind, snapshot.inputChannelMask, *channels);
    if (!mask)
        return Rf64Patch::KeptLaunchersMask;
    WriteChannelMask(header, *mask);
    LARGE_INTEGER at{};
    at.QuadPart = kChannelMaskOffset;
    if (!SetFilePointerEx(file.Get(), at, nullptr, FILE_BEGIN) ||
        !WriteFile(file.Get(), header + kChannelMaskOffset, 4, &count, nullptr) || count != 4)
        return Rf64Patch::Failed;
    FlushFileBuffers(file.Get());
    return Rf64Patch::Patched;
}

std::wstring LauncherPathOf(const std::wstring& toolCommand) {
    if (toolCommand.size() >= 2 && toolCommand.front() == L'"' && toolCommand.back() == L'"')
        return toolCommand.substr(1, toolCommand.size() - 2);
    return toolCommand;
}

std::wstring SystemErrorText(DWORD error) {
    wchar_t* buffer = nullptr;
    const DWORD length =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, error, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring text = length ? std::wstring(buffer, length) : L"";
    if (buffer)
        LocalFree(buffer);
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' '))
        text.pop_back();
    if (text.empty())
        text = L"system error " + std::to_wstring(error);
    return text;
}
