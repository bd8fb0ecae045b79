#pragma once

// The stand-in launcher where the reference player's launcher goes, in this build's private Wine prefix, for the
// tests that run whole jobs through the window or the console program.
#include <windows.h>

#include <shlobj.h>

#include <gtest/gtest.h>

#include <string>

#include "job/launcher.h"
#include "settings/registry.h"
#include "support/files_and_processes.h"

inline const std::wstring kStandIn = WindowsPath(OMBRIVOX_STAND_IN);
inline const std::wstring kRunnerChild = WindowsPath(OMBRIVOX_RUNNER_CHILD);
inline const std::wstring kDefaultLauncher = LauncherPath(kDefaultLauncherFolder);
// Where a test moves the default launcher to see a machine without one; it is put back after every test.
inline const std::wstring kHiddenLauncher = kDefaultLauncher + L".away";

inline std::wstring Tone(const wchar_t* name) {
    return WindowsPath(OMBRIVOX_TONE_FIXTURES) + L"\\" + name;
}
inline std::wstring Media(const wchar_t* name) {
    return WindowsPath(OMBRIVOX_FIXTURES) + L"\\" + name;
}

// Once per suite: the stand-in and its plug-in folder at the default place.
inline void InstallStandInAtDefaultPlace() {
    SHCreateDirectoryExW(nullptr, (std::wstring(kDefaultLauncherFolder) + L"\\gst-plugins").c_str(), nullptr);
    ASSERT_TRUE(CopyFileW(kStandIn.c_str(), kDefaultLauncher.c_str(), FALSE)) << GetLastError();
}

// Around every test: no saved settings, the stand-in unpaced, and the default launcher back if a test hid it.
inline void ResetLauncherAndSettings() {
    SetEnvironmentVariableW(L"OMBRIVOX_STAND_IN_SPEED", nullptr);
    if (!Exists(kDefaultLauncher))
        MoveFileW(kHiddenLauncher.c_str(), kDefaultLauncher.c_str());
    RegDeleteTreeW(HKEY_CURRENT_USER, kSettingsKey);
}
