#include "job/prepare_job.h"

#include <windows.h>

#include <cwchar>

#include "framework/paths.h"
#include "framework/system_error.h"
#include "framework/temporary_file.h"
#include "job/output_names.h"

JobChoice JobChoiceOf(const std::wstring& path, const InputChoice& input, const LayoutTable& offered,
                      size_t layoutIndex) {
    JobChoice choice;
    choice.inputAccepted = input.accepted();
    choice.inputPath = path;
    choice.kind = input.decision.kind;
    choice.truehdPresentation = input.truehdPresentation;
    choice.inputChannelMask = input.inputChannelMask;
    choice.timing = input.timing;
    choice.inputFormat = input.inputFormat;
    choice.offered = &offered;
    choice.layoutIndex = static_cast<int>(layoutIndex);
    choice.bits = kDefaultBits;
    if (layoutIndex < offered.size())
        choice.rowIncluded.assign(offered[layoutIndex].names.size(), true);
    return choice;
}

PreparedJob PrepareJob(const JobChoice& choice) {
    PreparedJob prepared = PrepareJobUnmeasured(choice);
    if (prepared.Ready())
        prepared.refusal = RefuseForSpace(prepared.snapshot);
    return prepared;
}

PreparedJob PrepareJobUnmeasured(const JobChoice& choice) {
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
    settings.bits = choice.bits;
    settings.drcEnabled = choice.drc;
    settings.rf64Enabled = choice.rf64;
    settings.channelIncluded = choice.rowIncluded;
    settings.toolCommand = choice.toolCommand;
    settings.pluginPrefix = choice.pluginPrefix;
    snapshot.inputChannelMask = choice.inputChannelMask;
    snapshot.timing = choice.timing;
    snapshot.inputFormat = choice.inputFormat;
    snapshot.inputStamp = kavrel::StampOf(choice.inputPath);
    prepared.refusal = RefuseUnwritableFolder(settings.outputPath);
    return prepared;
}

namespace {

// With its separator, which a share's root needs; the current folder for a bare name.
std::wstring FolderOf(const std::wstring& outputPath) {
    const std::wstring folder = kavrel::FolderOf(outputPath);
    return folder.empty() ? L"." : folder;
}

} // namespace

std::wstring RefuseUnwritableFolder(const std::wstring& outputPath) {
    // A file made and removed again, as the launcher's would be: a read-only folder, a missing drive or a folder
    // without the right to write is told now, with the system's reason, not by the launcher's bare "Could not open".
    DWORD error = ERROR_SUCCESS;
    if (kavrel::TemporaryFile::Create(RemoveExtension(outputPath) + L".write-check", L".tmp", error))
        return {};
    std::wstring folder = FolderOf(outputPath);
    // Named as the user types a folder: without its separator, except at a drive's root.
    if (folder.size() > 1 && folder.back() == L'\\' && folder[folder.size() - 2] != L':')
        folder.pop_back();
    return L"Cannot write the output files \"" + kavrel::NameOf(RemoveExtension(outputPath)) + L".*\" in \"" + folder +
           L"\": " + kavrel::SystemErrorText(error, folder);
}

std::optional<uint64_t> FreeBytesFor(const std::wstring& outputPath) {
    const std::wstring folder = FolderOf(outputPath);
    ULARGE_INTEGER available{};
    if (!GetDiskFreeSpaceExW(kavrel::LongPathForm(folder).c_str(), &available, nullptr, nullptr))
        return std::nullopt;
    return available.QuadPart;
}

std::wstring RefuseForSpace(const JobSnapshot& snapshot, uint64_t bytesComing) {
    const std::optional<uint64_t> available = FreeBytesFor(snapshot.settings.outputPath);
    if (!available)
        return {};
    const uint64_t left = *available > bytesComing ? *available - bytesComing : 0;
    return SpaceRefusal(EstimateOutputBytes(snapshot.settings, snapshot.timing), left, snapshot.timing.durationIsBound);
}

std::wstring VolumeOf(const std::wstring& outputPath) {
    // The volume's serial number, where the folder is there, makes every way of reaching it one: a mapped drive and
    // its UNC name, a subst drive and the folder it stands for.
    if (const auto folder = kavrel::IdentityOf(FolderOf(outputPath))) {
        wchar_t serial[32];
        std::swprintf(serial, 32, L"volume %llX", static_cast<unsigned long long>(folder->volume));
        return serial;
    }
    std::wstring volume(32768, L'\0');
    if (!GetVolumePathNameW(kavrel::LongPathForm(FolderOf(outputPath)).c_str(), volume.data(),
                            static_cast<DWORD>(volume.size())))
        return {};
    volume.resize(wcslen(volume.c_str()));
    // A long path's volume comes back behind \\?\; the same volume reached by a plain path must compare equal.
    if (volume.rfind(L"\\\\?\\UNC\\", 0) == 0)
        volume = L"\\" + volume.substr(7);
    else if (volume.rfind(L"\\\\?\\", 0) == 0)
        volume = volume.substr(4);
    if (!volume.empty())
        CharLowerBuffW(volume.data(), static_cast<DWORD>(volume.size()));
    return volume;
}
