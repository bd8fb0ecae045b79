#include "job/job_checks.h"

#include <algorithm>
#include <string_view>

namespace {

// The part of the output's file names before their first dot, when Windows opens a device for it wherever the file
// stands: "CON.01_L.wav" is the console, and a job would write every channel there and end in success.
std::wstring DeviceNameIn(const std::wstring& outputPath) {
    const size_t slash = outputPath.find_last_of(L"\\/");
    std::wstring stem = outputPath.substr(slash == std::wstring::npos ? 0 : slash + 1);
    stem.resize(std::min(stem.find(L'.'), stem.size()));
    std::wstring name = stem;
    // Windows ignores blanks at the end of the device part.
    name.erase(name.find_last_not_of(L' ') + 1);
    for (auto& c : name)
        c = c >= L'a' && c <= L'z' ? static_cast<wchar_t>(c - L'a' + L'A') : c;
    for (const std::wstring_view device : {L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$"}) {
        if (name == device)
            return stem;
    }
    // COM1 to COM9 and LPT1 to LPT9, with the superscript digits 1, 2 and 3 too.
    const std::wstring_view digits = L"123456789\u00B9\u00B2\u00B3";
    if (name.size() == 4 && (name.compare(0, 3, L"COM") == 0 || name.compare(0, 3, L"LPT") == 0) &&
        digits.find(name[3]) != std::wstring_view::npos)
        return stem;
    return {};
}

} // namespace

std::wstring RefuseJob(const JobChoice& choice) {
    if (!choice.inputAccepted || !choice.offered)
        return L"Choose a TrueHD, AC-3 or E-AC-3 file to decode first.";
    // Typing into the box leaves no selection; an index from another table would name the wrong layout.
    if (choice.layoutIndex < 0 || static_cast<size_t>(choice.layoutIndex) >= choice.offered->size())
        return L"Choose an output layout from the Channels list.";
    if (choice.bitsIndex < 0 || choice.bitsIndex > 2)
        return L"Choose 16, 24 or 32 from the Bits list.";
    if (choice.outputPath.find_first_not_of(L' ') == std::wstring::npos)
        return L"Enter a name for the output.";
    if (const std::wstring device = DeviceNameIn(choice.outputPath); !device.empty())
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
