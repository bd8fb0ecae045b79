/*
 * Builds and recognises the names of the files a job writes: channel-file suffixes, the incomplete
 * mark, extension removal and the default output path. Recognition walks a string_view with Take
 * and TakeRun, which each consume a prefix and report whether they could. A suffix pattern is
 * therefore a chain of those calls that must end with nothing left. Letter comparisons fold only
 * ASCII A to Z, so any other character must match exactly.
 */
#include "job/output_names.h"

#include <algorithm>

#include "framework/path_parts.h"
#include "framework/text.h"

namespace {

wchar_t AsciiLower(wchar_t c) {
    return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c - L'A' + L'a') : c;
}

bool IsDigit(wchar_t c) {
    return c >= L'0' && c <= L'9';
}

bool IsAlnum(wchar_t c) {
    return IsDigit(c) || (AsciiLower(c) >= L'a' && AsciiLower(c) <= L'z');
}

bool SameLetters(std::wstring_view a, std::wstring_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](wchar_t x, wchar_t y) { return AsciiLower(x) == AsciiLower(y); });
}

// Takes `prefix` off the front of `text`, in any case; false when `text` does not start with it.
bool Take(std::wstring_view& text, std::wstring_view prefix) {
    if (text.size() < prefix.size() || !SameLetters(text.substr(0, prefix.size()), prefix))
        return false;
    text.remove_prefix(prefix.size());
    return true;
}

// Takes the longest run of characters that `accepted` takes; how many it took.
template <typename Accepted> size_t TakeRun(std::wstring_view& text, Accepted accepted) {
    const size_t run = static_cast<size_t>(std::find_if_not(text.begin(), text.end(), accepted) - text.begin());
    text.remove_prefix(run);
    return run;
}

} // namespace

// Index 0 with "L" gives ".01_L.wav" and index 11 gives ".12_<name>.wav". Only a single digit is
// padded, so index 99 gives "100".
std::wstring ChannelFileSuffix(size_t index, std::string_view name) {
    std::wstring number = std::to_wstring(index + 1);
    if (number.size() < 2)
        number = L"0" + number;
    return L"." + number + L"_" + NarrowToWide(name) + L".wav";
}

bool IsOutputFileSuffix(std::wstring_view suffix) {
    if (SameLetters(suffix, kRf64Suffix))
        return true;
    std::wstring_view rest = suffix;
    // ".01_L.wav" passes: ".", two digits, "_", the run "L", ".wav", then nothing left. ".1_L.wav"
    // fails on the digit count, and a name holding "_" or "-" fails because the alphanumeric run
    // stops there.
    return Take(rest, L".") && TakeRun(rest, IsDigit) >= 2 && Take(rest, L"_") && TakeRun(rest, IsAlnum) > 0 &&
           Take(rest, L".wav") && rest.empty();
}

bool IsWrittenFileSuffix(std::wstring_view suffix) {
    if (IsOutputFileSuffix(suffix) || SameLetters(suffix, kReportSuffix) || SameLetters(suffix, kReportPageSuffix))
        return true;
    // An output of a job that did not complete: its suffix with the mark before ".wav".
    const std::wstring tail = std::wstring(kIncompleteMark) + L".wav";
    // ".01_L.incomplete.wav" is checked as ".01_L.wav", and ".rf64.incomplete.wav" as ".rf64.wav".
    // This branch returns its own answer and does not fall through to the extracted-file check.
    if (suffix.size() > tail.size() && SameLetters(suffix.substr(suffix.size() - tail.size()), tail))
        return IsOutputFileSuffix(std::wstring(suffix.substr(0, suffix.size() - tail.size())) + L".wav");
    std::wstring_view rest = suffix;
    // ".extracted-3.thd" passes: the base suffix, "-", the number, ".", then an alphanumeric
    // extension ending the text.
    return Take(rest, kExtractedSuffix) && Take(rest, L"-") && TakeRun(rest, IsDigit) > 0 && Take(rest, L".") &&
           TakeRun(rest, IsAlnum) > 0 && rest.empty();
}

std::wstring IncompleteName(const std::wstring& path) {
    const std::wstring stem = RemoveExtension(path);
    // "D:\out\movie.01_L.wav" gives "D:\out\movie.01_L.incomplete.wav". With no extension the stem
    // is the whole path, so the mark is simply appended.
    return stem + kIncompleteMark + path.substr(stem.size());
}

std::wstring RemoveExtension(const std::wstring& path) {
    size_t dot = std::wstring::npos;
    for (size_t i = 0; i < path.size(); ++i) {
        // A later separator or blank forgets any dot seen before it. So "C:\a.b\file" keeps its
        // whole name and "movie.tar.gz" loses only ".gz".
        if (path[i] == L'\\' || path[i] == L'/' || path[i] == L' ')
            dot = std::wstring::npos;
        else if (path[i] == L'.')
            dot = i;
    }
    return dot == std::wstring::npos ? path : path.substr(0, dot);
}

std::wstring DefaultOutputPath(const std::wstring& inputPath, const std::wstring& folder) {
    std::wstring place = folder.empty() ? kavrel::FolderOf(inputPath) : folder;
    // A folder of "E:\out" becomes "E:\out\" and the result is "E:\out\movie.wavs". A place that
    // ends in ":" or is empty gets no separator added.
    if (!place.empty() && place.back() != L'\\' && place.back() != L'/' && place.back() != L':')
        place += L'\\';
    return place + RemoveExtension(kavrel::NameOf(inputPath)) + kOutputExtension;
}
