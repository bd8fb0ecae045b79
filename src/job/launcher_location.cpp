/*
 * Finds the launcher by checking the default folder first and falling back to the folder saved in
 * the registry. The result is a LauncherLocation whose prefix and command are built even when no
 * launcher is there, with any registry read error kept.
 */
#include "job/launcher_location.h"

#include "framework/paths.h"
#include "framework/system_error.h"
#include "job/launcher.h"
#include "settings/registry.h"

const wchar_t* const kNoLauncherText =
    L"No gst-launch-1.0.exe detected. Please click the DRP button to complete the locating operation.!";
const wchar_t* const kNotLauncherFileText =
    L"不是gst-launch-1.0.exe文件，如需了解详情请访问https://professional.dolby.com！";

LauncherLocation LauncherIn(const std::wstring& folder) {
    LauncherLocation location;
    location.folder = folder;
    location.prefix = LauncherPrefix(folder);
    location.command = LauncherCommand(location.prefix);
    // An empty folder is never found, so a missing saved value gives a location that is not found,
    // without probing a relative path.
    location.found = !folder.empty() && kavrel::PathExists(LauncherPath(folder));
    return location;
}

LauncherLocation FindLauncher() {
    LauncherLocation atDefault = LauncherIn(kDefaultLauncherFolder);
    // The registry is not read when the default place holds the launcher, so savedFolderError
    // stays 0 then.
    if (atDefault.found) {
        atDefault.atDefault = true;
        return atDefault;
    }
    long error = 0;
    // ReadRegistryString reports its failure through `error`, which is kept so the page can show
    // SavedFolderFailureText.
    LauncherLocation saved = LauncherIn(ReadRegistryString(kSettingsKey, kLauncherFolderValue, error));
    saved.savedFolderError = error;
    return saved;
}

std::wstring SavedFolderFailureText(long error) {
    // The reason first: the status bar's part shows the start of a long text, its tooltip the rest.
    return L"DRP folder unreadable: " + kavrel::SystemErrorText(static_cast<DWORD>(error)) + L" (HKEY_CURRENT_USER\\" +
           kSettingsKey + L", value " + kLauncherFolderValue + L")";
}
