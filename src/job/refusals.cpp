#include "job/refusals.h"

#include <algorithm>

#include "framework/device_name.h"
#include "job/output_bits.h"

std::wstring RefuseJob(const JobChoice& choice) {
    if (!choice.inputAccepted || !choice.offered)
        return L"Choose a TrueHD, AC-3 or E-AC-3 file to decode first.";
    // Typing into the box leaves no selection; an index from another table would name the wrong layout.
    if (choice.layoutIndex < 0 || static_cast<size_t>(choice.layoutIndex) >= choice.offered->size())
        return L"Choose an output layout from the Channels list.";
    if (!IsBitsChoice(choice.bits))
        return L"Choose " + BitsChoicesText(L", ", L" or ") + L" from the Bits list.";
    if (choice.outputPath.find_first_not_of(L' ') == std::wstring::npos)
        return L"Enter a name for the output.";
    // Every file of the job is named "<that name>.<suffix>", which Windows would open as that device.
    if (const std::wstring device = kavrel::WindowsDeviceName(choice.outputPath); !device.empty())
        return L"\"" + device + L"\" is the name of a device on Windows, not of a file: choose another output name.";
    const size_t channels = (*choice.offered)[static_cast<size_t>(choice.layoutIndex)].names.size();
    if (choice.rf64)
        return {};
    const bool anyIncluded =
        std::any_of(choice.rowIncluded.begin(), choice.rowIncluded.end(), [](bool on) { return on; });
    if (choice.rowIncluded.size() != channels)
        return L"The channel list does not match the chosen layout; choose the layout again.";
    if (!anyIncluded)
        return L"Tick at least one channel to write.";
    return {};
}
