#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Every file a job writes is named "<output base><suffix>", the output base being the output path without its
// extension: the one home of those suffixes, for the jobs that write the files and for the console program, which
// must not take them for inputs.

constexpr wchar_t kRf64Suffix[] = L".rf64.wav";
constexpr wchar_t kReportSuffix[] = L".report.json";
constexpr wchar_t kReportPageSuffix[] = L".report.html";
// A container's audio is taken out into "<output base>.extracted-<n><ext>"; kavrel::TemporaryFile adds "-<n><ext>".
constexpr wchar_t kExtractedSuffix[] = L".extracted";

// ".01_L.wav": the mono file of layout channel `index` (from 0), numbered from 1 with at least two digits.
std::wstring ChannelFileSuffix(size_t index, std::string_view name);

// Whether `suffix`, what follows an output base in a file name, is one of the suffixes above; letters in any case,
// as Windows matches names.
bool IsWrittenFileSuffix(std::wstring_view suffix);

// The same for the launcher's outputs alone: the RF64 file and the mono files.
bool IsOutputFileSuffix(std::wstring_view suffix);
