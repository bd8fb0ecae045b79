#include "settings/registry_text.h"

#include "job/launcher.h"

std::wstring RegistryValueText(const wchar_t* data, std::size_t units) {
    if (data == nullptr)
        return {};
    std::size_t length = 0;
    while (length < units && data[length] != L'\0')
        ++length;
    return std::wstring(data, length);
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
