#include "job/launcher.h"

namespace {

// A drive root already ends in its separator; a second one would still work but reads wrong in a box.
std::wstring WithSeparator(const std::wstring& folder) {
    if (!folder.empty() && (folder.back() == L'\\' || folder.back() == L'/'))
        return folder;
    return folder + L"\\";
}

} // namespace

std::wstring LauncherPrefix(const std::wstring& folder) { return L"\"" + WithSeparator(folder); }

std::wstring LauncherCommand(const std::wstring& prefix) { return prefix + kLauncherFileName + L"\""; }

std::wstring PluginPathArgument(const std::wstring& prefix) { return prefix + L"gst-plugins\""; }

std::wstring LauncherPath(const std::wstring& folder) { return WithSeparator(folder) + kLauncherFileName; }
