#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// The program's one home for conversions between UTF-16 and narrow text. Both directions refuse what the code page
// cannot represent instead of silently substituting characters.

// `bytes` read in `codePage` (CP_UTF8, CP_ACP, ...); nothing when they are not valid text in it.
std::optional<std::wstring> WideFromBytes(unsigned codePage, std::string_view bytes);

// `text` in `codePage`; nothing when a character has no form there (or `text` holds a lone surrogate).
std::optional<std::string> BytesFromWide(unsigned codePage, std::wstring_view text);

// UTF-8 of `text`, empty when it cannot be converted; what FFmpeg takes for file names.
std::string ToUtf8(std::wstring_view text);

// Reads `text` as UTF-8, or in the ANSI code page when it is not valid UTF-8. The result holds at most
// `capacity` - 1 UTF-16 units (the capacity counts a terminator, as Win32 buffers do); it is empty when
// neither reading is valid.
std::wstring widen_text(std::string_view text, std::size_t capacity);

// ASCII text (channel names, FFmpeg's codec names, the program's own figures) widened unit by unit; it reads the same
// in every code page, so no conversion call is needed and the platform-free core can use it.
inline std::wstring NarrowToWide(std::string_view text) {
    return std::wstring(text.begin(), text.end());
}
