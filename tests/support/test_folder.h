#pragma once

#include <gtest/gtest.h>

#include <string>

#include "support/files_and_processes.h"

// An empty folder in the temporary folder, named after the running test: a test that failed leaves its files for a
// look, and the next run starts clean.
inline std::wstring FreshTestFolder(const wchar_t* prefix) {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    const std::wstring folder = std::wstring(temp) + prefix + WideFromBytes(CP_UTF8, info->name()).value_or(L"");
    RemoveTree(folder);
    CreateDirectoryW(folder.c_str(), nullptr);
    return folder;
}
