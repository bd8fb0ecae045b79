#include "job/prepare_job.h"

#include <windows.h>

#include "framework/paths.h"

PreparedJob PrepareJob(const JobChoice& choice) {
    PreparedJob prepared;
    prepared.refusal = RefuseJob(choice);
    if (!prepared.Ready())
        return prepared;

    JobSnapshot& snapshot = prepared.snapshot;
    JobSettings& settings = snapshot.settings;
    settings.inputPath = choice.inputPath;
    // Every file of the job is named from here: "D:/rips/../movie" and a relative name must reach the launcher, the
    // extraction, the header patch and the report as the one file the user meant.
    settings.outputPath = kavrel::FullPathName(choice.outputPath);
    settings.kind = choice.kind;
    settings.layout = (*choice.offered)[static_cast<size_t>(choice.layoutIndex)];
    settings.truehdPresentation = choice.truehdPresentation;
    settings.bitsChoice = choice.bitsIndex;
    settings.drcEnabled = choice.drc;
    settings.rf64Enabled = choice.rf64;
    settings.channelIncluded = choice.rowIncluded;
    settings.toolCommand = choice.toolCommand;
    settings.pluginPrefix = choice.pluginPrefix;
    snapshot.inputChannelMask = choice.inputChannelMask;
    snapshot.timing = choice.timing;
    snapshot.inputFormat = choice.inputFormat;
    prepared.refusal = RefuseForSpace(snapshot);
    return prepared;
}

std::optional<uint64_t> FreeBytesFor(const std::wstring& outputPath) {
    const size_t slash = outputPath.find_last_of(L"\\/");
    const std::wstring folder = slash == std::wstring::npos ? L"." : outputPath.substr(0, slash + 1);
    ULARGE_INTEGER available{};
    if (!GetDiskFreeSpaceExW(kavrel::LongPathForm(folder).c_str(), &available, nullptr, nullptr))
        return std::nullopt;
    return available.QuadPart;
}

std::wstring RefuseForSpace(const JobSnapshot& snapshot) {
    const std::optional<uint64_t> available = FreeBytesFor(snapshot.settings.outputPath);
    if (!available)
        return {};
    return SpaceRefusal(EstimateOutputBytes(snapshot.settings, snapshot.timing), *available);
}
