/*
 * Builds the launcher's quoted command-line pieces and plain paths from one folder, so every
 * caller quotes and separates the same way. LauncherPathOfCommand undoes LauncherCommand's
 * quoting.
 */
#include "job/launcher.h"

#include "framework/path_parts.h"

namespace {

// A drive root already ends in its separator; a second one would still work but reads wrong in a box.
std::wstring WithSeparator(const std::wstring& folder) {
    // "C:\" is kept as it is, while "C:\Tools" becomes "C:\Tools\"; an empty folder gives a bare
    // backslash.
    if (!folder.empty() && (folder.back() == L'\\' || folder.back() == L'/'))
        return folder;
    return folder + L"\\";
}

} // namespace

// For "C:\Tools" this gives a quote followed by C:\Tools\, which both the launcher command and the
// plug-in argument extend.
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

std::wstring LauncherFolderOf(const std::wstring& launcherPath) {
    return kavrel::ParentFolder(launcherPath);
}

bool IsLauncherFile(const std::wstring& path) {
    return kavrel::NameOf(path) == kLauncherFileName;
}

// Strips the enclosing quotes only when the text starts and ends with one; anything else, a lone
// quote included, comes back unchanged.
std::wstring LauncherPathOfCommand(const std::wstring& command) {
    if (command.size() >= 2 && command.front() == L'"' && command.back() == L'"')
        return command.substr(1, command.size() - 2);
    return command;
}
