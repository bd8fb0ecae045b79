#include "job/decode_job.h"

#include <utility>

#include "framework/handle.h"
#include "framework/paths.h"
#include "job/rf64_header.h"

DecodeJob::DecodeJob(JobSnapshot jobSnapshot)
    : snapshot(std::move(jobSnapshot)), command(BuildPipelineCommand(snapshot.settings)) {}

void DecodeJob::Run(const kavrel::OutputCallback& callback) {
    const ULONGLONG start = GetTickCount64();
    run = shell.Execute(command.commandLine, callback, -1, output);
    elapsedSeconds = static_cast<double>(GetTickCount64() - start) / 1000;
}

void DecodeJob::Abort() {
    aborted = true;
    shell.Terminate();
}

CompletionMessage DecodeJob::Completion() const {
    if (!run.Started()) {
        return {CompletionMessage::Kind::Error, L"Error！",
                L"Cannot start the decoder \"" + LauncherPathOf(snapshot.settings.toolCommand) +
                    L"\": " + SystemErrorText(run.startError)};
    }
    return DecideCompletion({output, run.exitCode, aborted});
}

bool DecodeJob::Succeeded() const {
    return run.Started() && !aborted && Completion().kind == CompletionMessage::Kind::Success;
}

Rf64Patch DecodeJob::PatchRf64Header() const {
    if (!snapshot.settings.rf64Enabled || !run.Started())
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
