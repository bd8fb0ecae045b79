#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace kavrel {

// The system's text for an error code, without the line break it ends in. Its inserts ("%1 is not a valid Win32
// application.") name `subject`, quoted: the file the failed call was about, or "the file" when the caller has none.
std::wstring SystemErrorText(DWORD error, std::wstring_view subject = {});

// `text` with every insert (%1 to %99, with or without a !printf format!) replaced by `subject`, quoted; "%%" is a
// percent sign.
std::wstring FillInserts(std::wstring_view text, std::wstring_view subject);

} // namespace kavrel
