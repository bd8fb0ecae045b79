#pragma once

#include <string>

namespace kavrel {

// The part of a path's last name before its first dot when Windows opens a device for it in any folder ("COM1" in
// "D:\a\COM1.ac3"); empty for the name of a file.
std::wstring WindowsDeviceName(const std::wstring& path);

} // namespace kavrel
