#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Reads `text` as UTF-8, or in the ANSI code page when it is not valid UTF-8. The result holds at most
// `capacity` - 1 UTF-16 units (the capacity counts a terminator, as Win32 buffers do); it is empty when
// neither reading is valid.
std::wstring widen_text(std::string_view text, std::size_t capacity);
