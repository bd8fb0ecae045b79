#include "job/launcher.h"

namespace {

// A drive root already ends in its separator; a second one would still work but reads wrong in a box.
std::wstring WithSeparator(const std::wstring& folder) {
    if (!folder.empty() && (folder.back() == L'\\' || folder.back() == L'/'))
        return folder;
    return folder + L"\\";
}

} // namespace

std::wstring LauncherPrefix(const std::wstring& folder) {
    return L"\"" + WithSeparator(folder);
}

std::wstring LauncherCommand(const std::wstring& prefix) {
    return prefix + kLauncherFileName + L"\"";
}

std::wstring PluginPathArgument(const std::wstring& prefix) {
    return prefix + L"gst-plugins\"";
}

std::wstring LauncherPath(const std::wstring& folder) {
    return WithSeparator(folder) + kLauncherFileName;
}

std::wstring LauncherFolderOf(std::wstring_view launcherPath) {
    const size_t separator = launcherPath.rfind(L'\\');
    if (separator == std::wstring_view::npos)
        return {};
    std::wstring folder(launcherPath.substr(0, separator));
    // "C:" alone names the drive's current folder, not its root.
    if (folder.size() == 2 && folder[1] == L':')
        folder += L'\\';
    return folder;
}

bool IsLauncherFile(std::wstring_view path) {
    const size_t separator = path.rfind(L'\\');
    const std::wstring_view name = separator == std::wstring_view::npos ? path : path.substr(separator + 1);
    return name == kLauncherFileName;
}
