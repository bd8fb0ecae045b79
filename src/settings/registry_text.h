#pragma once

#include <cstddef>
#include <string>

// The text of string data as the registry hands it over (`units` UTF-16 units): up to the first NUL, or all of it
// when a writer stored it without a terminator.
std::wstring RegistryValueText(const wchar_t* data, std::size_t units);
