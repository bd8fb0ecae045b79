#pragma once

#include <cstddef>
#include <string_view>

// WriteConsoleW on Windows 7 fails for a call above about 64 KB; pieces of 8 K UTF-16 units stay well below that.
constexpr size_t kConsolePieceUnits = 8192;

// How many UTF-16 units of `text` the next console write takes: at most `limit`, one fewer when the last would be
// the first half of a surrogate pair, so that no character is split between two writes.
size_t ConsolePieceLength(std::wstring_view text, size_t limit = kConsolePieceUnits);
