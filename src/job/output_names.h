#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Every file a job writes is named "<output base><suffix>", the output base being the output path without its
// extension: the one home of those suffixes, for the jobs that write the files and for the console program, which
// must not take them for inputs.

// The output path's own extension: it names no file, only the base the written files are named from.
constexpr wchar_t kOutputExtension[] = L".wavs";
constexpr wchar_t kRf64Suffix[] = L".rf64.wav";
constexpr wchar_t kReportSuffix[] = L".report.json";
constexpr wchar_t kReportPageSuffix[] = L".report.html";
// A container's audio is taken out into "<output base>.extracted-<n><ext>"; kavrel::TemporaryFile adds "-<n><ext>".
constexpr wchar_t kExtractedSuffix[] = L".extracted";

// A file of a job that did not complete keeps its place under this mark before its extension
// ("movie.01_L.incomplete.wav"), so that nobody takes it for a finished file.
constexpr wchar_t kIncompleteMark[] = L".incomplete";

// `path` with kIncompleteMark before its extension.
std::wstring IncompleteName(const std::wstring& path);

// Drops the last extension of the last path component, with the shell's rules except that a slash separates
// components as a backslash does: a separator or a blank after the final dot means there is no extension.
std::wstring RemoveExtension(const std::wstring& path);

// The output path offered for an input: its name without its extension and with ".wavs", in `folder` (which may end
// in its separator or not) or, when that is empty, beside the input.
std::wstring DefaultOutputPath(const std::wstring& inputPath, const std::wstring& folder = {});

// ".01_L.wav": the mono file of layout channel `index` (from 0), numbered from 1 with at least two digits.
std::wstring ChannelFileSuffix(size_t index, std::string_view name);

// Whether `suffix`, what follows an output base in a file name, is one of the suffixes above, an output's with
// kIncompleteMark included; letters in any case, as Windows matches names.
bool IsWrittenFileSuffix(std::wstring_view suffix);

// The same for the launcher's outputs alone: the RF64 file and the mono files.
bool IsOutputFileSuffix(std::wstring_view suffix);
